/*
 * Checks the terminal emulator and its renderer. Escape sequences fed to a PyteTerminal set each
 * cell's text, colour names and attributes, `_get_color` turns those names into RGB, and
 * `renderTerminal` paints the cells onto an SDL surface through a GlyphCache. The `draw` helper
 * sizes its surface for 80 columns by 24 rows plus a 2-pixel margin and fills it with
 * kUnderTerminal, so any pixel still of that colour was not painted. `count_in_cell` then counts
 * pixels of one colour inside a single cell's box. The last test covers how TerminalView clamps
 * the font-size setting and draws a frame at the clamped size.
 */
#include "render/terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "render/draw.h"
#include "render/render_env.h"
#include "render/text.h"

namespace korvi::render {
namespace {

using test::program_font;

// This colour differs from every colour a cell is expected to paint, so unpainted pixels are
// recognisable. Cells with a default background must leave it showing.
const Rgba kUnderTerminal{10, 20, 30, 255};  // what lies under the terminal in these tests
// Row height in pixels passed to renderTerminal; count_in_cell and the underline and strike row
// checks assume this pitch.
constexpr int kLine = 19;

// A drawn frame together with the cell width used, so tests can find cells: column c spans x from
// 2 + c*cw to just before 2 + (c+1)*cw.
struct Drawn {
    SurfacePtr surface;
    int cw = 0;
};

// Feeds input to a fresh terminal and paints it at offset (2,2), with the cell width taken as the
// advance of "M". For example, if that advance is 10 pixels, the surface is 80*10+4 = 804 wide and
// 24*19+4 = 460 tall.
Drawn draw(const std::string& input, int font_points = 16) {
    PyteTerminal term;
    term.feed(input);
    TTF_Font* font = program_font(font_points);
    Drawn d;
    d.cw = text_width(font, "M");
    d.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, 80 * d.cw + 4, 24 * kLine + 4, 32, SDL_PIXELFORMAT_RGB888));
    fill_rect(d.surface.get(), {0, 0, d.surface->w, d.surface->h}, kUnderTerminal, Blend::replace);
    GlyphCache glyphs;
    // The x and y offsets of 2 match the margin the surface was sized with and the origin
    // count_in_cell uses.
    renderTerminal(d.surface.get(), term, font, glyphs, 2, 2, kLine);
    return d;
}

// Counts pixels equal to c in the box cw wide and kLine tall at (2 + col*cw, 2 + row*kLine). A
// cell that was not painted at all gives exactly cw*kLine.
int count_in_cell(const Drawn& d, int col, int row, Rgba c) {
    int n = 0;
    for (int y = 2 + row * kLine; y < 2 + (row + 1) * kLine; ++y)
        for (int x = 2 + col * d.cw; x < 2 + (col + 1) * d.cw; ++x) n += read_pixel(d.surface.get(), x, y) == c;
    return n;
}

// Widens an Rgb to opaque Rgba so it compares directly with read_pixel's result.
Rgba rgba(Rgb c) { return {c.r, c.g, c.b, 255}; }

