#pragma once
// SDL video (dummy driver) and SDL_ttf for the render tests, and the fonts they use.
#include <SDL_ttf.h>

#include <string>

#include "render/draw.h"
#include "render/surface.h"

namespace korvi::render::test {

// The program font (DejaVu Sans in the checkout).
std::string program_font_path();
// The font at that size, opened once for the whole test run.
TTF_Font* program_font(int points);

// What lies under a drawn overlay in the tests: one flat grey.
inline constexpr Rgba kUnder{100, 100, 100, 255};
// A GUI layer filled with kUnder.
inline SurfacePtr gui(int w = 800, int h = 560) {
    SurfacePtr s = make_argb_surface(w, h);
    fill_rect(s.get(), {0, 0, w, h}, kUnder, Blend::replace);
    return s;
}

}  // namespace korvi::render::test
