#pragma once
// Text on surfaces: measuring, rendering and drawing UTF-8 in a font, shortening
// to a width, the monospace font for command lines, and the verified clipboard.
// Every SDL_ttf call here takes skins::text_mutex() itself: never call these while
// holding it.
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/fonts.h"
#include "render/surface.h"
#include "util/color.h"

namespace korvi::render {

struct TextSize {
    int w = 0, h = 0;
    friend bool operator==(const TextSize&, const TextSize&) = default;
};

// Width and height of the text in the font; (0, 0) without a font or on failure.
// The empty text is 0 wide and the font's height high.
TextSize text_size(TTF_Font* font, std::string_view text);
int text_width(TTF_Font* font, std::string_view text);
int font_height(TTF_Font* font);     // 0 without a font
int font_line_skip(TTF_Font* font);  // 0 without a font

// The text rendered antialiased on transparency; nothing for the empty text, no
// font, or a text too large to render. Nothing means nothing is drawn.
SurfacePtr render_text(TTF_Font* font, std::string_view text, Rgb color);

// Renders and blends the text with its top-left corner at (x, y); returns its size,
// (0, 0) when nothing was drawn.
TextSize draw_text(SDL_Surface* dst, TTF_Font* font, std::string_view text, Rgb color, int x, int y);

inline constexpr std::string_view ELLIPSIS_SUFFIX = "...";

// The text itself when it fits max_w pixels; else its longest code-point prefix
// that fits with "..." appended; the empty text when max_w <= 0 or not even one
// character fits with the suffix. Spaces are kept.
std::string _ellipsize(TTF_Font* font, std::string_view text, int max_w);
// The same, measured by any width function (layout code checked without fonts).
using TextMeasure = std::function<int(std::string_view)>;
std::string _ellipsize(const TextMeasure& measure, std::string_view text, int max_w);
// A label with a fixed lead ("By: "): lead + text when it fits max_w; else lead,
// the longest code-point prefix of text that fits (possibly none) and "...";
// nothing when not even lead + "..." fits. Measured by bisection, never one
// measure per dropped character.
std::optional<std::string> _ellipsize_after(TTF_Font* font, std::string_view lead, std::string_view text, int max_w);
std::optional<std::string> _ellipsize_after(const TextMeasure& measure, std::string_view lead, std::string_view text,
                                            int max_w);

// Greedy wrap for a text that must be read whole: lines break at spaces (the
// spaces at a break are dropped, those inside a line kept), and a word wider
// than max_w is broken between code points, at least one to a line, so nothing
// is ever cut. At most max_lines lines: when the text needs more, the last one
// is shortened with "...". No lines when max_w <= 0 or max_lines is 0.
std::vector<std::string> wrap_to_width(const TextMeasure& measure, std::string_view text, int max_w,
                                       std::size_t max_lines);
std::vector<std::string> wrap_to_width(TTF_Font* font, std::string_view text, int max_w, std::size_t max_lines);

// Puts the text on SDL's clipboard; true only when the clipboard reads the same
// text back. A text with a NUL in it cannot pass through and gives false.
bool _copy_to_clipboard(std::string_view text);

// The monospace font for command lines, sized from the dialog font's height, or
// the dialog font itself where no monospace family is installed. The lookup runs
// once per dialog-font height.
class MonoFont {
public:
    // The font stays valid until a call with a dialog font of another height.
    TTF_Font* _mono_font(TTF_Font* mb_font);

private:
    std::optional<int> height_;
    TTF_Font* font_ = nullptr;  // either owned_ or the dialog font
    FontPtr owned_;
};

inline constexpr std::string_view MONO_FAMILIES[] = {"consolas", "dejavusansmono", "liberationmono", "couriernew",
                                                     "monospace"};

// The font file of the first installed family of MONO_FAMILIES, regular face;
// "monospace" stands for any installed monospace font.
std::optional<std::string> find_mono_font_file();

}  // namespace korvi::render
