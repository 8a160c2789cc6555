#pragma once
// Fixed values the render thread, the menu bar and the dialogs share: geometry
// and colours of the menu bar, window sizes, the OLED mirror's look, the key
// binding editor's button picker, default skins and build switches. Constants
// of the program, never settings. Sizes are GUI-space pixels. A name that would
// start with an underscore and a capital (reserved in C++) goes without the underscore.
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "util/color.h"

namespace korvi::render {

// Menu bar geometry.
inline constexpr int MB_H = 22;
inline constexpr int MB_HOVER_Y = 30;
inline constexpr double MB_SHOW_SEC = 3.0;
inline constexpr int MB_TAB_PAD_X = 12;
inline constexpr int MB_DROP_W = 200;
inline constexpr int MB_ITEM_H = 22;
inline constexpr int MB_SEP_H = 9;
inline constexpr int MB_DROP_PAD_Y = 4;

// Menu bar colours.
inline constexpr Rgba MB_COL_BAR_BG{30, 30, 30, 210};
inline constexpr Rgb MB_COL_TAB_HOVER{60, 60, 60};
inline constexpr Rgb MB_COL_TAB_OPEN{70, 70, 70};
inline constexpr Rgba MB_COL_DROP_BG{40, 40, 40, 230};
inline constexpr Rgb MB_COL_ITEM_HOV{70, 110, 180};
inline constexpr Rgb MB_COL_TEXT{220, 220, 220};
inline constexpr Rgb MB_COL_TEXT_DIS{100, 100, 100};
inline constexpr Rgb MB_COL_SEP{80, 80, 80};

// Window, GUI layer and port widget.
inline constexpr int DEFAULT_WIN_W = 800;
inline constexpr int DEFAULT_WIN_H = 560;
inline constexpr int GUI_MIN_W = 570;
inline constexpr int GUI_MIN_H = 190;
inline constexpr int PORT_W = 175;
inline constexpr int PORT_DROP_W = 200;

// The OLED mirror's two-colour look: lit pixels above row 16 yellow, below blue.
inline constexpr int SSD_YELLOW_ROWS = 16;
inline constexpr Rgb SSD_YELLOW{255, 220, 0};
inline constexpr Rgb SSD_BLUE{50, 200, 255};

// Build switches.
inline constexpr bool SHOW_RATE_COUNTERS = false;
inline constexpr bool ENABLE_BAUD_NEGOTIATION = false;

// Height of a dialog's title bar in design space.
inline constexpr int TITLE_H = 34;

// Controller type -> (default skin name, default background name), in the
// order the defaults are filled in.
struct DefaultSkin {
    std::string_view ctrl_type;
    std::string_view skin_name;
    std::string_view background_name;
};
inline constexpr std::array<DefaultSkin, 5> CTRL_DEFAULT_SKINS{{
    {"nes", "ZQ Vireo NES", "Background"},
    {"snes", "ZQ Vireo SNES", "Background"},
    {"n64", "ZQ Vireo N64", "Background"},
    {"gamecube", "Vireo Style with D-Pad", "Basic"},
    {"classiccontroller", "Wii Classic Controller", "Black Background"},
}};

// Button picker of the key-binding editor.
// Controller type -> folder below images/buttons/ with its button art.
inline const std::map<std::string_view, std::string_view>& KB_IMG_DIRS() {
    static const std::map<std::string_view, std::string_view> m{
        {"nes", "NES"}, {"snes", "SNES"}, {"n64", "N64"}, {"gamecube", "GC"}, {"classiccontroller", "WCC"}};
    return m;
}
// Buttons whose picture is not named after the button.
inline const std::map<std::string_view, std::string_view>& KB_IMG_STEMS() {
    static const std::map<std::string_view, std::string_view> m{
        {"up", "d_up"},    {"down", "d_down"},   {"left", "d_left"},   {"right", "d_right"},
        {"cup", "c_up"},   {"cdown", "c_down"},  {"cleft", "c_left"},  {"cright", "c_right"}};
    return m;
}
// Per type, a button whose own picture is missing borrows another's.
inline const std::map<std::string_view, std::map<std::string_view, std::string_view>>& KB_IMG_ALIASES() {
    static const std::map<std::string_view, std::map<std::string_view, std::string_view>> m{
        {"nes", {{"b", "a"}, {"select", "start"}}},
        {"snes", {{"select", "start"}}},
    };
    return m;
}
// Per type, the centre of each button's toggle in a 100-unit-wide layout.
inline const std::map<std::string_view, std::map<std::string_view, std::pair<double, double>>>& KB_LAYOUTS() {
    static const std::map<std::string_view, std::map<std::string_view, std::pair<double, double>>> m{
        {"nes",
         {{"up", {16, 17}}, {"down", {16, 29}}, {"left", {10, 23}}, {"right", {22, 23}},
          {"select", {42, 23}}, {"start", {58, 23}}, {"b", {76, 23}}, {"a", {90, 23}}}},
        {"snes",
         {{"l", {16, 4}}, {"r", {84, 4}}, {"up", {16, 15}}, {"down", {16, 27}}, {"left", {10, 21}},
          {"right", {22, 21}}, {"select", {42, 24}}, {"start", {56, 24}}, {"y", {72, 21}}, {"x", {82, 13}},
          {"b", {82, 29}}, {"a", {92, 21}}}},
        {"n64",
         {{"a", {74, 31}}, {"b", {68, 23}}, {"z", {50, 5}}, {"start", {50, 20}}, {"cup", {84, 14}},
          {"cdown", {84, 26}}, {"cleft", {78, 20}}, {"cright", {90, 20}}, {"l", {16, 3}}, {"r", {84, 3}},
          {"up", {16, 14}}, {"down", {16, 26}}, {"left", {10, 20}}, {"right", {22, 20}}}},
        {"gamecube",
         {{"a", {82, 25}}, {"b", {71, 31}}, {"x", {93, 23}}, {"y", {80, 14}}, {"z", {65, 4}}, {"start", {50, 21}},
          {"l", {16, 5}}, {"r", {84, 5}}, {"up", {17, 17}}, {"down", {17, 27}}, {"left", {12, 22}},
          {"right", {22, 22}}}},
        {"classiccontroller",
         {{"a", {93.5, 21.5}}, {"b", {84, 28}}, {"x", {84, 15}}, {"y", {74.5, 21.5}}, {"minus", {41, 21}},
          {"plus", {59, 21}}, {"home", {50, 21}}, {"zl", {40, 5}}, {"zr", {60, 5}}, {"l", {16, 5}},
          {"r", {84, 5}}, {"up", {16, 15}}, {"down", {16, 27}}, {"left", {10, 21}}, {"right", {22, 21}}}},
    };
    return m;
}
// Per type, the buttons hit inside a circle rather than their rectangle.
inline const std::map<std::string_view, std::set<std::string_view>>& KB_CIRCLE_BUTTONS() {
    static const std::map<std::string_view, std::set<std::string_view>> m{
        {"nes", {"a", "b"}},
        {"snes", {"a", "b", "x", "y"}},
        {"n64", {"a", "b", "start", "cup", "cdown", "cleft", "cright"}},
        {"gamecube", {"a", "b", "start"}},
        {"classiccontroller", {"a", "b", "x", "y", "minus", "plus", "home"}},
    };
    return m;
}

}  // namespace korvi::render
