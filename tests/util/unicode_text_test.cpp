#include "util/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace korvi::util {
namespace {

// Texts of both users: setting values and binding names, skin element names,
// skin names and directories (sort keys, case-insensitive look-ups).
TEST(UnicodeText, TrimsUnicodeWhiteSpaceAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  L-Trig \t", "L-Trig"},
        {" x y ", "x y"},
        {"\x1c\x1f" "a" "\x1d", "a"},                       // separator controls count as white space
        {"\xE2\x80\x83 x y \r\n", "x y"},                   // em space
        {"\xC2\xA0" "Start" "\xC2\x85", "Start"},           // no-break space, NEL
        {"\xE3\x80\x80name\xE2\x80\xA8", "name"},           // ideographic space, line separator
        {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},           // zero-width space is no white space
        {"a\xFF ", "a\xEF\xBF\xBD"},                         // an invalid byte becomes U+FFFD
        {"\xFF", "\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_text(in), out) << in;
}

TEST(UnicodeText, LowerCasesLatinGreekCyrillicAndBeyond) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"N64 Start", "n64 start"},
        {"@[`{", "@[`{"},                                   // neighbours of the letters stay
        {"\xC3\x84" "B", "\xC3\xA4" "b"},                    // Ä
        {"\xC3\x80\xC3\x9E\xC3\x97", "\xC3\xA0\xC3\xBE\xC3\x97"},  // À Þ to à þ, × stays
        {"\xC5\xB9\xC5\xBB\xC5\xBD", "\xC5\xBA\xC5\xBC\xC5\xBE"},  // Ź Ż Ž
        {"\xC5\xBA\xC5\xBC\xC5\xBE", "\xC5\xBA\xC5\xBC\xC5\xBE"},  // ź ż ž are lower case already
        {"\xC5\xB8", "\xC3\xBF"},                            // Ÿ to ÿ
        {"\xC4\x80\xC5\x81\xC5\x8A", "\xC4\x81\xC5\x82\xC5\x8B"},  // Ā Ł Ŋ
        {"\xCE\x91\xCE\xA9\xCE\x86", "\xCE\xB1\xCF\x89\xCE\xAC"},  // Α Ω Ά
        {"\xD0\x81\xD0\x90\xD0\xAF", "\xD1\x91\xD0\xB0\xD1\x8F"},  // Ё А Я
        {"\xD4\xB1", "\xD5\xA1"},                            // Armenian Ա
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // no case: unchanged
        {"A\xFF", "a\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lower_text(in), out) << in;
}

}  // namespace
}  // namespace korvi::util
