#pragma once
// Records that cross between threads for the logic thread:
//  - UiEvent: render thread, dialog loop and workers -> logic thread (ui_event_queue);
//  - UiMainOp: logic thread -> main-thread dialog loop (ui_main_queue).
// Each is a kind plus a variant payload. Readers use std::get_if and treat a
// payload of an unexpected shape like a malformed event: dropped, never assumed.
// Header only, so the app, render and ui folders can post without linking us.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "util/color.h"

namespace korvi {

using Bytes = std::vector<std::uint8_t>;

// `cmd`: a device command by name, with its parameter bytes.
struct UiCmd {
    Bytes name;
    Bytes params;
    bool operator==(const UiCmd&) const = default;
};
// `open_port`.
struct UiPort {
    std::string port;
    bool operator==(const UiPort&) const = default;
};
// `pak_dialog`: "ReadN64Pak" ... and "read" / "write".
struct UiPakDialog {
    std::string cmd_prefix;
    std::string mode;
    bool operator==(const UiPakDialog&) const = default;
};
// `pak_dialog_result`: path empty when cancelled.
struct UiPakDialogResult {
    std::string cmd_prefix;
    std::string mode;
    std::string path;
    bool operator==(const UiPakDialogResult&) const = default;
};
// `fw_dialog_result` (path empty when cancelled) and `fw_update_flash`.
struct UiPath {
    std::string path;
    bool operator==(const UiPath&) const = default;
};
// `skin_dirs_edit`, `skin_dirs_remove`.
struct UiIndex {
    std::int64_t index = -1;
    bool operator==(const UiIndex&) const = default;
};
// `pick_skin_bg_color`.
struct UiSkinBgColorRequest {
    std::string combo_key;
    Rgb initial{0, 0, 0};
    std::optional<Rgb> default_color;
    bool operator==(const UiSkinBgColorRequest&) const = default;
};
// `skin_bg_color_result`: color empty when cancelled.
struct UiSkinBgColorResult {
    std::string combo_key;
    std::optional<Rgb> color;
    std::optional<Rgb> default_color;
    bool operator==(const UiSkinBgColorResult&) const = default;
};
// `reset_skin_bg_color` (combo_key) and `keybind_name_dialog` (initial name).
struct UiText {
    std::string text;
    bool operator==(const UiText&) const = default;
};
// `keybind_name_result`.
struct UiKeybindNameResult {
    bool accepted = false;
    std::string name;
    bool operator==(const UiKeybindNameResult&) const = default;
};
// `skin_dir_dialog_result`.
struct UiSkinDirDialogResult {
    std::string mode;
    std::int64_t index = -1;
    std::string path;
    bool operator==(const UiSkinDirDialogResult&) const = default;
};
// `fw_update_download`.
struct UiFwUpdateDownload {
    std::string url;
    std::string device;
    bool operator==(const UiFwUpdateDownload&) const = default;
};
// `settings_changed`: the key and the value already stored.
struct UiSettingsChanged {
    std::string key;
    nlohmann::ordered_json value;
    bool operator==(const UiSettingsChanged&) const = default;
};
// `menu_combo_save`.
struct UiMenuComboSave {
    MenuCombo combo;
    bool operator==(const UiMenuComboSave&) const = default;
};

using UiPayload = std::variant<std::monostate, UiCmd, UiPort, UiPakDialog, UiPakDialogResult, UiPath, UiIndex,
                               UiSkinBgColorRequest, UiSkinBgColorResult, UiText, UiKeybindNameResult,
                               UiSkinDirDialogResult, UiFwUpdateDownload, UiSettingsChanged, UiMenuComboSave>;

// kind: "cmd", "open_port", "close_port", "exit_app", "fw_dialog_result" ...
// Kinds without fields carry std::monostate.
struct UiEvent {
    std::string kind;
    UiPayload payload;
    bool operator==(const UiEvent&) const = default;
};

// Payloads of the main-thread operations.
struct PickPakOp {  // `pick_pak`
    std::string cmd_prefix;
    std::string mode;
    bool operator==(const PickPakOp&) const = default;
};
struct EditSkinDirOp {  // `edit_skin_dir`
    std::string mode;
    std::int64_t idx = -1;
    std::string initial;
    bool operator==(const EditSkinDirOp&) const = default;
};
struct EditKeybindNameOp {  // `edit_keybind_name`
    std::string initial;
    bool operator==(const EditKeybindNameOp&) const = default;
};
struct PickSkinBgColorOp {  // `pick_skin_bg_color`
    std::string combo_key;
    Rgb initial{0, 0, 0};
    std::optional<Rgb> default_color;
    bool operator==(const PickSkinBgColorOp&) const = default;
};

using UiMainPayload = std::variant<std::monostate, PickPakOp, EditSkinDirOp, EditKeybindNameOp, PickSkinBgColorOp>;

// op: "pick_fw", "pick_pak", "edit_keybind_name", "edit_skin_dir", "pick_skin_bg_color", "show_about".
struct UiMainOp {
    std::string op;
    UiMainPayload payload;
    bool operator==(const UiMainOp&) const = default;
};

}  // namespace korvi
