#pragma once
// Text for dialog drawing: measuring, rendering (blended, on a transparent
// background) and placing. SDL_ttf gives nothing for an empty text; here that is
// a text of zero width that draws nothing. Every SDL_ttf call holds the one text
// mutex.
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/color.h"

namespace korvi::ui {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The rendered text, or null for an empty text, a null font or a failed render.
Surface render_text(TTF_Font* font, std::string_view text, Rgb color);

// Width of the text as rendered; 0 for an empty text or a null font.
int text_width(TTF_Font* font, std::string_view text);
// Height of the font's rendered lines; its line spacing (baseline to baseline).
int font_height(TTF_Font* font);
int font_line_skip(TTF_Font* font);

// Blits a rendered text with its top-left corner at (x, y); nothing for null.
void blit_text(SDL_Surface* target, const Surface& text, int x, int y);

// Width in pixels of a text, as a font (or a test) measures it.
using TextMeasure = std::function<int(std::string_view)>;
TextMeasure measure_with(TTF_Font* font);

// The text when it fits max_w; otherwise shortened by code points from its end
// until it plus "..." fits (empty when not even "..." fits). Empty for max_w <= 0.
std::string _ellipsize(const TextMeasure& measure, std::string_view text, int max_w);

}  // namespace korvi::ui
