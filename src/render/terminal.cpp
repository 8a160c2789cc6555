/*
 * Emulates a character screen with libvterm and draws it as a grid of text cells. PyteTerminal
 * owns the VTerm: feed writes bytes in, cell reads one position back as text, colour names and
 * attributes, and reset clears it. renderTerminal walks every cell, maps names to RGB through
 * _get_color and COLOR_MAP, paints the background, blits a glyph from GlyphCache, then draws
 * underline and strike lines. TerminalView clears the display to black and draws the grid at (2,
 * 2) with a font of the size terminal_font_size allows.
 */
#include "render/terminal.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <utility>

#include "render/draw.h"
#include "render/text.h"
#include "util/utf8.h"

namespace korvi::render {
namespace {

// Scanned linearly by _get_color; the "brown" names carry the same values as "yellow" because
// color_name produces "brown" for index 3.
constexpr std::pair<std::string_view, Rgb> COLOR_MAP[] = {
    {"black", {0, 0, 0}},           {"red", {205, 49, 49}},          {"green", {13, 188, 121}},
    {"yellow", {229, 229, 16}},     {"brown", {229, 229, 16}},       {"blue", {36, 114, 200}},
    {"magenta", {188, 63, 188}},    {"cyan", {17, 168, 205}},        {"white", {229, 229, 229}},
    {"brightblack", {102, 102, 102}}, {"brightred", {241, 76, 76}},  {"brightgreen", {35, 209, 139}},
    {"brightyellow", {245, 245, 67}}, {"brightbrown", {245, 245, 67}}, {"brightblue", {59, 142, 234}},
    {"brightmagenta", {214, 112, 214}}, {"brightcyan", {41, 184, 219}}, {"brightwhite", {255, 255, 255}},
};

constexpr std::array<std::string_view, 8> BASE_NAMES = {"black", "red", "green", "brown",
                                                        "blue", "magenta", "cyan", "white"};

// Example: index 1 gives "red", index 9 gives "brightred", index 200 or any non-default RGB colour
// gives "extended".
std::string color_name(const VTermColor& c, bool is_fg) {
    // The default flags come first: libvterm reports the default foreground as an
    // RGB colour, not as an index.
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default";
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        if (c.indexed.idx < 8) return std::string(BASE_NAMES[c.indexed.idx]);
        if (c.indexed.idx < 16) return "bright" + std::string(BASE_NAMES[c.indexed.idx - 8]);
    }
    return "extended";
}

void vterm_discard(const char*, size_t, void*) {}

// Packs the channels into one int for the glyph key, e.g. (1, 2, 3) becomes 0x010203.
int pack(Rgb c) { return (c.r << 16) | (c.g << 8) | c.b; }

bool any_visible(SDL_Surface* s) {
    // A null surface counts as invisible; one whose alpha this loop cannot read counts as visible,
    // so it is blitted. Rows are stepped by pitch because they may be padded.
    if (!s || s->format->BytesPerPixel != 4 || !s->format->Amask) return s != nullptr;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[x] & s->format->Amask) return true;
    }
    return false;
}

}  // namespace

PyteTerminal::PyteTerminal(int cols, int rows) : cols_(cols), rows_(rows) {
    vt_ = vterm_new(rows, cols);  // rows first
    vterm_set_utf8(vt_, 1);
    // The device's queries (cursor position, attributes) would pile up replies that
    // nobody reads: the terminal never answers.
    vterm_output_set_callback(vt_, &vterm_discard, nullptr);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

PyteTerminal::~PyteTerminal() {
    if (vt_) vterm_free(vt_);
}

void PyteTerminal::feed(std::string_view data) {
    if (!data.empty()) vterm_input_write(vt_, data.data(), data.size());
}

void PyteTerminal::reset() { vterm_screen_reset(screen_, 1); }

TermCell PyteTerminal::cell(int col, int row) const {
    TermCell out;
    VTermScreenCell c{};
    // An out-of-range position or failed lookup gives the default TermCell, a blank with default
    // colours.
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_ || !vterm_screen_get_cell(screen_, {row, col}, &c))
        return out;
    // 0 is a never-written cell; all ones is the right half of a wide character.
    if (c.chars[0] != 0 && c.chars[0] != 0xFFFFFFFFu) {
        out.text.clear();
        // Combining characters follow the base one, up to the cell's maximum; the first zero ends
        // them.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
            util::utf8_append(out.text, static_cast<char32_t>(c.chars[i]));
    }
    out.fg = color_name(c.fg, true);
    out.bg = color_name(c.bg, false);
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.strike = c.attrs.strike;
    return out;
}

