/*
 * Loads the logo file on first use and keeps the result, including a failure. It also keeps one
 * scaled copy, reused while the requested box stays the same.
 */
#include "ui/kit/program_logo.h"

#include <algorithm>
#include <cmath>

#include "skins/image.h"
#include "ui/kit/log_tag.h"
#include "util/debug.h"

namespace korvi::ui {

std::pair<int, int> logo_fit(int raw_w, int raw_h, int max_w, int max_h) {
    if (raw_w < 1 || raw_h < 1) return {1, 1};
    // The scale is the smallest of the two box ratios and 1. A 512x256 logo in a 128x128 box gives
    // min(0.25, 0.5, 1) = 0.25, so 128x64. A negative box gives a negative scale, which is clamped
    // to 0 and then to 1x1.
    const double scale = std::min({static_cast<double>(max_w) / raw_w, static_cast<double>(max_h) / raw_h, 1.0});
    const int w = std::max(1, static_cast<int>(std::trunc(raw_w * std::max(0.0, scale))));
    const int h = std::max(1, static_cast<int>(std::trunc(raw_h * std::max(0.0, scale))));
    return {w, h};
}

SDL_Surface* ProgramLogo::raw() {
    if (!raw_) {
        ++reads_;
        render::SurfacePtr logo;
        try {
            render::SurfacePtr loaded = skins::loadImage(path_);
            logo = skins::to_blit_format(loaded.get());
        } catch (...) {
            _dbg("logo " + path_ + " not loaded: " + util::current_exception_text());
            logo.reset();
        }
        // A failed load is stored as a null pointer inside the optional, so raw_ is engaged and
        // the file is not read again.
        raw_ = std::move(logo);
    }
    return raw_->get();
}

SDL_Surface* ProgramLogo::scaled(int max_w, int max_h) {
    const std::pair<int, int> key{max_w, max_h};
    // A repeated box returns the cached copy, or null after a failure. The key is recorded even
    // without a logo, so scaling is not retried for that box.
    if (key_ != key) {
        scaled_.reset();
        if (SDL_Surface* logo = raw()) {
            const auto [w, h] = logo_fit(logo->w, logo->h, max_w, max_h);
            scaled_ = render::make_argb_surface(w, h);
            // A failed smooth_scale drops the surface, so callers get null rather than an unfilled
            // image.
            if (scaled_ && skins::smooth_scale(logo, scaled_.get()) != 0) scaled_.reset();
            ++scalings_;
        }
        key_ = key;
    }
    return scaled_.get();
}

}  // namespace korvi::ui
