/*
 * Describes each dialog kind in one static table holding its name, its ModalLook and further
 * flags. Lookup by kind indexes the table by the enumerator's value, while lookup by name searches
 * it in order.
 */
#include "ui/kit/record.h"

namespace korvi::ui {

const std::array<ModalKindInfo, 14>& modal_kinds() {
    using K = ModalKind;
    using L = ModalLook;
    // The table is built once on first call. Each entry must sit at the position of its kind's
    // enumerator value, because modal_kind_info indexes by that value.
    static const std::array<ModalKindInfo, 14> table{{
        {K::port_error, "port_error", true, L::first, false, false},
        {K::skin, "skin", true, L::second, true, true},
        {K::setting, "setting", true, L::second, false, false},
        {K::about, "about", true, L::second, false, false},
        {K::first_run_skins, "first_run_skins", false, L::first, false, false},
        {K::update_available, "update_available", false, L::first, false, true},
        {K::fw_update_available, "fw_update_available", false, L::first, false, true},
        {K::fw_check, "fw_check", true, L::first, false, false},
        {K::menu_combo, "menu_combo", true, L::first, false, false},
        {K::startup_help, "startup_help", false, L::none, true, false},
        {K::skin_dirs, "skin_dirs", false, L::second, true, true},
        {K::keybinds_unavailable, "keybinds_unavailable", true, L::first, false, false},
        {K::keybinds, "keybinds", false, L::second, true, true},
        {K::keybind_edit, "keybind_edit", false, L::first, false, false},
    }};
    return table;
}

const ModalKindInfo& modal_kind_info(ModalKind kind) {
    // The enumerator's value is used directly as the table index.
    return modal_kinds()[static_cast<std::size_t>(kind)];
}

std::string_view modal_kind_name(ModalKind kind) {
    return modal_kind_info(kind).name;
}

std::optional<ModalKind> modal_kind_from_name(std::string_view name) {
    // A linear search over the 14 entries; every name in the table is distinct, so at most one
    // matches, and an unknown name gives none.
    for (const auto& info : modal_kinds())
        if (info.name == name) return info.kind;
    return std::nullopt;
}

}  // namespace korvi::ui
