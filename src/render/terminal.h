#pragma once
// The legacy ASCII terminal: an 80 x 24 screen emulator fed with the device's
// text, and its drawing as a grid of cells in one font.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "render/fonts.h"
#include "render/surface.h"
#include "util/color.h"

struct VTerm;
struct VTermScreen;

namespace korvi::render {

// One cell as drawn: its text (" " for a blank or the right half of a wide
// character), its colour names ("default", "red", "brightred", …; extended
// colours are "extended") and the four attributes we draw.
struct TermCell {
    std::string text = " ";
    std::string fg = "default", bg = "default";
    bool bold = false, underline = false, reverse = false, strike = false;
};

class PyteTerminal {
public:
    explicit PyteTerminal(int cols = 80, int rows = 24);
    ~PyteTerminal();
    PyteTerminal(const PyteTerminal&) = delete;
    PyteTerminal& operator=(const PyteTerminal&) = delete;

    void feed(std::string_view data);  // UTF-8 text with escape sequences
    void reset();                      // full reset: blank screen, default state
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    TermCell cell(int col, int row) const;

private:
    int cols_, rows_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// Colour of a cell: the named colours of the table; the default, and any name
// not in the table, is white for a foreground and nothing (unpainted) for a
// background. An RGB colour passes unchanged.
std::optional<Rgb> _get_color(std::string_view name, bool is_fg = true);
inline std::optional<Rgb> _get_color(Rgb rgb, bool = true) { return rgb; }

// Rendered glyphs by (font, text, colour), so an unchanged screen renders no text.
// Rendering is deterministic, so the picture is the same as without the cache.
class GlyphCache {
public:
    struct Glyph {
        SurfacePtr surface;  // null when the text renders to nothing
        bool visible = false;  // false when every pixel is transparent
    };
    const Glyph& get(TTF_Font* font, const std::string& text, Rgb color);
    void clear() { glyphs_.clear(); }
    std::size_t size() const { return glyphs_.size(); }

    static constexpr std::size_t MAX_GLYPHS = 8192;  // emptied when reached

private:
    std::map<std::tuple<TTF_Font*, std::string, int>, Glyph> glyphs_;
};

// Paints every cell with cell (0, 0) at (x0, y0): background when the cell has
// one, glyph antialiased in the foreground, bold as a second copy 1 pixel to the
// right, underline and strike-through as 1-pixel lines. Cells are font-height
// tall (or line_height) and as wide as "M". No cursor.
void renderTerminal(SDL_Surface* surface, const PyteTerminal& terminal, TTF_Font* font, GlyphCache& glyphs, int x0 = 0,
                    int y0 = 0, std::optional<int> line_height = std::nullopt);

inline constexpr int TERMINAL_COLS = 80;
inline constexpr int TERMINAL_ROWS = 24;
inline constexpr int TERMINAL_FONT_DEFAULT = 16;
inline constexpr int TERMINAL_FONT_MIN = 6;
inline constexpr int TERMINAL_FONT_MAX = 96;

// The setting adapter_menu_font_size as a point size: 6..96, else 16.
int terminal_font_size(std::int64_t setting);

// The terminal display mode: black window, the grid at (2, 2) in the program
// font at the clamped size; fonts are opened once per size.
class TerminalView {
public:
    explicit TerminalView(std::string font_path) : fonts_(std::move(font_path)) {}
    void _draw_ascii_terminal(SDL_Surface* display, const PyteTerminal& terminal, std::int64_t font_size_setting);

private:
    FontCache fonts_;
    GlyphCache glyphs_;
};

}  // namespace korvi::render
