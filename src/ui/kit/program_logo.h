#pragma once
// The program logo (images/NewIconAlpha.png) for the About dialog and the
// first-run wizard. The file is read at most once per run: a failed read is
// remembered and never tried again. A copy scaled to the box a drawer asks for
// is kept until the box changes. Render thread only.
#include <SDL.h>

#include <optional>
#include <string>
#include <utility>

#include "render/surface.h"

namespace korvi::ui {

class ProgramLogo {
public:
    explicit ProgramLogo(std::string path) : path_(std::move(path)) {}

    // The logo with its alpha channel, or null when it could not be read.
    SDL_Surface* raw();
    // The logo scaled to fit max_w x max_h with its aspect kept, never enlarged
    // and never below one pixel a side; null without a logo.
    SDL_Surface* scaled(int max_w, int max_h);

    const std::string& path() const { return path_; }
    int file_reads() const { return reads_; }
    int scalings() const { return scalings_; }

private:
    std::string path_;
    std::optional<render::SurfacePtr> raw_;  // absent: not tried yet; null inside: the read failed
    render::SurfacePtr scaled_;
    std::optional<std::pair<int, int>> key_;  // the box scaled_ was made for
    int reads_ = 0;
    int scalings_ = 0;
};

// The size the logo takes in a max_w x max_h box.
std::pair<int, int> logo_fit(int raw_w, int raw_h, int max_w, int max_h);

}  // namespace korvi::ui
