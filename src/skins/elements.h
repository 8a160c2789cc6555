#pragma once
// The records of one skin: backgrounds and the six drawable element kinds.
// Each is built from its XML element's attributes; image elements get `dir`,
// the skin directory, from the loader.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_ttf.h>

#include "skins/image.h"
#include "skins/image_store.h"
#include "skins/text.h"
#include "util/color.h"

namespace korvi {

// Attribute name -> text; an absent attribute is an absent key.
using Attributes = std::map<std::string, std::string>;

struct Background {
    bool success = false;
    std::string name;
    std::string identity;
    std::string image;
    std::string rel_image;
    Rgba color{0, 0, 0, 255};
    skins::SharedSurface img;  // 32-bit copy of the file's pixels, alpha kept; shared read-only
    int width = 0;
    int height = 0;
    bool has_transparency = false;

    // attributes include "dir"; images come from the catalog's store, or from
    // one of the record's own.
    Background(const Attributes& attributes);
    Background(const Attributes& attributes, skins::SkinImages& images);
    static bool _detect_transparency(SDL_Surface* img);
};

// What the five image elements share.
struct ImageElement {
    bool success = false;
    skins::SharedSurface img;  // shared read-only with elements of the same file and size
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    std::optional<std::vector<std::string>> targets;
    std::vector<std::string> ignores;

    bool enabled(const std::string& bg) const;
};

struct Detail : ImageElement {
    std::string name;
    explicit Detail(const Attributes& attributes);
    Detail(const Attributes& attributes, skins::SkinImages& images);
};

struct Button : ImageElement {
    std::string name;
    std::string value = std::string(1, '\0');
    explicit Button(const Attributes& attributes);
    Button(const Attributes& attributes, skins::SkinImages& images);
};

struct Rangebutton : ImageElement {
    std::string name;
    int value = 0;
    std::optional<double> _from;
    std::optional<double> to;
    explicit Rangebutton(const Attributes& attributes);
    Rangebutton(const Attributes& attributes, skins::SkinImages& images);
    bool pressed() const;
};

struct Stick : ImageElement {
    std::string xname;
    std::string yname;
    int xvalue = 0;
    int yvalue = 0;
    int xrange = 0;
    int yrange = 0;
    bool xreverse = false;
    bool yreverse = false;
    explicit Stick(const Attributes& attributes);
    Stick(const Attributes& attributes, skins::SkinImages& images);
};

struct Analog : ImageElement {
    std::string name;
    int value = 0;
    std::string direction;
    bool reverse = false;
    explicit Analog(const Attributes& attributes);
    Analog(const Attributes& attributes, skins::SkinImages& images);
};

// Bounds for counter text, checked before the font or the text surface exists.
inline constexpr int MAX_COUNTER_SIZE = skins::MAX_FONT_POINTS;

struct Counter {
    bool success = false;
    std::int64_t value = 0;
    bool pressed = false;
    bool pressed_analog = false;
    skins::SurfacePtr surface;
    std::string name;
    int x = 0;
    int y = 0;
    int size = 12;
    std::string font = "Arial";
    Rgba color{0, 0, 0, 255};
    std::string prefix;
    std::string suffix;
    bool antialias = true;
    std::optional<std::int64_t> threshold;

    explicit Counter(const Attributes& attributes);
    std::string text() const;
    // Bytes of the largest text surface the counter can make: its prefix and
    // suffix around the widest count it can reach.
    std::size_t largest_surface_bytes() const;
    void updateSurface();
    void setPressed();
    void setReleased();
    void setPressedAnalog();
    void setReleasedAnalog();
    void reset();
};

}  // namespace korvi
