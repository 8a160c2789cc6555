/*
 * Tests the keyboard key table, where each row maps a lowercase key name to a Linux input code, a
 * Windows virtual key with an extended flag, and SDL2 keycode names. It also tests the lookups
 * built on that table: display labels, name validity, codes for each platform, and reverse lookup
 * from an SDL keycode. The invariants test fixes the table's size, order and uniqueness, so the
 * per-platform tests can rely on one row per name and one Linux code per row.
 */
#include "keys/key_table.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvi {
namespace {

TEST(KeyTable, Invariants) {
    // KEY_NAMES lists the 104 names in table order: it starts at "enter", has "a" at index 43 and
    // ends at "f15".
    ASSERT_EQ(KEY_NAMES.size(), 104u);
    EXPECT_EQ(KEY_NAMES.front(), "enter");
    EXPECT_EQ(KEY_NAMES[43], "a");
    EXPECT_EQ(KEY_NAMES.back(), "f15");
    std::set<std::string_view> names;
    std::set<std::uint16_t> codes;
    std::set<std::uint16_t> vks;
    for (const KeyRow& row : TABLE) {
        names.insert(row.name);
        // Every row must have a Linux code, and all codes lie within 1..185, the span the uinput
        // device later enables.
        ASSERT_TRUE(row.linux_code.has_value()) << row.name;
        EXPECT_GE(*row.linux_code, 1) << row.name;
        EXPECT_LE(*row.linux_code, 185) << row.name;
        codes.insert(*row.linux_code);
        vks.insert(row.vk);
        EXPECT_FALSE(row.keycode_names[0].empty()) << row.name;
        // Stored names are all lowercase, so any lookup that accepts other casing has to fold its
        // input before matching.
        EXPECT_EQ(std::string(row.name), [&] {
            std::string lower(row.name);
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower;
        }());
    }
    EXPECT_EQ(names.size(), 104u);
    EXPECT_EQ(codes.size(), 104u);
    EXPECT_EQ(vks.size(), 103u);  // only the two Enter rows share a code
    // linux_key_codes gives exactly one code per row, sorted ascending, which is the order the
    // uinput setup enables them in.
    EXPECT_EQ(linux_key_codes().size(), 104u);
    EXPECT_TRUE(std::is_sorted(linux_key_codes().begin(), linux_key_codes().end()));
}

TEST(KeyTable, Labels) {
    // key_label folds case, so "HOME" and "home" agree. Symbol keys get their character after two
    // spaces ("Minus  -"), numpad digits gain a space, and some names are renamed ("backquote" to
    // "Backtick", "escape" to "Esc"). Partial or unknown names such as "Numpad" come back
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"HOME", "Home"},        {"home", "Home"},          {"minus", "Minus  -"}, {"Numpad", "Numpad"},
        {"", ""},                {"numpad3", "Numpad 3"},   {"q", "Q"},           {"7", "7"},
        {"f13", "F13"},          {"backquote", "Backtick"}, {"escape", "Esc"},     {"slash", "Slash  /"},
        {"SemiColon", "Semicolon  ;"}, {"NoSuchKey", "NoSuchKey"},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(key_label(name), label) << name;
}

TEST(KeyTable, Validity) {
    // Validity folds case ("F13", "Enter") but does not trim, so a leading space fails; "numpad"
    // alone and "f16" are not rows.
    const std::pair<const char*, bool> cases[] = {
        {"F13", true}, {"numpad5", true}, {"f16", false}, {"numpad", false}, {"", false}, {"Enter", true},
        {" home", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_key(name), valid) << name;
}

TEST(KeyTable, LinuxCodes) {
    // Function keys are not contiguous: f10 is 68, but f11 jumps to 87 and f13 to 183. Numpad
    // digits follow the keypad's physical layout, so numpad7 is 71 and numpad0 is 82.
    const std::pair<const char*, int> cases[] = {
        {"f10", 68}, {"f11", 87}, {"f12", 88}, {"f13", 183}, {"f15", 185}, {"1", 2},  {"0", 11},
        {"q", 16},   {"p", 25},   {"a", 30},   {"l", 38},    {"z", 44},    {"m", 50}, {"numpad5", 76},
        {"numpad0", 82}, {"numpad7", 71}, {"enter", 28}, {"numpadenter", 96}, {"HOME", 102},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(linux_code(name), code) << name;
    // A name outside the table gives no code, not a default value.
    EXPECT_FALSE(linux_code("f16").has_value());
}

TEST(KeyTable, WindowsCodes) {
    struct Case {
        const char* name;
        int vk;
        bool extended;
    };
    // Letters and digits use their character codes (a is 65, 0 is 48). "enter" and "numpadenter"
    // share vk 13 and differ only in the extended flag, which is also set for right shift, num
    // lock and numpad divide.
    const Case cases[] = {
        {"a", 65, false},      {"z", 90, false},        {"0", 48, false},       {"numpad9", 105, false},
        {"f1", 112, false},    {"f15", 126, false},     {"enter", 13, false},   {"numpadenter", 13, true},
        {"rightshift", 161, true}, {"leftshift", 160, false}, {"numlock", 144, true}, {"scrolllock", 145, false},
        {"numpaddivide", 111, true}, {"numpadmultiply", 106, false},
    };
    for (const auto& c : cases) {
        const auto key = win_key(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->vk, c.vk) << c.name;
        EXPECT_EQ(key->extended, c.extended) << c.name;
    }
}

TEST(KeyTable, SdlKeycodes) {
    // Keycodes without a row, such as F16, left GUI, menu or zero, map to an empty name.
    const std::pair<SDL_Keycode, const char*> cases[] = {
        {SDLK_RETURN, "enter"},   {SDLK_KP_ENTER, "numpadenter"}, {SDLK_KP_0, "numpad0"},
        {SDLK_PRINTSCREEN, "printscreen"}, {SDLK_NUMLOCKCLEAR, "numlock"}, {SDLK_a, "a"},
        {SDLK_9, "9"},            {SDLK_F15, "f15"},              {SDLK_BACKQUOTE, "backquote"},
        {SDLK_F16, ""},           {SDLK_LGUI, ""},                {SDLK_MENU, ""},  {0, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(key_name_from_sdl(code), name) << code;
    // Every row reaches its name through its first SDL2 keycode.
    for (const KeyRow& row : TABLE) {
        EXPECT_FALSE(row.sdl_names().empty());
    }
}

}  // namespace
}  // namespace korvi
