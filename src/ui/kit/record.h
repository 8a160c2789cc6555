#pragma once
// The dialog record: all of an open dialog's state. Each modal kind has its own
// record type deriving from DialogRecord (records.h); the base holds the entries
// every kind shares, which the drawing protocol rewrites every frame.
//
// Records are held by std::shared_ptr: the dialog object owns one reference, and
// whoever calls into a dialog keeps another for the whole call, so a dialog that
// closes or replaces itself never frees its record mid-call.
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/kit/geometry.h"

namespace korvi::ui {

class ModalPanel;

enum class ModalKind {
    port_error,
    skin,
    setting,
    about,
    first_run_skins,
    update_available,
    fw_update_available,
    fw_check,
    menu_combo,
    startup_help,
    skin_dirs,
    keybinds_unavailable,
    keybinds,
    keybind_edit,
};

// The two looks of a dialog's dimming and panel (startup_help draws neither).
enum class ModalLook { first, second, none };

struct ModalKindInfo {
    ModalKind kind;
    std::string_view name;  // the kind's text, as logs and tests name it
    bool outside_dismiss;   // a press outside the dialog closes it
    ModalLook look;
    bool has_click;   // the kind has its own click callback
    bool has_scroll;  // the kind has its own scroll callback
};

const std::array<ModalKindInfo, 14>& modal_kinds();
const ModalKindInfo& modal_kind_info(ModalKind kind);
std::string_view modal_kind_name(ModalKind kind);
std::optional<ModalKind> modal_kind_from_name(std::string_view name);

struct DialogRecord {
    explicit DialogRecord(ModalKind kind) : type(kind) {}
    DialogRecord(const DialogRecord&) = default;
    virtual ~DialogRecord() = default;

    const ModalKind type;
    // Where the panel went in the last frame drawn (GUI space); none before the first.
    std::optional<Rect> rect;
    // Size of the panel surface last drawn.
    std::optional<Size> _design_size;
    // The widget panel of the last frame drawn; answers clicks until the next one.
    std::shared_ptr<ModalPanel> _ui_panel;
};

}  // namespace korvi::ui
