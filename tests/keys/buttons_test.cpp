/*
 * Checks the controller button tables and the helpers built on them: bit positions per controller
 * type, display labels, the button order used for text, and the text that describe() builds from a
 * binding given as JSON or as an ActiveBinding. CTRL_TYPES, BUTTON_BITS, BUTTON_ORDER and
 * CTRL_LABELS are indexed in parallel by controller type. The first test therefore holds their
 * rows in step. The later tests pin single lookups, including misses that give nullopt or hand the
 * input back unchanged.
 */
#include "keys/buttons.h"

#include <gtest/gtest.h>

#include <set>

namespace korvi {
namespace {

using Json = nlohmann::ordered_json;

TEST(Buttons, TablesAgree) {
    ASSERT_EQ(CTRL_TYPES.size(), 5u);
    // Largest packet length for each type, in CTRL_TYPES order; every bit position must index
    // inside it, so for example an nes position must stay below 8.
    const std::size_t packet_sizes[] = {8, 16, 32, 64, 64};
    for (std::size_t t = 0; t < CTRL_TYPES.size(); ++t) {
        const auto type = CTRL_TYPES[t];
        EXPECT_EQ(BUTTON_BITS[t].ctrl_type, type);
        EXPECT_EQ(BUTTON_ORDER[t].ctrl_type, type);
        EXPECT_EQ(CTRL_LABELS[t].ctrl_type, type);
        const auto bits = button_bits(type);
        ASSERT_TRUE(bits.has_value());
        std::set<int> positions;
        std::set<std::string_view> names;
        int last = -1;
        for (const ButtonBit& b : *bits) {
            // Positions must strictly increase within a type, which also rules out duplicates
            // before the set size is compared.
            EXPECT_GT(b.position, last) << type << " " << b.name;
            last = b.position;
            EXPECT_LT(static_cast<std::size_t>(b.position), packet_sizes[t]);
            positions.insert(b.position);
            names.insert(b.name);
            // button_label returns its input when it has no label, so a result equal to the raw
            // name means the label entry is missing.
            EXPECT_NE(button_label(type, b.name), b.name) << "no label for " << b.name;
        }
        EXPECT_EQ(positions.size(), bits->size());
        const auto order = button_order(type);
        // BUTTON_ORDER must name exactly the buttons in BUTTON_BITS when compared as sets; the
        // size check on the next line then catches a name repeated in the order list.
        EXPECT_EQ(std::set<std::string_view>(order.begin(), order.end()), names) << type;
        EXPECT_EQ(order.size(), names.size());
    }
}

TEST(Buttons, Positions) {
    struct Case {
        const char* type;
        const char* name;
        std::optional<int> position;
    };
    // The type lookup is case sensitive, so "N64" misses; an unknown button on a known type
    // ("nes", "z") and an unknown type ("psx") also give nullopt.
    const Case cases[] = {
        {"nes", "right", 7},          {"snes", "r", 11},       {"n64", "l", 10},    {"n64", "cright", 15},
        {"gamecube", "right", 14},    {"gamecube", "left", 15}, {"gamecube", "start", 3},
        {"classiccontroller", "right", 48}, {"classiccontroller", "r", 54}, {"classiccontroller", "zl", 56},
        {"classiccontroller", "up", 63}, {"nes", "z", std::nullopt}, {"N64", "l", std::nullopt},
        {"psx", "a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(button_position(c.type, c.name), c.position) << c.type << " " << c.name;
}

TEST(Buttons, Labels) {
    EXPECT_EQ(button_label("n64", "cup"), "C-Up");
    // Button names match regardless of case, unlike controller types (see ctrl_label("Gamecube")
    // below).
    EXPECT_EQ(button_label("n64", "CUP"), "C-Up");
    EXPECT_EQ(button_label("nes", "z"), "Z");
    // An empty or unknown button name comes back unchanged.
    EXPECT_EQ(button_label("n64", ""), "");
    EXPECT_EQ(button_label("n64", "Turbo"), "Turbo");
    EXPECT_EQ(ctrl_label("classiccontroller"), "Wii CC");
    EXPECT_EQ(ctrl_label("gamecube"), "GameCube");
    // The type match is exact, so a type in other casing is echoed as given instead of labelled.
    EXPECT_EQ(ctrl_label("Gamecube"), "Gamecube");
    EXPECT_EQ(ctrl_label(""), "");
}

TEST(Buttons, Describe) {
    // Buttons are labelled and joined by " + " in the order they are listed, then two spaces, an
    // arrow, two spaces and the key label. A missing or empty part shows "(none)", and unknown
    // names such as "turbo" or "Hyper" stay raw. An enabled flag of false leaves the text as it is
    // otherwise; "Minus  -" is simply that key's own label.
    const std::pair<Json, const char*> cases[] = {
        {{{"ctrl_type", "n64"}, {"buttons", {"l", "r"}}, {"key", "home"}}, "L + R  \u2192  Home"},
        {{{"ctrl_type", "n64"}, {"buttons", {"r", "l"}}, {"key", "home"}}, "R + L  \u2192  Home"},
        {{{"ctrl_type", "n64"}}, "(none)  \u2192  (none)"},
        {Json::object(), "(none)  \u2192  (none)"},
        {{{"ctrl_type", "n64"}, {"buttons", {"turbo"}}, {"key", "Hyper"}}, "turbo  \u2192  Hyper"},
        {{{"ctrl_type", "n64"}, {"buttons", {""}}, {"key", "f1"}}, "(none)  \u2192  F1"},
        {{{"ctrl_type", "snes"}, {"buttons", {"select", "START"}}, {"key", "minus"}, {"enabled", false}},
         "Select + Start  \u2192  Minus  -"},
    };
    for (const auto& [binding, text] : cases) EXPECT_EQ(describe(binding), text) << binding.dump();
    // ActiveBinding holds type, buttons, key and name; the name "x" does not appear in the text,
    // and a default-constructed binding reads as none on both sides.
    EXPECT_EQ(describe(ActiveBinding{"n64", {"l", "r"}, "home", "x"}), "L + R  \u2192  Home");
    EXPECT_EQ(describe(ActiveBinding{}), "(none)  \u2192  (none)");
}

}  // namespace
}  // namespace korvi
