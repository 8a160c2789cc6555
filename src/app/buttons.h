#pragma once
// The controller vocabulary: controller types, their bindable buttons with the
// packet_list position of each, display orders and labels. Constant data, read
// by the key bindings, the binding editors and the skins.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/ctrl_types.h"

namespace korvi {

// The controller types in display order, and their labels (from the one table).
inline constexpr std::array<std::string_view, CTRL_TYPE_TABLE.size()> CTRL_TYPES =
    ctrl_type_column<std::string_view>([](const CtrlTypeRow& r) { return r.type; });

struct CtrlLabel {
    std::string_view ctrl_type;
    std::string_view label;
};
inline constexpr std::array<CtrlLabel, CTRL_TYPE_TABLE.size()> CTRL_LABELS =
    ctrl_type_column<CtrlLabel>([](const CtrlTypeRow& r) { return CtrlLabel{r.type, r.label}; });

// One bindable button: its name and its entry in the type's packet_list
// (position p is bit 7 - p % 8 of controller byte p / 8).
struct ButtonBit {
    std::string_view name;
    int position;
};

inline constexpr std::array<ButtonBit, 8> NES_BUTTON_BITS = {{
    {"a", 0}, {"b", 1}, {"select", 2}, {"start", 3}, {"up", 4}, {"down", 5}, {"left", 6}, {"right", 7},
}};
inline constexpr std::array<ButtonBit, 12> SNES_BUTTON_BITS = {{
    {"b", 0}, {"y", 1}, {"select", 2}, {"start", 3}, {"up", 4}, {"down", 5},
    {"left", 6}, {"right", 7}, {"a", 8}, {"x", 9}, {"l", 10}, {"r", 11},
}};
inline constexpr std::array<ButtonBit, 14> N64_BUTTON_BITS = {{
    {"a", 0}, {"b", 1}, {"z", 2}, {"start", 3}, {"up", 4}, {"down", 5}, {"left", 6},
    {"right", 7}, {"l", 10}, {"r", 11}, {"cup", 12}, {"cdown", 13}, {"cleft", 14}, {"cright", 15},
}};
// On this type right (14) sits before left (15).
inline constexpr std::array<ButtonBit, 12> GAMECUBE_BUTTON_BITS = {{
    {"start", 3}, {"y", 4}, {"x", 5}, {"b", 6}, {"a", 7}, {"l", 9},
    {"r", 10}, {"z", 11}, {"up", 12}, {"down", 13}, {"right", 14}, {"left", 15},
}};
inline constexpr std::array<ButtonBit, 15> CLASSICCONTROLLER_BUTTON_BITS = {{
    {"right", 48}, {"down", 49}, {"l", 50}, {"minus", 51}, {"home", 52}, {"plus", 53}, {"r", 54}, {"zl", 56},
    {"b", 57}, {"y", 58}, {"a", 59}, {"x", 60}, {"zr", 61}, {"left", 62}, {"up", 63},
}};

struct CtrlButtonBits {
    std::string_view ctrl_type;
    std::span<const ButtonBit> bits;  // ascending position
};
inline constexpr std::array<CtrlButtonBits, 5> BUTTON_BITS = {{
    {"nes", NES_BUTTON_BITS},
    {"snes", SNES_BUTTON_BITS},
    {"n64", N64_BUTTON_BITS},
    {"gamecube", GAMECUBE_BUTTON_BITS},
    {"classiccontroller", CLASSICCONTROLLER_BUTTON_BITS},
}};

inline constexpr std::array<std::string_view, 8> NES_BUTTON_ORDER = {"up", "down", "left", "right",
                                                                     "a",  "b",    "select", "start"};
inline constexpr std::array<std::string_view, 12> SNES_BUTTON_ORDER = {
    "up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "select", "start"};
inline constexpr std::array<std::string_view, 14> N64_BUTTON_ORDER = {
    "up", "down", "left", "right", "a", "b", "z", "l", "r", "cup", "cdown", "cleft", "cright", "start"};
inline constexpr std::array<std::string_view, 12> GAMECUBE_BUTTON_ORDER = {
    "up", "down", "left", "right", "a", "b", "x", "y", "z", "l", "r", "start"};
inline constexpr std::array<std::string_view, 15> CLASSICCONTROLLER_BUTTON_ORDER = {
    "up", "down", "left", "right", "a", "b", "x", "y", "l", "r", "zl", "zr", "minus", "home", "plus"};

struct CtrlButtonOrder {
    std::string_view ctrl_type;
    std::span<const std::string_view> buttons;
};
inline constexpr std::array<CtrlButtonOrder, 5> BUTTON_ORDER = {{
    {"nes", NES_BUTTON_ORDER},
    {"snes", SNES_BUTTON_ORDER},
    {"n64", N64_BUTTON_ORDER},
    {"gamecube", GAMECUBE_BUTTON_ORDER},
    {"classiccontroller", CLASSICCONTROLLER_BUTTON_ORDER},
}};

struct ButtonLabel {
    std::string_view name;
    std::string_view label;
};
// One label per button name, the same on every controller type.
inline constexpr std::array<ButtonLabel, 22> BUTTON_LABELS = {{
    {"up", "D-Up"},     {"down", "D-Down"},     {"left", "D-Left"},   {"right", "D-Right"}, {"a", "A"},
    {"b", "B"},         {"x", "X"},             {"y", "Y"},           {"z", "Z"},           {"l", "L"},
    {"r", "R"},         {"zl", "ZL"},           {"zr", "ZR"},         {"start", "Start"},   {"select", "Select"},
    {"cup", "C-Up"},    {"cdown", "C-Down"},    {"cleft", "C-Left"},  {"cright", "C-Right"}, {"home", "Home"},
    {"plus", "Plus"},   {"minus", "Minus"},
}};

// The buttons of a controller type (exact, case-sensitive match), or nothing
// when the type is not one of CTRL_TYPES.
std::optional<std::span<const ButtonBit>> button_bits(std::string_view ctrl_type);
// The packet_list position of a button of a type, or nothing.
std::optional<int> button_position(std::string_view ctrl_type, std::string_view name);
// Display order of a type's buttons; empty for an unknown type.
std::span<const std::string_view> button_order(std::string_view ctrl_type);

// The label of a button name (looked up lower-cased), else the name as given.
// ctrl_type is accepted for symmetry with the callers and not consulted.
std::string button_label(std::string_view ctrl_type, std::string_view name);
// The label of a controller type (exact match), else the text as given.
std::string ctrl_label(std::string_view ctrl_type);

}  // namespace korvi
