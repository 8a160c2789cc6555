/*
 * Checks the helpers that turn whatever a settings file holds into the shape each key expects.
 * Path text is canonicalised per PathFlavor, and values are coerced to text, truth or integers.
 * Colour triplets are clamped and key-binding records are rebuilt. Most tests are tables of input
 * and expected Json. Many also feed the output back in and require it unchanged, so a value saved
 * and loaded again stays as it was.
 */
#include "app/settings_normalize.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvi {
namespace {

using W = PathFlavor;

// One canonicalisation case: the stored Json value, which need not be a string, and the text
// expected under the given flavor.
struct PathCase {
    PathFlavor flavor;
    Json in;
    std::string out;
};

// Paths come out with forward slashes under both flavors. Surrounding whitespace is trimmed, "."
// and empty parts are dropped, trailing separators go, and ".." is resolved lexically but kept
// when it leads a relative path. A ".." at a root is clamped, so "C:\..\x" gives "C:/x", while
// drive-relative "C:..\x" keeps its "..". Case and a colon inside a name survive. Under POSIX two
// leading slashes stay and three or more fold to one. Non-strings follow text_form: null, false,
// zero and empty arrays give "".
TEST(CanonPathText, Table) {
    const PathCase cases[] = {
        {W::windows, "skins\\NES Skin\\", "skins/NES Skin"},
        {W::windows, "./skins", "skins"},
        {W::windows, "skins//NES/./x/..", "skins/NES"},
        {W::windows, "../skins", "../skins"},
        {W::windows, "../../a/../b", "../../b"},
        {W::windows, "C:\\Users\\me\\skins\\", "C:/Users/me/skins"},
        {W::windows, "C:\\..\\x", "C:/x"},
        {W::windows, "\\..\\x", "/x"},
        {W::windows, "C:..\\x", "C:../x"},
        {W::windows, "C:", "C:"},
        {W::windows, "C:\\", "C:/"},
        {W::windows, "\\\\server\\share\\dir\\..\\x\\", "//server/share/x"},
        {W::windows, "//server/share", "//server/share"},
        {W::windows, "a/..", "."},
        {W::windows, "  skins\\My Skin  ", "skins/My Skin"},
        {W::windows, "   ", ""},
        {W::windows, "Skins\\CASE", "Skins/CASE"},
        {W::windows, "skins\\NES:Default", "skins/NES:Default"},
        {W::posix, "skins/NES Skin/", "skins/NES Skin"},
        {W::posix, "./skins/", "skins"},
        {W::posix, "skins//NES/./x/..", "skins/NES"},
        {W::posix, "../skins", "../skins"},
        {W::posix, "/../x", "/x"},
        {W::posix, "//net/x", "//net/x"},
        {W::posix, "///a//b", "/a/b"},
        {W::posix, "a/..", "."},
        // Backslashes turn to slashes, and the result is normalised again until it holds.
        {W::posix, "skins\\NES\\..", "skins"},
        {W::posix, "skins\\NES\\", "skins/NES"},
        {W::posix, "a/ /", "a"},
        {W::windows, "a\\ \\", "a"},
        {W::posix, "a\\b\\..\\..\\..", ".."},
        {W::posix, "\t/home/me/skins\n", "/home/me/skins"},
        {W::posix, "\xC2\xA0skins\xE3\x80\x80", "skins"},  // no-break and ideographic space
        {W::posix, nullptr, ""},
        {W::posix, false, ""},
        {W::posix, 0, ""},
        {W::posix, 0.0, ""},
        {W::posix, 5, "5"},
        {W::posix, true, "True"},
        {W::posix, 2.5, "2.5"},
        {W::posix, Json::array(), ""},
    };
    for (const auto& c : cases) {
        // _canon_skin_combo_key must agree with _canon_path_text on every row, whether the input
        // is a string or not.
        EXPECT_EQ(_canon_path_text(c.in, c.flavor), c.out) << c.in.dump() << (c.flavor == W::windows ? " win" : " posix");
        EXPECT_EQ(_canon_skin_combo_key(c.in, c.flavor), c.out) << c.in.dump();
        // What is stored is read back through the same rule at the next start.
        EXPECT_EQ(_canon_path_text(c.out, c.flavor), c.out) << c.in.dump() << (c.flavor == W::windows ? " win" : " posix");
    }
    // Each pass peels one blank component off the end: however many there are.
    std::string deep = "a";
    // This builds "a" followed by 300 blank components. The result must still be "a", so the
    // repeat-until-stable normalisation has no small cap on its passes.
    for (int i = 0; i < 300; ++i) deep += "/ ";
    EXPECT_EQ(_canon_path_text(deep, W::posix), "a");
}

// text_form gives the stored text of a value. Null, false, zero of either sign and empty
// containers give "". True gives "True", and a whole-valued float keeps ".0". Strings pass through
// with their spaces. Non-empty containers print in Python literal style with single quotes and
// None. display_text, by contrast, spells out null and false.
TEST(TextForm, Table) {
    const std::pair<Json, std::string> cases[] = {
        {nullptr, ""},   {false, ""},   {true, "True"}, {0, ""},        {-12, "-12"},      {0.0, ""},
        {-0.0, ""},      {3.0, "3.0"},  {12.5, "12.5"}, {"", ""},       {" x ", " x "},    {Json::array(), ""},
        {Json::object(), ""}, {Json::array({1, "a"}), "[1, 'a']"}, {Json::object({{"k", nullptr}}), "{'k': None}"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text_form(in), out) << in.dump();
    EXPECT_EQ(display_text(nullptr), "None");
    EXPECT_EQ(display_text(false), "False");
}

// One rule for settings values and for the fields of key-binding records.
TEST(TruthValue, Table) {
    // False values are null, false, numeric zero of either sign or width, and an empty string,
    // array, object or binary. Everything else is true. That includes the strings "false" and "0",
    // a lone space, NaN, a non-empty container of false things, and raw numbers whatever their
    // text.
    const std::pair<Json, bool> cases[] = {
        {nullptr, false}, {false, false}, {0, false},   {0.0, false},          {"", false},
        {Json::array(), false}, {Json::object(), false}, {"false", true}, {"0", true}, {-1, true},
        {0.1, true},      {Json::array({0}), true},      {make_raw_number("1e400"), true},
        {-0.0, false},    {Json(std::uint64_t{0}), false}, {Json(std::uint64_t{1} << 63), true},
        {std::nan(""), true}, {Json::object({{"k", false}}), true}, {true, true}, {" ", true},
        {make_raw_number("-123456789012345678901234567890"), true},
        {Json::binary({}), false}, {Json::binary({0}), true},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(util::json_truth(in), out) << in.dump();
}

// Surrounding spaces, a sign and leading zeros are accepted. Underscores anywhere, a decimal
// point, hex, a bare sign, empty text and words give nullopt. Values past the 64-bit range clamp
// to INT64_MAX or INT64_MIN with saturated set. So "9223372036854775807" is exact and unsaturated,
// while one more gives the same value but saturated.
TEST(ParseDecimalInt, Table) {
    struct C {
        std::string in;
        std::optional<std::int64_t> value;
        bool saturated;
    };
    const C cases[] = {
        {"12", 12, false},
        {" -7 ", -7, false},
        {"+007", 7, false},
        {"1_000", std::nullopt, false},
        {"9223372036854775807", INT64_MAX, false},
        {"-9223372036854775808", INT64_MIN, false},
        {"9223372036854775808", INT64_MAX, true},
        {"1234567890123456789012345678901234567890", INT64_MAX, true},
        {"-1234567890123456789012345678901234567890", INT64_MIN, true},
        {"12.5", std::nullopt, false},
        {"0x10", std::nullopt, false},
        {"", std::nullopt, false},
        {"-", std::nullopt, false},
        {"1__0", std::nullopt, false},
        {"_1", std::nullopt, false},
        {"1_", std::nullopt, false},
        {"yes", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto r = parse_decimal_int(c.in);
        // ASSERT stops this case when presence differs, so the dereference of c.value below never
        // meets an empty optional.
        ASSERT_EQ(r.has_value(), c.value.has_value()) << c.in;
        if (r) {
            EXPECT_EQ(r->value, *c.value) << c.in;
            EXPECT_EQ(r->saturated, c.saturated) << c.in;
        }
    }
}

// Anything other than a three-element array becomes [0,0,0]. Numbers truncate toward zero and
// clamp to 0..255, so 12.9 gives 12, -0.9 gives 0 and 300 gives 255. Infinities and oversized raw
// numbers clamp by sign, NaN gives 0, and booleans give 1 or 0. Strings go through
// parse_decimal_int, so " 20 " and "+5" work while "12.5", "0x10" and "1_0" give 0. Null and
// arrays give 0.
TEST(NormalizeRgbTriplet, Table) {
    const std::pair<Json, Json> cases[] = {
        {Json::array({300, -5, 12.9}), Json::array({255, 0, 12})},
        {Json::array({1, 2}), Json::array({0, 0, 0})},
        {Json::array({1, 2, 3, 4}), Json::array({0, 0, 0})},
        {Json::array({"10", " 20 ", "x"}), Json::array({10, 20, 0})},
        {"10,20,30", Json::array({0, 0, 0})},
        {Json::array({true, false, nullptr}), Json::array({1, 0, 0})},
        {Json::array({"12.5", "0x10", Json::array()}), Json::array({0, 0, 0})},
        {Json::array({"1_0", "+5", " -3 "}), Json::array({0, 5, 0})},
        {Json::array({-0.9, 255.9, 1e300}), Json::array({0, 255, 255})},
        {Json::array({-1e300, "99999999999999999999999", "-99999999999999999999999"}), Json::array({0, 255, 0})},
        {Json::array({make_raw_number("1234567890123456789012345678901234567890"), make_raw_number("-1e400"),
                      std::numeric_limits<double>::quiet_NaN()}),
         Json::array({255, 0, 0})},
        {Json::array({std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 7}),
         Json::array({255, 0, 7})},
    };
    for (const auto& [in, out] : cases) {
        const Json got = _normalize_rgb_triplet(in);
        EXPECT_EQ(got, out) << in.dump();
        // Beyond the values, each element must be stored as a Json integer, not a float.
        for (const Json& e : got) EXPECT_TRUE(e.is_number_integer());
    }
}

// The flavor defaults to posix, so only rows that need Windows rules name it.
struct NormCase {
    std::string key;
    Json in;
    Json out;
    PathFlavor flavor = W::posix;
};

// skins_dirs keeps only an array: each entry is canonicalised, empty results are dropped, and
// duplicates stay. Any other value gives []. The single skin_* keys canonicalise their value as
// path text. skin_window_sizes canonicalises keys but leaves the values untouched. skin_bg_colors
// canonicalises keys and passes each value through the triplet rule.
TEST(NormalizeValue, Table) {
    const Json obj = Json::object();
    const Json arr = Json::array();
    // In skin_backgrounds, keys are canonicalised and empty ones dropped, and values become path
    // text with null turned into "". When two keys canonicalise alike, the later value wins, so
    // "skins\NES" and "skins/NES" leave "b". skip_fw_update_versions keeps keys untrimmed but
    // drops blank ones, and turns values into text. Unknown keys and the others listed pass
    // through unchanged.
    const NormCase cases[] = {
        {"skins_dirs", Json::object({{"a", 1}}), arr},
        {"skins_dirs", "skins", arr},
        {"skins_dirs", nullptr, arr},
        {"skins_dirs", Json::array({"", "   ", nullptr, "skins", "./skins/", "C:\\Skins\\"}),
         Json::array({"skins", "skins", "C:/Skins"}), W::windows},
        {"skins_dirs", Json::array({0, false, 7, "/opt//s/"}), Json::array({"7", "/opt/s"})},
        // Entries and keys that normalise to nothing go at once, so a second pass changes nothing.
        {"skins_dirs", Json::array({"./ /", "a/ /"}), Json::array({"a"})},
        {"skin_backgrounds", Json::object({{"./ /", "x"}, {"a", "y"}}), Json::object({{"a", "y"}})},
        {"skin_nes", nullptr, ""},
        {"skin_nes", false, ""},
        {"skin_nes", 0, ""},
        {"skin_nes", 5, "5"},
        {"skin_nes", "skins\\NES Skin\\", "skins/NES Skin", W::windows},
        {"skin_classiccontroller", " skins/./WCC ", "skins/WCC"},
        {"skin_backgrounds", Json::array({"a"}), obj},
        {"skin_backgrounds", Json::object({{"   ", "bg"}, {"skins/NES", nullptr}}), Json::object({{"skins/NES", ""}})},
        {"skin_backgrounds", Json::object({{"skins\\NES", "a"}, {"other", "x"}, {"skins/NES", "b"}}),
         Json::object({{"skins/NES", "b"}, {"other", "x"}}), W::windows},
        {"skin_backgrounds", Json::object({{"skins/NES", " bg\\dark.png "}}),
         Json::object({{"skins/NES", "bg/dark.png"}}), W::windows},
        {"skin_window_sizes",
         Json::object({{"skins/./NES:Default", Json::array({1, 2})}, {"b:x", nullptr}, {"c:y", Json::object({{"w", 1}})},
                       {"d:z", make_raw_number("12345678901234567890123")}}),
         Json::object({{"skins/NES:Default", Json::array({1, 2})}, {"b:x", nullptr}, {"c:y", Json::object({{"w", 1}})},
                       {"d:z", make_raw_number("12345678901234567890123")}})},
        {"skin_window_sizes", "text", obj},
        {"skin_bg_colors", Json::object({{"skins\\NES:Default", Json::array({300, -5, 12.9})}, {"x:y", "red"}}),
         Json::object({{"skins/NES:Default", Json::array({255, 0, 12})}, {"x:y", Json::array({0, 0, 0})}}), W::windows},
        {"skip_fw_update_versions", Json::object({{" Dev A ", "1.2"}, {"   ", "x"}, {"B", nullptr}, {"C", 7}}),
         Json::object({{" Dev A ", "1.2"}, {"B", ""}, {"C", "7"}})},
        {"skip_fw_update_versions", 3, obj},
        {"port", nullptr, nullptr},
        {"port", Json::array({1}), Json::array({1})},
        {"n64_dz", "weird", "weird"},
        {"show_startup_help", 5, 5},
        {"keybinds_enabled", "x", "x"},
        {"some_unknown", Json::object({{" a ", Json::array({" B "})}}), Json::object({{" a ", Json::array({" B "})}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_normalize_value(c.key, c.in, c.flavor).dump(), c.out.dump()) << c.key << " " << c.in.dump();
        // Normalising the expected output again must give it back unchanged.
        EXPECT_EQ(_normalize_value(c.key, c.out, c.flavor).dump(), c.out.dump()) << "again: " << c.key;
    }
}

// Each record is rebuilt with exactly ctrl_type, buttons, key, name and enabled, and extra fields
// are dropped. ctrl_type, key and buttons are trimmed and lower-cased, non-text buttons become
// text, and empty buttons go. A record is dropped if it is not an object, lacks ctrl_type, has a
// blank key, or has buttons that are not an array with a non-blank entry. name defaults to "" and
// is trimmed, then cut to 32 code points. enabled defaults to true and otherwise follows
// json_truth.
TEST(NormalizeValue, KeybindingsTable) {
    const Json good_record = Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a", "start"})},
                                           {"key", "f5"}, {"name", ""}, {"enabled", true}});
    struct C {
        const char* what;
        Json element;
        Json expected;  // null: dropped
    };
    // Three non-ASCII characters take two bytes each, so a cut at 32 bytes would keep only 29 code
    // points, three short of the expected 32.
    const std::string forty = "0123456789abcdefghij\xC3\xA4\xC3\xB6\xC3\xBC" "0123456789abcdefg";  // 40 code points
    const C cases[] = {
        {"cleaned", Json::object({{"buttons", Json::array({" A", "", "Start"})}, {"key", "F5"}, {"ctrl_type", "N64 "}}),
         good_record},
        {"buttons all empty", Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"", "  "})}, {"key", "f5"}}),
         nullptr},
        {"buttons a text", Json::object({{"ctrl_type", "n64"}, {"buttons", "a"}, {"key", "f5"}}), nullptr},
        {"buttons missing", Json::object({{"ctrl_type", "n64"}, {"key", "f5"}}), nullptr},
        {"key empty", Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", " "}}), nullptr},
        {"ctrl_type missing", Json::object({{"buttons", Json::array({"a"})}, {"key", "f5"}}), nullptr},
        {"text element", "n64+a=f5", nullptr},
        {"number element", 42, nullptr},
        {"enabled 0", Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", "f5"}, {"enabled", 0}}),
         Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", "f5"}, {"name", ""}, {"enabled", false}})},
        {"enabled null",
         Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", "f5"}, {"enabled", nullptr}}),
         Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", "f5"}, {"name", ""}, {"enabled", false}})},
        {"enabled text false",
         Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", "f5"}, {"enabled", "false"}}),
         Json::object({{"ctrl_type", "n64"}, {"buttons", Json::array({"a"})}, {"key", "f5"}, {"name", ""}, {"enabled", true}})},
        {"name cut by code points, extra fields dropped, order fixed",
         Json::object({{"enabled", false}, {"extra", 1}, {"name", "  " + forty}, {"key", "F1"},
                       {"buttons", Json::array({"B", "b", 3})}, {"ctrl_type", "SNES"}}),
         Json::object({{"ctrl_type", "snes"}, {"buttons", Json::array({"b", "b", "3"})}, {"key", "f1"},
                       {"name", "0123456789abcdefghij\xC3\xA4\xC3\xB6\xC3\xBC" "012345678"}, {"enabled", false}})},
        {"name not trimmed after cut",
         Json::object({{"ctrl_type", "nes"}, {"buttons", Json::array({"a"})}, {"key", "x"},
                       {"name", std::string(31, 'n') + "  tail"}}),
         Json::object({{"ctrl_type", "nes"}, {"buttons", Json::array({"a"})}, {"key", "x"},
                       {"name", std::string(31, 'n') + " "}, {"enabled", true}})},
    };
    for (const auto& c : cases) {
        // Each element goes in as a one-element list, since keybindings is normalised as a list. A
        // dropped record leaves the list empty.
        const Json got = _normalize_value("keybindings", Json::array({c.element}));
        const Json want = c.expected.is_null() ? Json::array() : Json::array({c.expected});
        EXPECT_EQ(got.dump(), want.dump()) << c.what;
    }
    // A keybindings value that is not an array becomes an empty list.
    EXPECT_EQ(_normalize_value("keybindings", Json::object({{"a", 1}})), Json::array());
    // Duplicates stay, in input order.
    const Json two = _normalize_value("keybindings", Json::array({good_record, 1, good_record}));
    EXPECT_EQ(two, Json::array({good_record, good_record}));
}

TEST(NormalizeValue, LeavesItsInputAlone) {
    const Json in = Json::object({{"skins\\NES", "a"}});
    const Json copy = in;
    (void)_normalize_value("skin_backgrounds", in, W::windows);
    // Comparing with a copy taken beforehand catches any change made to the input while its
    // Windows key is canonicalised.
    EXPECT_EQ(in, copy);
}

// trim_text strips whitespace beyond ASCII at both ends and keeps the inner spaces. lower_text
// lowers letters beyond ASCII too.
TEST(TrimAndLower, UnicodeAware) {
    EXPECT_EQ(trim_text("\xE2\x80\x83 x y \r\n"), "x y");
    EXPECT_EQ(trim_text(""), "");
    EXPECT_EQ(lower_text("N64 \xC3\x84"), "n64 \xC3\xA4");  // Ä to ä
}

}  // namespace
}  // namespace korvi
