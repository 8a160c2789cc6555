/*
 * Checks the skin value helpers against fixed input tables: name normalisation, number tests and
 * conversions, boolean words, skin-type lists, the named colour table, colour texts and pixel
 * truncation. Each row streams its input into the failure message, so a failing row names itself.
 * A row with no expected value expects the conversion to throw SkinError. Recognisers and
 * converters are checked separately, and several rows show them disagreeing.
 */
#include <gtest/gtest.h>

#include "skins/color_names.h"
#include "skins/values.h"

namespace korvi::skins {
namespace {

TEST(SkinValues, NormName) {
    // Whitespace goes anywhere in the name, not only at the ends; letters are lowercased,
    // non-ASCII ones included, and hyphens stay.
    EXPECT_EQ(_norm_name(" Start Btn"), "startbtn");
    EXPECT_EQ(_norm_name("  L-Trig \t"), "l-trig");
    EXPECT_EQ(_norm_name(""), "");
    EXPECT_EQ(_norm_name("ÄB"), "äb");
}

TEST(SkinValues, IntegerTestAndConversion) {
    struct Case {
        const char* text;
        bool is_int;
        std::optional<std::int64_t> value;  // nothing: the conversion fails
    };
    // "+5" fails the test but converts to 5, while "--5" and the 23-digit text pass the test yet
    // throw; interior spaces vanish, so " 1 2 " gives 12.
    const Case cases[] = {
        {" 1 2 ", true, 12}, {"-5", true, -5},       {"+5", false, 5},        {"5.0", false, std::nullopt},
        {"", false, std::nullopt}, {"--5", true, std::nullopt}, {"99999999999999999999999", true, std::nullopt},
        {"2147483647", true, 2147483647}, {"-2147483649", true, std::nullopt}, {"1_0", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_isint(c.text), c.is_int) << c.text;
        if (c.value)
            EXPECT_EQ(_toint(c.text), *c.value) << c.text;
        else
            EXPECT_THROW(_toint(c.text), SkinError) << c.text;
    }
}

TEST(SkinValues, DecimalTestAndConversion) {
    struct Case {
        const char* text;
        bool is_float;
        std::optional<double> value;
    };
    // A comma serves as decimal point ("0,5" gives 0.5); ".5", "5." and "1e3" fail the test but
    // convert, "+-1" passes it but throws, and "inf" and the overflowing "1e400" throw.
    const Case cases[] = {
        {"0,5", true, 0.5},  {"-1.25", true, -1.25}, {".5", false, 0.5},       {"5.", false, 5.0},
        {"1e3", false, 1000}, {"+-1", true, std::nullopt}, {"1 0", true, 10}, {"inf", false, std::nullopt},
        {"1e400", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_isfloat(c.text), c.is_float) << c.text;
        if (c.value)
            EXPECT_DOUBLE_EQ(_tofloat(c.text), *c.value) << c.text;
        else
            EXPECT_THROW(_tofloat(c.text), SkinError) << c.text;
    }
}

TEST(SkinValues, Booleans) {
    // Case is ignored but a leading space is not, and any other word, the empty text included, is
    // false rather than an error.
    for (const char* t : {"Yes", "ON", "1", "true", "T", "y", "en", "Enable", "ENABLED"}) EXPECT_TRUE(_tobool(t)) << t;
    for (const char* t : {" yes", "no", "2", "", "off"}) EXPECT_FALSE(_tobool(t)) << t;
}

TEST(SkinValues, TypeLists) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V types;
        const char* canonical;
    };
    // Items split at ";" and ",", empty items vanish, spaces and hyphens inside an item drop out,
    // and aliases collapse ("gc,GameCube" gives one "gamecube"). Texts joined by "|" or "/" give
    // no types, yet canonical_skin_type still picks one, as "n64|gc" and "wii/nes" show.
    const Case cases[] = {
        {"NES", {"nes"}, "nes"},
        {"snes; n64", {"snes", "n64"}, "snes"},
        {"gc,GameCube", {"gamecube"}, "gamecube"},
        {"Wii Classic Controller", {"classiccontroller"}, "classiccontroller"},
        {"classic;controller", {"classiccontroller"}, "classiccontroller"},
        {"n64|gc", {}, "n64"},
        {"xbox", {}, ""},
        {"", {}, ""},
        {";;Game-Cube;,wii", {"gamecube", "classiccontroller"}, "gamecube"},
        {"wii/nes", {}, "classiccontroller"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_skin_types(c.text), c.types) << c.text;
        EXPECT_EQ(canonical_skin_type(c.text), c.canonical) << c.text;
    }
    // The token normaliser maps no aliases: "Wii Classic" stays "wiiclassic".
    EXPECT_EQ(_norm_type_token(" Game-Cube "), "gamecube");
    EXPECT_EQ(_norm_type_token("Wii Classic"), "wiiclassic");
}

