/*
 * Tests the text helpers on SDL's dummy video driver set up by render_env. `_ellipsize` is
 * compared against a slow reference that drops one code point at a time. `wrap_to_width` is driven
 * both by a fake measure of ten pixels per code point and by the real font. Clipboard copying,
 * text rendering and the monospace font lookup are checked as well. Each width check uses
 * text_width with the same font the function was given.
 */
#include "render/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/draw.h"
#include "render/render_env.h"
#include "support/wrapped_lines.h"
#include "util/utf8.h"

namespace korvi::render {
namespace {

using test::program_font;
using testing::reads_back;

// The reference: drop the last character until the text and the suffix fit.
std::string ellipsize_by_removal(TTF_Font* font, const std::string& text, int max_w) {
    // Widths of zero or less give the empty string, as _ellipsize is expected to.
    if (max_w <= 0) return {};
    // Text that fits whole is returned unchanged, with no suffix.
    if (text_width(font, text) <= max_w) return text;
    // Working on decoded code points means popping never splits a multi-byte UTF-8 sequence.
    std::u32string out = util::utf8_decode(text);
    while (!out.empty() && text_width(font, util::utf8_encode(out) + "...") > max_w) out.pop_back();
    // If not even one character fits beside "...", the result is empty rather than the bare
    // suffix.
    return out.empty() ? std::string() : util::utf8_encode(out) + "...";
}

// For every width from -1 to just past the full width, in steps of 3, the result must equal the
// reference, be valid UTF-8 and fit, with a negative limit counted as 0. The texts use one-, two-,
// three- and four-byte sequences.
TEST(Ellipsize, CutsByCodePointsLikeRemovingOneCharacterAtATime) {
    TTF_Font* font = program_font(13);
    ASSERT_TRUE(font);
    const std::string texts[] = {
        "Skin name: Super Controller Deluxe",
        "naïve café déjà vu résumé",
        "中文字符测试的一个很长的名字",
        "emoji \xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE\xF0\x9F\x8E\xAE end",
        "word word word word word",
    };
    for (const std::string& text : texts) {
        const int full = text_width(font, text);
        for (int max_w = -1; max_w <= full + 2; max_w += 3) {
            const std::string got = _ellipsize(font, text, max_w);
            EXPECT_EQ(got, ellipsize_by_removal(font, text, max_w)) << text << " @" << max_w;
            EXPECT_TRUE(util::utf8_valid(got));
            EXPECT_LE(text_width(font, got), std::max(0, max_w));
        }
    }
}

TEST(Ellipsize, EdgeCases) {
    TTF_Font* font = program_font(13);
    ASSERT_TRUE(font);
    // The suffix width. A limit of exactly this leaves no room for any character before the
    // suffix, so that case expects an empty result.
    const int dots = text_width(font, "...");
    const int exact = text_width(font, "exact");
    struct Case {
        const char* name;
        std::string text;
        int max_w;
        std::string expected;
    } cases[] = {
        {"zero width", "abc", 0, ""},
        {"negative width, empty text", "", -4, ""},
        {"empty text", "", 50, ""},
        {"exact fit kept whole", "exact", exact, "exact"},
        {"no room for a character and the suffix", "Wide", dots, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(_ellipsize(font, c.text, c.max_w), c.expected) << c.name;

    // A cut right after a space keeps the space before the suffix.
    const std::string spaced = "ab cd";
    // Room for exactly "ab ..."; the ASSERT makes sure "ab c..." does not fit, so the cut must
    // fall right after the space, and the space is kept.
    const int room = text_width(font, "ab ...");
    ASSERT_GT(text_width(font, "ab c..."), room);
    EXPECT_EQ(_ellipsize(font, spaced, room), "ab ...");
}

TEST(Ellipsize, LongTextKeepsAPrefix) {
    TTF_Font* font = program_font(13);
    std::string text;
    // A two-byte sequence at every seventh character puts multi-byte boundaries near any cut
    // point.
    for (int i = 0; i < 100000; ++i) text += (i % 7 == 0) ? "\xC3\xA9" : "x";
    const std::string got = _ellipsize(font, text, 300);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.substr(got.size() - 3), "...");
    // The bytes before the suffix must equal the start of the text: a plain prefix.
    EXPECT_EQ(text.compare(0, got.size() - 3, got, 0, got.size() - 3), 0);
    EXPECT_LE(text_width(font, got), 300);
    // This is a loose lower bound: the result plus one more x must come within two x widths of the
    // limit, so the cut is not far short of it.
    EXPECT_GT(text_width(font, got + "x"), 300 - text_width(font, "xx"));
}

// Ten pixels a code point: line widths are counts of characters.
int ten_per_char(std::string_view t) { return 10 * static_cast<int>(util::utf8_length(t)); }

// ten_per_char makes a limit of 70 hold seven characters. For "aaa bbb ccc" at 70, "aaa bbb" fits,
// the space after it ends the line and is dropped, and "ccc" starts the next line. When the lines
// run out, the last one is ellipsized, for example "ccc ..." at seven characters.
TEST(WrapToWidth, BreaksAtSpacesAndInsideWordsWiderThanALine) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string text;
        int max_w;
        std::size_t max_lines;
        Lines want;
    };
    const std::vector<Case> cases = {
        {"fits whole, spaces kept", "ab  cd ", 70, 9, {"ab  cd "}},
        {"breaks at the last space that fits", "aaa bbb ccc", 70, 9, {"aaa bbb", "ccc"}},
        {"a space right after the width ends the line", "aaa bbb ccc", 30, 9, {"aaa", "bbb", "ccc"}},
        {"spaces at a break go, inside a line stay", "aa  bb    cc", 60, 9, {"aa  bb", "cc"}},
        {"a word wider than a line is broken", "abcdefghij", 40, 9, {"abcd", "efgh", "ij"}},
        {"the wide word starts its own line", "ab abcdefghij", 40, 9, {"ab", "abcd", "efgh", "ij"}},
        {"broken between code points",
         "\u00e4\u00e4\u00e4\u00e4\u00e4 \u00f6\u00f6",
         30,
         9,
         {"\u00e4\u00e4\u00e4", "\u00e4\u00e4", "\u00f6\u00f6"}},
        {"four-byte code points", "\U0001F600\U0001F600\U0001F600", 20, 9, {"\U0001F600\U0001F600", "\U0001F600"}},
        {"not one character fits: one a line", "abc", 5, 9, {"a", "b", "c"}},
        {"trailing spaces make no line", "abc   ", 30, 9, {"abc"}},
        {"out of lines: the last is shortened", "aaa bbb ccc ddd eee", 70, 2, {"aaa bbb", "ccc ..."}},
        {"one line allowed: shortened as before", "aaa bbb ccc", 70, 1, {"aaa ..."}},
        {"exactly the lines it needs", "aaa bbb ccc", 30, 3, {"aaa", "bbb", "ccc"}},
        {"no width", "abc", 0, 9, {}},
        {"no lines", "abc", 70, 0, {}},
        {"no text", "", 70, 9, {}},
    };
    // wrap_to_width takes a width function here in place of a font.
    for (const Case& c : cases) EXPECT_EQ(wrap_to_width(ten_per_char, c.text, c.max_w, c.max_lines), c.want) << c.name;
}

// With the real font and widths from 40 to 700 in steps of 37, the lines must read back as the
// text. Each line must fit, except a line of a single code point, which cannot be split further.
TEST(WrapToWidth, EveryLineFitsAndTheLinesGiveTheText) {
    TTF_Font* font = program_font(15);
    const std::string texts[] = {
        "Firmware update failed (page 112). The device may be waiting in its bootloader: flash again from file "
        "/home/user/Downloads/korvi-firmware/adapter_firmware_release_candidate_v2.1.1_final.bin",
        "na\u00efve caf\u00e9 d\u00e9j\u00e0 vu r\u00e9sum\u00e9 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",
    };
    for (const std::string& text : texts)
        for (int max_w = 40; max_w <= 700; max_w += 37) {
            const std::vector<std::string> lines = wrap_to_width(font, text, max_w, 1000);
            EXPECT_TRUE(reads_back(lines, text)) << max_w;
            for (const std::string& line : lines) {
                EXPECT_TRUE(util::utf8_valid(line));
                if (util::utf8_length(line) > 1) {
                    EXPECT_LE(text_width(font, line), max_w) << line;
                }
            }
        }
}

// counting adds up the bytes passed to the measure. At 40 characters a line and 3 lines, the third
// line is 37 x's plus "...". Fewer than 100000 measured bytes shows the million-character tail is
// never scanned.
TEST(WrapToWidth, LongTextIsMeasuredOnlyAsFarAsTheLinesReach) {
    long measured = 0;
    auto counting = [&](std::string_view t) {
        measured += static_cast<long>(t.size());
        return ten_per_char(t);
    };
    const std::vector<std::string> lines = wrap_to_width(counting, std::string(1'000'000, 'x'), 400, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(40, 'x'));
    EXPECT_EQ(lines[2], std::string(37, 'x') + "...");
    EXPECT_LT(measured, 100'000);
}

TEST(Clipboard, CopiesAreReadBackOnTheDummyDriver) {
    struct Case {
        std::string text;
        bool copied;
    } cases[] = {
        {"git clone https://example.invalid/skins.git", true},
        {"sudo usermod -aG dialout \xC3\xA9l\xC3\xA8ve \xE4\xB8\xAD", true},
        {"", true},
        {std::string("before\0after", 12), false},
    };
    for (const auto& c : cases) {
        // The result reports whether the text was copied. The empty string is copied, but a string
        // with an embedded NUL is refused, since it cannot pass whole as a C string.
        EXPECT_EQ(_copy_to_clipboard(c.text), c.copied) << c.text;
        if (c.copied) {
            // The dummy driver keeps the clipboard, so a copy can be read back and compared byte
            // for byte.
            char* back = SDL_GetClipboardText();
            ASSERT_TRUE(back);
            EXPECT_EQ(std::string(back), c.text);
            SDL_free(back);
        }
    }
}

// A null font or empty text gives no rendered text and a zero size. The transparent target stays
// untouched. Real text returns a positive width and the font's full height.
TEST(TextRender, EmptyOrMissingTextDrawsNothing) {
    TTF_Font* font = program_font(13);
    SurfacePtr target = make_argb_surface(40, 20);
    EXPECT_FALSE(render_text(font, "", {255, 255, 255}));
    EXPECT_FALSE(render_text(nullptr, "x", {255, 255, 255}));
    EXPECT_EQ(draw_text(target.get(), font, "", {255, 255, 255}, 0, 0), (TextSize{0, 0}));
    EXPECT_EQ(text_size(nullptr, "x"), (TextSize{0, 0}));
    EXPECT_EQ(read_pixel(target.get(), 5, 5), (Rgba{0, 0, 0, 0}));
    TextSize drawn = draw_text(target.get(), font, "H", {255, 255, 255}, 0, 0);
    EXPECT_GT(drawn.w, 0);
    EXPECT_EQ(drawn.h, font_height(font));
}

// _mono_font returns a face matched to the height of the given font and hands back the same
// pointer for that height. When find_mono_font_file finds no file, it returns the given font
// itself.
TEST(MonoFont, SizedFromTheDialogFontAndLookedUpOncePerHeight) {
    TTF_Font* mb13 = program_font(13);
    TTF_Font* mb20 = program_font(20);
    MonoFont mono;
    TTF_Font* a = mono._mono_font(mb13);
    ASSERT_TRUE(a);
    EXPECT_EQ(mono._mono_font(mb13), a);  // cached for the same height
    if (find_mono_font_file()) {
        EXPECT_NE(a, mb13);
        // A monospace face: "i" and "M" have one advance.
        EXPECT_EQ(text_width(a, "iiii"), text_width(a, "MMMM"));
        const int small_h = font_height(a);  // a is closed once the height changes
        TTF_Font* b = mono._mono_font(mb20);
        EXPECT_NE(b, mb20);
        // A taller dialog font gives a taller monospace face.
        EXPECT_GT(font_height(b), small_h);
    } else {
        EXPECT_EQ(a, mb13);
    }
}

}  // namespace
}  // namespace korvi::render
