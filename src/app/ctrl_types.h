#pragma once
// The controller types: one row per type with everything the engine's layers
// know of it (its label, data sizes, stream name, settings key and the names
// skins and old config files use for it). Every other list of types derives
// from this table.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace korvi {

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
};

// In display order.
inline constexpr std::array<CtrlTypeRow, 5> CTRL_TYPE_TABLE{{
    {"nes", "NES", 1, 8, "cNES", "skin_nes", {"nes"}},
    {"snes", "SNES", 2, 16, "cSNES", "skin_snes", {"snes"}},
    {"n64", "N64", 4, 32, "cN64", "skin_n64", {"n64"}},
    {"gamecube", "GameCube", 8, 64, "cGC", "skin_gamecube", {"gamecube"}, "gc"},
    {"classiccontroller", "Wii CC", 8, 0, "cWCC", "skin_classiccontroller",
     {"classiccontroller", "wii", "wiiclassic", "wiiclassiccontroller", "wiicontroller"}},
}};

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