TEST(SkinValues, ColourTableHasEveryNameAndTheTellingRows) {
    // Besides the total, the rows pin values easily confused: "gray" is 190 while "darkgray" is
    // 169, and "green" equals "lime".
    EXPECT_EQ(color_name_count(), 665u);
    struct Row {
        const char* name;
        Rgba rgba;
    };
    const Row rows[] = {
        {"black", {0, 0, 0, 255}},        {"white", {255, 255, 255, 255}},   {"red", {255, 0, 0, 255}},
        {"green", {0, 255, 0, 255}},      {"lime", {0, 255, 0, 255}},        {"gray", {190, 190, 190, 255}},
        {"grey", {190, 190, 190, 255}},   {"gray50", {127, 127, 127, 255}},  {"darkgray", {169, 169, 169, 255}},
        {"maroon", {176, 48, 96, 255}},   {"purple", {160, 32, 240, 255}},   {"navy", {0, 0, 128, 255}},
        {"teal", {0, 128, 128, 255}},     {"orange", {255, 165, 0, 255}},    {"lightblue", {173, 216, 230, 255}},
        {"antiquewhite4", {139, 131, 120, 255}}, {"grey100", {255, 255, 255, 255}}, {"gray0", {0, 0, 0, 255}},
        {"aqua", {0, 255, 255, 255}},     {"crimson", {220, 20, 60, 255}},   {"fuchsia", {255, 0, 255, 255}},
        {"indigo", {75, 0, 130, 255}},    {"olive", {128, 128, 0, 255}},     {"silver", {192, 192, 192, 255}},
    };
    for (const Row& r : rows) {
        auto c = color_by_name(r.name);
        ASSERT_TRUE(c) << r.name;
        EXPECT_EQ(*c, r.rgba) << r.name;
    }
    EXPECT_FALSE(color_by_name("debianred"));
    // Table lookup is exact; only parse_color_text drops the space in "light blue".
    EXPECT_FALSE(color_by_name("light blue"));
}

TEST(SkinValues, ColourTexts) {
    struct Case {
        const char* text;
        std::optional<Rgba> rgba;
    };
    // Hex needs "#" or lowercase "0x" and exactly 6 or 8 digits; 8 digits carry alpha, 6 give
    // alpha 255.
    const Case cases[] = {
        {"Red", Rgba{255, 0, 0, 255}},         {"r e d", Rgba{255, 0, 0, 255}},
        {"light blue", Rgba{173, 216, 230, 255}}, {"#00ff0080", Rgba{0, 255, 0, 128}},
        {"0x0000FF", Rgba{0, 0, 255, 255}},    {"#A0b0C0", Rgba{160, 176, 192, 255}},
        {"0X0000FF", std::nullopt},            {"00ff00", std::nullopt},
        {"#fff", std::nullopt},                {"(0,0,0)", std::nullopt},
        {"#gg0000", std::nullopt},             {" #ff0000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_color_text(c.text), c.rgba) << c.text;
    // Counter colours also take an "(r,g,b)" tuple, spaces allowed, exactly three parts each
    // 0..255, and still accept colour names.
    EXPECT_EQ(parse_counter_color("(255,255,255)"), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(parse_counter_color("( 1, 2 ,3 )"), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(parse_counter_color("(256,0,0)"), std::nullopt);
    EXPECT_EQ(parse_counter_color("(1,2)"), std::nullopt);
    EXPECT_EQ(parse_counter_color("(1,2,3,4)"), std::nullopt);
    EXPECT_EQ(parse_counter_color("blue"), (Rgba{0, 0, 255, 255}));
}

TEST(SkinValues, PixelTruncation) {
    // Truncation is toward zero; huge magnitudes clamp to plus or minus 2^29.
    EXPECT_EQ(to_px(48.59), 48);
    EXPECT_EQ(to_px(-1.4), -1);
    EXPECT_EQ(to_px(1e300), 1 << 29);
    EXPECT_EQ(to_px(-1e300), -(1 << 29));
}

}  // namespace
}  // namespace korvi::skins
