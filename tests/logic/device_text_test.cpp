/*
 * Pins the text formats exchanged with the device. These are the menu-combo payload of
 * comma-separated KEY:buttons entries, the type-counts reply normalised by a parse and format
 * pass, the byte-literal rendering of raw bytes, and whitespace trimming. Parameterised tables
 * list accepted and rejected inputs, and a round trip checks that format and parse undo each
 * other.
 */
#include "logic/device_text.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST(MenuComboPayload, ParsesTheDocumentedExample) {
    // Button names are split where a capital letter starts, so "C-up" stays whole while "LR" gives
    // L and R.
    auto c = _parse_menu_combo_payload("N64:ABC-upC-downC-leftC-rightLR,GC:AXYLR");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entries, (Entries{{"N64", {"A", "B", "C-up", "C-down", "C-left", "C-right", "L", "R"}},
                                   {"GC", {"A", "X", "Y", "L", "R"}}}));
}

struct ComboCase {
    std::string text;
    std::optional<Entries> want;
};
// Prints only the input text, so a failing parameter is shown by its payload.
[[maybe_unused]] void PrintTo(const ComboCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class MenuComboParse : public ::testing::TestWithParam<ComboCase> {};

TEST_P(MenuComboParse, Table) {
    const auto& p = GetParam();
    auto got = _parse_menu_combo_payload(p.text);
    if (!p.want) {
        EXPECT_FALSE(got) << p.text;
    } else {
        ASSERT_TRUE(got) << p.text;
        EXPECT_EQ(got->entries, *p.want) << p.text;
    }
}

// The accepted rows keep keys as written (case, empty key, leading space) and keep only the last
// list for a repeated key. One bad entry rejects the whole payload, for example an empty entry, a
// missing or second colon, a space, a lower-case start, a line ending, or the entry GC:Q.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuComboParse,
    ::testing::Values(ComboCase{"GC:Zl", Entries{{"GC", {"Zl"}}}},          // one name, not Z + l
                      ComboCase{"GC:ZL", Entries{{"GC", {"Z", "L"}}}},      // capitals: two names
                      ComboCase{"N64:", Entries{{"N64", {}}}},              // empty list is fine
                      ComboCase{":AB", Entries{{"", {"A", "B"}}}},          // empty key
                      ComboCase{"n64:A,N64:B", Entries{{"n64", {"A"}}, {"N64", {"B"}}}},
                      ComboCase{"GC:A,GC:B", Entries{{"GC", {"B"}}}},       // last entry wins
                      ComboCase{"GC:A, N64:B", Entries{{"GC", {"A"}}, {" N64", {"B"}}}},
                      ComboCase{"GC:AA", Entries{{"GC", {"A", "A"}}}},
                      ComboCase{"", std::nullopt},
                      ComboCase{"GC:A,", std::nullopt},      // trailing comma: empty entry
                      ComboCase{",GC:A", std::nullopt},
                      ComboCase{"GC:A,,N64:B", std::nullopt},
                      ComboCase{"GCA", std::nullopt},
                      ComboCase{"GC:A B", std::nullopt},     // space inside buttons
                      ComboCase{"GC:a", std::nullopt},       // lower-case name
                      ComboCase{"GC:AB\r\n", std::nullopt},  // line end
                      ComboCase{"GC:A:B", std::nullopt},     // second colon
                      ComboCase{"N64:A,GC:Q", std::nullopt}  // one bad entry spoils all
                      ));

TEST(MenuComboPayload, FormatSortsKeysAndKeepsListOrder) {
    MenuCombo c{Entries{{"WCC", {"Plus", "Minus"}}, {"N64", {"B", "A", "A"}}, {"GC", {"Zl", "X"}}}};
    // Keys come out in sorted order (GC, N64, WCC), while each button list keeps its order and
    // duplicates. An empty combo formats as an empty string.
    EXPECT_EQ(_format_menu_combo_payload(c), "GC:ZlX,N64:BAA,WCC:PlusMinus");
    EXPECT_EQ(_format_menu_combo_payload(MenuCombo{}), "");
}

