#pragma once
// Skin fixtures written by the tests themselves: PNG images through SDL2_image
// and skin.xml files, from single images up to a whole skins pack.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/color.h"

namespace korvi::testing {

namespace fs = std::filesystem;

// A PNG with an alpha channel (RGBA), every pixel from `pixel`.
void write_png(const fs::path& path, int width, int height, const std::function<Rgba(int x, int y)>& pixel);
// A PNG of one colour; with alpha channel unless `opaque_rgb` (then RGB, no alpha).
void write_png(const fs::path& path, int width, int height, Rgba color, bool opaque_rgb = false);

void write_skin_xml(const fs::path& skin_dir, std::string_view xml);

// A complete skin of one controller type (or a type list such as "gc, wii"):
// a 200 x 100 background "Default" plus a "Night" one, a button per button of
// the first type, its sticks, trigger analogs and range buttons, a detail and
// a counter. Returns the skin directory.
fs::path write_complete_skin(const fs::path& skin_dir, const std::string& type_text, const std::string& name);

// A skin of `elements` image elements and `counters` counters over a
// width x height background, spread over the kinds; for drawing benchmarks.
fs::path write_busy_skin(const fs::path& skin_dir, const std::string& type_text, int width, int height,
                         int elements, int counters);

// `count` skins below root/<n>, cycling through the five controller types.
void write_skin_pack(const fs::path& root, int count, int width = 640, int height = 360, int elements = 20);

// The RGBA of one pixel of a surface of any format; (-1, -1, -1, -1) outside it.
Rgba pixel_at(SDL_Surface* surface, int x, int y);

// An ARGB8888 surface of the given size (the render thread's target format).
SDL_Surface* make_target(int width, int height);

}  // namespace korvi::testing

namespace korvi::testing {

// One background of a plain skin: a 4 x 4 PNG, fully opaque unless `transparent`.
struct PlainBackground {
    std::string name;
    bool transparent = false;
    std::string color = "#000000";  // the colour filled under the image
};

// A skin of backgrounds only (no elements), for the skin dialogs. Names and the
// author are escaped for XML. Returns the skin directory.
fs::path write_plain_skin(const fs::path& skin_dir, const std::string& type, const std::string& name,
                          const std::string& author, const std::vector<PlainBackground>& backgrounds);

}  // namespace korvi::testing