// Neither "default" nor "extended" is in the table, so both become white as a foreground and
// nothing as a background.
std::optional<Rgb> _get_color(std::string_view name, bool is_fg) {
    for (const auto& [n, rgb] : COLOR_MAP)
        if (n == name) return rgb;
    if (is_fg) return Rgb{255, 255, 255};
    return std::nullopt;
}

const GlyphCache::Glyph& GlyphCache::get(TTF_Font* font, const std::string& text, Rgb color) {
    auto key = std::make_tuple(font, text, pack(color));
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // Clearing destroys every cached glyph, so a reference from an earlier get() is only good
    // until the next call.
    if (glyphs_.size() >= MAX_GLYPHS) glyphs_.clear();
    Glyph g;
    g.surface = render_text(font, text, color);
    g.visible = any_visible(g.surface.get());
    if (g.surface) SDL_SetSurfaceBlendMode(g.surface.get(), SDL_BLENDMODE_BLEND);
    return glyphs_.emplace(std::move(key), std::move(g)).first->second;
}

void renderTerminal(SDL_Surface* surface, const PyteTerminal& terminal, TTF_Font* font, GlyphCache& glyphs, int x0,
                    int y0, std::optional<int> line_height) {
    if (!surface || !font) return;
    const int ch = line_height ? *line_height : font_height(font);
    const int cw = text_width(font, "M");
    for (int y = 0; y < terminal.rows(); ++y) {
        for (int x = 0; x < terminal.cols(); ++x) {
            const TermCell cell = terminal.cell(x, y);
            std::optional<Rgb> fg = _get_color(cell.fg, true);
            std::optional<Rgb> bg = _get_color(cell.bg, false);
            const int px = x0 + x * cw, py = y0 + y * ch;
            // Example: red on default becomes black (there is no background to take) on red; the
            // background is never empty afterwards, since fg always had a value.
            if (cell.reverse) {
                std::optional<Rgb> old_fg = fg;
                fg = bg ? *bg : Rgb{0, 0, 0};
                bg = old_fg;
            }
            if (bg) fill_rect(surface, {px, py, cw, ch}, {bg->r, bg->g, bg->b, 255}, Blend::replace);
            // Blitting a fully transparent glyph changes nothing, so blank cells
            // skip the blit.
            const GlyphCache::Glyph& g = glyphs.get(font, cell.text, *fg);
            if (g.visible) {
                blit_at(g.surface.get(), surface, px, py);
                if (cell.bold) blit_at(g.surface.get(), surface, px + 1, py);
            }
            const Rgba line{fg->r, fg->g, fg->b, 255};
            // The underline sits 2 pixels above the cell's bottom edge, the strike line at half
            // height.
            if (cell.underline) draw_line(surface, {px, py + ch - 2}, {px + cw, py + ch - 2}, line, Blend::replace);
            if (cell.strike) draw_line(surface, {px, py + ch / 2}, {px + cw, py + ch / 2}, line, Blend::replace);
        }
    }
}

int terminal_font_size(std::int64_t setting) {
    // Example: 5 or 200 gives 16, 6 gives 6, 96 gives 96.
    if (setting < TERMINAL_FONT_MIN || setting > TERMINAL_FONT_MAX) return TERMINAL_FONT_DEFAULT;
    return static_cast<int>(setting);
}

void TerminalView::_draw_ascii_terminal(SDL_Surface* display, const PyteTerminal& terminal,
                                        std::int64_t font_size_setting) {
    if (!display) return;
    // Clearing first makes cells without a background black; without a font the display stays
    // black.
    fill_rect(display, {0, 0, display->w, display->h}, {0, 0, 0, 255}, Blend::replace);
    TTF_Font* font = fonts_.get(terminal_font_size(font_size_setting));
    if (!font) return;
    renderTerminal(display, terminal, font, glyphs_, 2, 2);
}

}  // namespace korvi::render
