#pragma once
// Text for dialog drawing, on top of the render text utilities: rendering gives
// nothing for an empty text (zero width, nothing drawn), and layout code measures
// through a TextMeasure so it can be checked without fonts.
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <string>
#include <string_view>

#include "render/surface.h"
#include "render/text.h"
#include "util/color.h"

namespace korvi::ui {

using Surface = render::SurfacePtr;
using render::font_height;
using render::font_line_skip;
using render::render_text;
using render::text_width;

// Blits a rendered text with its top-left corner at (x, y); nothing for null.
inline void blit_text(SDL_Surface* target, const Surface& text, int x, int y) {
    render::blit_at(text.get(), target, x, y);
}
inline int surface_w(const Surface& s) { return s ? s->w : 0; }
inline int surface_h(const Surface& s) { return s ? s->h : 0; }

// Width in pixels of a text, as a font (or a test) measures it.
using render::TextMeasure;
TextMeasure measure_with(TTF_Font* font);

using render::_ellipsize;

}  // namespace korvi::ui
