/*
 * Checks the UTF-8 helpers: decoding must put one U+FFFD for each maximal invalid subpart,
 * validity and sanitizing agree with that decoding, and length, cut and ellipsize count code
 * points, not bytes.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace korvi::util {
namespace {

struct DecodeCase {
    std::string input;
    std::u32string expected;
};

TEST(Utf8, DecodesAndReplacesMaximalInvalidSubparts) {
    // A cut-off form that could still be completed gives one U+FFFD; overlong, surrogate and
    // too-high forms give one per byte.
    const DecodeCase cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xFF", U"\uFFFD"},
        {"a\x80" "b", U"a\uFFFDb"},
        {"\xE2\x82", U"\uFFFD"},            // truncated 3-byte form is one replacement
        {"\xE2\x82x", U"\uFFFDx"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},      // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_decode(c.input), c.expected) << c.input;
}

TEST(Utf8, ValidityMatchesDecoding) {
    EXPECT_TRUE(utf8_valid("plain"));
    EXPECT_TRUE(utf8_valid("\xEF\xBF\xBD"));  // a literal U+FFFD is valid
    EXPECT_FALSE(utf8_valid("\xC3"));
    EXPECT_FALSE(utf8_valid("\xED\xA0\x80"));
    EXPECT_EQ(utf8_sanitize("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8, CountsAndCutsByCodePoint) {
    const std::string s = "\u00E9t\u00E9\U0001F600";
    EXPECT_EQ(utf8_length(s), 4u);
    EXPECT_EQ(utf8_cut(s, 2), "\u00E9t");
    EXPECT_EQ(utf8_cut(s, 10), s);
    EXPECT_EQ(utf8_cut(s, 0), "");
    // The limit includes the ellipsis: a limit of 4 keeps 3 letters plus U+2026.
    EXPECT_EQ(utf8_ellipsize("abcdef", 4), "abc\u2026");
    EXPECT_EQ(utf8_ellipsize("abcd", 4), "abcd");
    EXPECT_EQ(utf8_ellipsize("abcd", 0), "");
}

}  // namespace
}  // namespace korvi::util