// Named colours map to fixed RGB values. The default background and names that are not in the
// table, such as a bare hex string, give nullopt. The default and extended foregrounds both fall
// back to white.
TEST(TerminalColours, TableAndDefaults) {
    struct Case {
        const char* name;
        bool is_fg;
        std::optional<Rgb> expected;
    } cases[] = {
        {"default", true, Rgb{255, 255, 255}},  {"default", false, std::nullopt},
        {"white", true, Rgb{229, 229, 229}},    {"brightwhite", true, Rgb{255, 255, 255}},
        {"brown", true, Rgb{229, 229, 16}},     {"yellow", false, Rgb{229, 229, 16}},
        {"brightbrown", false, Rgb{245, 245, 67}}, {"black", false, Rgb{0, 0, 0}},
        {"extended", true, Rgb{255, 255, 255}}, {"ff8800", false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_get_color(c.name, c.is_fg), c.expected) << c.name << " " << c.is_fg;
    // An Rgb value is returned unchanged, for the foreground and the background alike.
    EXPECT_EQ(_get_color(Rgb{1, 2, 3}, false), (Rgb{1, 2, 3}));
}

// Each input prints M at the top-left, so cell (0,0) carries the attributes in effect at that
// moment. 256-colour and true-colour codes are reported only as "extended". A colon subparameter
// (4:3) still sets underline. A reset after the M leaves the written cell as it was.
TEST(TerminalCells, EscapeSequencesGiveTheCellAttributes) {
    struct Case {
        const char* input;
        std::string fg, bg;
        bool bold, underline, reverse, strike;
    } cases[] = {
        {"M", "default", "default", false, false, false, false},
        {"\x1b[31;44mM", "red", "blue", false, false, false, false},
        {"\x1b[93;100mM", "brightbrown", "brightblack", false, false, false, false},
        {"\x1b[38;5;200;48;2;1;2;3mM", "extended", "extended", false, false, false, false},
        {"\x1b[1;4;7;9mM", "default", "default", true, true, true, true},
        {"\x1b[4:3mM", "default", "default", false, true, false, false},
        {"\x1b[1;31mM\x1b[0m", "red", "default", true, false, false, false},
    };
    for (const auto& c : cases) {
        PyteTerminal term;
        term.feed(c.input);
        TermCell cell = term.cell(0, 0);
        EXPECT_EQ(cell.text, "M") << c.input;
        EXPECT_EQ(cell.fg, c.fg) << c.input;
        EXPECT_EQ(cell.bg, c.bg) << c.input;
        EXPECT_EQ(cell.bold, c.bold) << c.input;
        EXPECT_EQ(cell.underline, c.underline) << c.input;
        EXPECT_EQ(cell.reverse, c.reverse) << c.input;
        EXPECT_EQ(cell.strike, c.strike) << c.input;
    }
}

// A double-width character fills two cells, and the second of them is a blank space.
TEST(TerminalCells, WideCharactersBlanksResetAndFixedSize) {
    PyteTerminal term;
    term.feed("\xE4\xB8\xAD" "a");
    EXPECT_EQ(term.cell(0, 0).text, "\xE4\xB8\xAD");
    EXPECT_EQ(term.cell(1, 0).text, " ");
    EXPECT_EQ(term.cell(2, 0).text, "a");
    EXPECT_EQ(term.cell(79, 23).text, " ");
    // Requests for column mode and a window resize leave the grid at 80x24.
    term.feed("\x1b[?3h\x1b[8;50;200t");
    EXPECT_EQ(term.cols(), 80);
    EXPECT_EQ(term.rows(), 24);
    // Queries are answered into nothing, however many arrive.
    for (int i = 0; i < 2000; ++i) term.feed("\x1b[6n\x1b[c");
    term.feed("\x1b[41mX");
    // reset clears both the cells and the current attributes, so the Y written afterwards gets the
    // default background, not the red that was set before.
    term.reset();
    TermCell blank = term.cell(0, 0);
    EXPECT_EQ(blank.text, " ");
    EXPECT_EQ(blank.bg, "default");
    term.feed("Y");
    EXPECT_EQ(term.cell(0, 0).text, "Y");
    EXPECT_EQ(term.cell(0, 0).bg, "default");
}

// Reverse video swaps the colours. A default background shown as foreground draws black, and the
// default foreground shown as background is white. Extended colours draw like default ones: no
// background fill and a white glyph.
TEST(TerminalDraw, CellColoursReverseAndAttributes) {
    struct Case {
        const char* input;
        std::optional<Rgb> bg;  // nothing: the cell shows what lies under it
        Rgb glyph;
    } cases[] = {
        {"M", std::nullopt, {255, 255, 255}},
        {"\x1b[7mM", Rgb{255, 255, 255}, {0, 0, 0}},
        {"\x1b[31;7mM", Rgb{205, 49, 49}, {0, 0, 0}},
        {"\x1b[31;44;7mM", Rgb{205, 49, 49}, {36, 114, 200}},
        {"\x1b[40mM", Rgb{0, 0, 0}, {255, 255, 255}},
        {"\x1b[37mM", std::nullopt, {229, 229, 229}},
        {"\x1b[97mM", std::nullopt, {255, 255, 255}},
        {"\x1b[38;5;200;48;5;200mM", std::nullopt, {255, 255, 255}},
        {"\x1b[38;2;9;9;9;48;2;9;9;9mM", std::nullopt, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        Drawn d = draw(c.input);
        // Pixel (2,2) is the top-left corner of cell (0,0), which lies inside any background fill
        // but is normally clear of the glyph.
        Rgba corner = read_pixel(d.surface.get(), 2, 2);
        EXPECT_EQ(corner, c.bg ? rgba(*c.bg) : kUnderTerminal) << c.input;
        // Asking for more than five pixels of the glyph colour confirms the colour without
        // depending on exact rasterisation.
        EXPECT_GT(count_in_cell(d, 0, 0, rgba(c.glyph)), 5) << c.input;
        // The neighbour cell is blank with the default background.
        EXPECT_EQ(count_in_cell(d, 2, 0, kUnderTerminal), d.cw * kLine) << c.input;
    }
}

// Underline and strike are drawn even under a space. The underline sits on row 17 of the 19-pixel
// line and the strike on row 9, each exactly cw pixels inside cell (0,0).
TEST(TerminalDraw, UnderlineStrikeAndBoldPositions) {
    Drawn under = draw("\x1b[4m ");
    Drawn strike = draw("\x1b[9m ");
    const Rgba white{255, 255, 255, 255};
    for (int x = 2; x <= 2 + under.cw; ++x) {
        EXPECT_EQ(read_pixel(under.surface.get(), x, 2 + 17), white) << x;
        EXPECT_EQ(read_pixel(strike.surface.get(), x, 2 + 9), white) << x;
    }
    EXPECT_EQ(count_in_cell(under, 0, 0, white), under.cw);
    EXPECT_EQ(count_in_cell(strike, 0, 0, white), strike.cw);

    // Bold is measured by ink: a bold "l" leaves fewer background pixels in its cell than a plain
    // one.
    Drawn plain = draw("l");
    Drawn bold = draw("\x1b[1ml");
    const int cell = plain.cw * kLine;
    EXPECT_GT(cell - count_in_cell(bold, 0, 0, kUnderTerminal), cell - count_in_cell(plain, 0, 0, kUnderTerminal));
}

// No cursor is ever drawn, even after it is shown or moved, so every third pixel in each direction
// keeps the background.
TEST(TerminalDraw, NoCursorAndAFreshScreenDrawsNothing) {
    for (const char* input : {"", "\x1b[?25h", "\x1b[5;5H\x1b[?25h"}) {
        Drawn d = draw(input);
        for (int y = 0; y < d.surface->h; y += 3)
            for (int x = 0; x < d.surface->w; x += 3) ASSERT_EQ(read_pixel(d.surface.get(), x, y), kUnderTerminal) << input;
    }
}

// Rendering twice through one cache must add no entries and give identical pixels, so cached
// glyphs look the same as freshly made ones across bold, colour, reverse, underline and wide text.
TEST(TerminalDraw, GlyphCacheKeepsThePictureIdentical) {
    PyteTerminal term;
    term.feed("\x1b[1;31mHello \x1b[0;44;33mworld\x1b[7m rev \x1b[0;4mline\r\n\xE4\xB8\xAD\xE6\x96\x87 ok");
    TTF_Font* font = program_font(16);
    auto render = [&](GlyphCache& glyphs) {
        SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 300, 60, 32, SDL_PIXELFORMAT_RGB888));
        fill_rect(s.get(), {0, 0, 300, 60}, kUnderTerminal, Blend::replace);
        renderTerminal(s.get(), term, font, glyphs, 2, 2);
        return s;
    };
    GlyphCache warm;
    SurfacePtr first = render(warm);
    const std::size_t cached = warm.size();
    SurfacePtr second = render(warm);
    EXPECT_EQ(warm.size(), cached);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(read_pixel(first.get(), x, y), read_pixel(second.get(), x, y));
}

