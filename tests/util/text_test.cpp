/*
 * Checks the byte-level helpers of util/text.h against fixed cases: stripping and upper-casing may
 * touch only ASCII bytes, the space test must agree with stripping for every byte value, hex
 * digits map to their values or -1, and escapes and quoted literals follow fixed spellings.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace korvi::util {
namespace {

// The white space of the C locale only: no separator controls, no non-ASCII spaces.
TEST(Text, AsciiStrip) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {" \t\n\v\f\r", ""}, {"  ttyUSB0\r\n", "ttyUSB0"}, {"a b", "a b"},
        {"\x1c" "a" "\x1f", "\x1c" "a" "\x1f"}, {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ascii_strip(in), out) << in;
}

TEST(Text, AsciiUpperCasesOnlyAToZ) {
    EXPECT_EQ(ascii_upper("n64 gc:2, Snes"), "N64 GC:2, SNES");
    EXPECT_EQ(ascii_upper("\xC3\xA9z{`@"), "\xC3\xA9Z{`@");  // bytes outside a-z stay
}

TEST(Text, AsciiSpaceIsWhatStripRemoves) {
    // Every one of the 256 byte values, passed as char, must count as space exactly when stripping
    // a one-byte string of it leaves nothing.
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        EXPECT_EQ(is_ascii_space(ch), ascii_strip(std::string(1, ch)).empty()) << c;
    }
}

TEST(Text, HexDigitValues) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                          {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {' ', -1}};
    for (const auto& [c, v] : cases) EXPECT_EQ(hex_digit_value(c), v) << c;
}

TEST(Text, UEscapesUseFourLowerCaseDigits) {
    std::string out;
    // A lone surrogate unit such as 0xD83D is written as it stands, and small values are padded to
    // four digits.
    for (const std::uint16_t unit : {0x0000, 0x001F, 0x00E9, 0xD83D, 0xFFFF}) append_u_escape(out, unit);
    EXPECT_EQ(out, "\\u0000\\u001f\\u00e9\\ud83d\\uffff");
}

// Byte and text literals share their quoting; only bytes above 0x7F differ.
TEST(Text, ByteAndTextLiterals) {
    struct C {
        std::string in, bytes, text;
    };
    const C cases[] = {
        {"OK:GetDevice", "b'OK:GetDevice'", "'OK:GetDevice'"},
        {std::string("\x00\x7f\n\\", 4), "b'\\x00\\x7f\\n\\\\'", "'\\x00\\x7f\\n\\\\'"},
        {"it's", "b\"it's\"", "\"it's\""},
        {"a'b\"c", "b'a\\'b\"c'", "'a\\'b\"c'"},
        {"\t\r\x1b", "b'\\t\\r\\x1b'", "'\\t\\r\\x1b'"},
        {"\xC3\xA4", "b'\\xc3\\xa4'", "'\xC3\xA4'"},
    };
    // Each input goes through both functions; only the last case, with bytes above 0x7F, differs
    // beyond the b prefix.
    for (const C& c : cases) {
        EXPECT_EQ(bytes_repr(c.in), c.bytes);
        EXPECT_EQ(text_repr(c.in), c.text);
    }
}

}  // namespace
}  // namespace korvi::util
