#pragma once
// SDL video (dummy driver) and SDL_ttf for the render tests, and the fonts they use.
#include <SDL_ttf.h>

#include <string>

namespace korvi::render::test {

// The program font (DejaVu Sans in the checkout).
std::string program_font_path();
// The font at that size, opened once for the whole test run.
TTF_Font* program_font(int points);

}  // namespace korvi::render::test