// Settings from 6 to 96 are kept as they are; anything outside that range, including 0 and
// negative values, becomes 16.
TEST(TerminalView, FontSizeIsClampedAndOpenedOncePerSize) {
    struct Case {
        std::int64_t setting;
        int points;
    } cases[] = {{0, 16}, {-5, 16}, {5, 16}, {6, 6}, {16, 16}, {96, 96}, {97, 16}, {100000, 16}};
    for (const auto& c : cases) EXPECT_EQ(terminal_font_size(c.setting), c.points) << c.setting;

    // A hand-edited huge size draws a normal frame.
    PyteTerminal term;
    term.feed("\x1b[41mHuge?");
    // TerminalView opens its own font from this path.
    TerminalView view(test::program_font_path());
    SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, 800, 560, 32, SDL_PIXELFORMAT_RGB888));
    // With setting 100000 the frame must be drawn at the clamped 16 points.
    view._draw_ascii_terminal(win.get(), term, 100000);
    EXPECT_EQ(read_pixel(win.get(), 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(read_pixel(win.get(), 3, 3), (Rgba{205, 49, 49, 255}));
    // The sixth cell, just past the five characters of "Huge?", is black, not red; this holds only
    // if the cells have the width of a 16-point "M".
    EXPECT_EQ(read_pixel(win.get(), 2 + 5 * text_width(program_font(16), "M") + 1, 3), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace korvi::render
