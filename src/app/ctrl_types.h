#pragma once
// The controller types: one row per type with everything the program's layers
// know of it (its labels, data sizes, stream name, settings key, the names
// skins and old config files use for it, its resting data and its menu-combo
// tab). Every list of types derives from this table: a new type is one new
// row here, never a new list elsewhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvi {

// The buttons a menu combo can hold, in the names the device uses for them.
inline constexpr std::array<std::string_view, 14> N64_COMBO_BUTTONS = {
    "A", "B", "Z", "Start", "D-up", "D-down", "D-left", "D-right", "C-up", "C-down", "C-left", "C-right", "L", "R"};
inline constexpr std::array<std::string_view, 12> GAMECUBE_COMBO_BUTTONS = {
    "A", "B", "X", "Y", "Z", "Start", "D-up", "D-down", "D-left", "D-right", "L", "R"};
inline constexpr std::array<std::string_view, 15> CLASSICCONTROLLER_COMBO_BUTTONS = {
    "A", "B", "X", "Y", "Zl", "Zr", "Home", "Minus", "Plus", "D-up", "D-down", "D-left", "D-right", "L", "R"};

struct CtrlTypeRow {
    std::string_view type;           // the canonical name, used everywhere
    std::string_view label;          // shown to the user
    int binary_bytes;                // bytes of its compact binary controller data
    std::size_t legacy_frame_len;    // length of its legacy frame; 0: it has none
    std::string_view stream_prefix;  // name of its controller data in a GetData reply
    std::string_view skin_key;       // the settings key of its chosen skin
    // Names that mean this type, as normalised tokens (lower-case letters and
    // digits only): the canonical name first.
    std::array<std::string_view, 5> aliases;
    // A short name that skins' type texts also use; old config files never did.
    std::string_view skin_short_name = {};
    // The label of its tab in the skin dialog.
    std::string_view skin_tab_label = label;
    // The compact data that puts its skin at rest (nothing pressed, sticks
    // centred): the first binary_bytes bytes.
    std::array<std::uint8_t, 8> neutral_report = {};
    // Its menu combo: the device's tag for it (empty: it has none), its tab's
    // label and place among the tabs, and the buttons a combo may hold.
    std::string_view combo_tag = {};
    std::string_view combo_label = {};
    int combo_tab = -1;
    std::span<const std::string_view> combo_buttons = {};
};

// In display order.
inline constexpr std::array<CtrlTypeRow, 5> CTRL_TYPE_TABLE{{
    {.type = "nes",
     .label = "NES",
     .binary_bytes = 1,
     .legacy_frame_len = 8,
     .stream_prefix = "cNES",
     .skin_key = "skin_nes",
     .aliases = {"nes"},
     .neutral_report = {0x00}},
    {.type = "snes",
     .label = "SNES",
     .binary_bytes = 2,
     .legacy_frame_len = 16,
     .stream_prefix = "cSNES",
     .skin_key = "skin_snes",
     .aliases = {"snes"},
     .neutral_report = {0x00, 0x00}},
    {.type = "n64",
     .label = "N64",
     .binary_bytes = 4,
     .legacy_frame_len = 32,
     .stream_prefix = "cN64",
     .skin_key = "skin_n64",
     .aliases = {"n64"},
     .neutral_report = {0x00, 0x00, 0x00, 0x00},
     .combo_tag = "N64",
     .combo_label = "N64",
     .combo_tab = 1,
     .combo_buttons = N64_COMBO_BUTTONS},
    {.type = "gamecube",
     .label = "GameCube",
     .binary_bytes = 8,
     .legacy_frame_len = 64,
     .stream_prefix = "cGC",
     .skin_key = "skin_gamecube",
     .aliases = {"gamecube"},
     .skin_short_name = "gc",
     .neutral_report = {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00},
     .combo_tag = "GC",
     .combo_label = "GameCube",
     .combo_tab = 0,
     .combo_buttons = GAMECUBE_COMBO_BUTTONS},
    {.type = "classiccontroller",
     .label = "Wii CC",
     .binary_bytes = 8,
     .legacy_frame_len = 0,
     .stream_prefix = "cWCC",
     .skin_key = "skin_classiccontroller",
     .aliases = {"classiccontroller", "wii", "wiiclassic", "wiiclassiccontroller", "wiicontroller"},
     .skin_tab_label = "Wii Classic",
     .neutral_report = {0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00},
     .combo_tag = "WCC",
     .combo_label = "Wii",
     .combo_tab = 2,
     .combo_buttons = CLASSICCONTROLLER_COMBO_BUTTONS},
}};

// The rows that have a menu combo, in the order of its tabs.
inline constexpr std::size_t COMBO_TAB_COUNT = [] {
    std::size_t n = 0;
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) n += row.combo_tab >= 0 ? 1 : 0;
    return n;
}();
inline constexpr std::array<const CtrlTypeRow*, COMBO_TAB_COUNT> combo_tab_rows() {
    std::array<const CtrlTypeRow*, COMBO_TAB_COUNT> out{};
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE)
        if (row.combo_tab >= 0) out[static_cast<std::size_t>(row.combo_tab)] = &row;
    return out;
}

inline constexpr const CtrlTypeRow* find_ctrl_type(std::string_view type) {
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE)
        if (row.type == type) return &row;
    return nullptr;
}

// The type a normalised token names, or nothing; the short names count only
// when `with_short_names`.
inline constexpr const CtrlTypeRow* ctrl_type_by_alias(std::string_view token, bool with_short_names) {
    if (token.empty()) return nullptr;
    for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) {
        for (std::string_view alias : row.aliases)
            if (alias == token) return &row;
        if (with_short_names && row.skin_short_name == token) return &row;
    }
    return nullptr;
}

template <class T, class F>
constexpr std::array<T, CTRL_TYPE_TABLE.size()> ctrl_type_column(F field) {
    std::array<T, CTRL_TYPE_TABLE.size()> out{};
    for (std::size_t i = 0; i < CTRL_TYPE_TABLE.size(); ++i) out[i] = field(CTRL_TYPE_TABLE[i]);
    return out;
}

}  // namespace korvi