TEST(MenuComboPayload, RoundTrip) {
    MenuCombo c{Entries{{"GC", {"A", "X", "Zr", "Z"}}, {"N64", {"C-up", "D-left", "Start"}}}};
    // Formatting and then parsing must give back the same combo, multi-letter names such as Zr and
    // D-left included.
    auto back = _parse_menu_combo_payload(_format_menu_combo_payload(c));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
}

struct CountsCase {
    std::string reply;
    std::string normalised;
};
[[maybe_unused]] void PrintTo(const CountsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.reply); }

class TypeCountsNormalise : public ::testing::TestWithParam<CountsCase> {};

TEST_P(TypeCountsNormalise, Table) {
    const auto& p = GetParam();
    // Each reply is normalised once, then that result is normalised again, which must change
    // nothing.
    const std::string once = _format_type_counts(_parse_type_counts(p.reply));
    EXPECT_EQ(once, p.normalised) << p.reply;
    EXPECT_EQ(_format_type_counts(_parse_type_counts(once)), once) << "normalising twice changes " << p.reply;
}

// Keys are trimmed and upper-cased, and in these rows N64 comes before GC and WCC, and NES before
// SNES. A count that is not a plain decimal with an optional sign fitting 64 bits reads as 1, and
// so does a missing one. A negative count becomes 0 before repeated keys are summed, so GC:2,GC:-5
// gives GC:2, and a sum at the 64-bit maximum stays there. Entries with an empty key and empty
// entries vanish.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeCountsNormalise,
    ::testing::Values(CountsCase{"N64:1,GC:2,WCC", "N64:1,GC:2,WCC:1"}, CountsCase{"GC", "GC:1"},
                      CountsCase{"wcc , gc : 2 ,n64", "N64:1,GC:2,WCC:1"},
                      CountsCase{"SNES:2,NES,N64:1", "N64:1,NES:1,SNES:2"}, CountsCase{"GC:1,gc:2", "GC:3"},
                      CountsCase{"GC:2,GC:-5", "GC:2"}, CountsCase{"GC:-3", "GC:0"}, CountsCase{"GC:0", "GC:0"},
                      CountsCase{"GC:x", "GC:1"}, CountsCase{"GC:2.5", "GC:1"}, CountsCase{"GC:1:2", "GC:1"},
                      CountsCase{"GC:", "GC:1"}, CountsCase{"GC:+4", "GC:4"}, CountsCase{"GC:0x10", "GC:1"},
                      CountsCase{"GC:12abc", "GC:1"}, CountsCase{":3,,", ""}, CountsCase{"", ""},
                      CountsCase{" , ,\t", ""},
                      // Too long for 64 bits: just another text that is not a number.
                      CountsCase{"GC:99999999999999999999999", "GC:1"},
                      CountsCase{"GC:9223372036854775807", "GC:9223372036854775807"},
                      CountsCase{"GC:9223372036854775807,GC:5", "GC:9223372036854775807"},
                      CountsCase{"G\xEF\xBF\xBD:2", "G\xEF\xBF\xBD:2"}, CountsCase{"GC:\xEF\xBF\xBD", "GC:1"}));

// Printable bytes stay as they are. Newline and backslash get escapes, other bytes become
// lower-case \x pairs, and double quotes are used when the text holds a single quote.
TEST(BytesRepr, EscapesLikeAByteLiteral) {
    EXPECT_EQ(bytes_repr("OK:GetDevice"), "b'OK:GetDevice'");
    EXPECT_EQ(bytes_repr(std::string("\x00\x7f\n\\", 4)), "b'\\x00\\x7f\\n\\\\'");
    EXPECT_EQ(bytes_repr("it's"), "b\"it's\"");
    EXPECT_EQ(bytes_repr("\xff"), "b'\\xff'");
}

TEST(StripWs, TrimsBothEnds) {
    EXPECT_EQ(strip_ws(" \t\r\n x y \r\n"), "x y");
    // Text made only of whitespace trims to empty.
    EXPECT_EQ(strip_ws("   "), "");
}

}  // namespace
}  // namespace korvi
