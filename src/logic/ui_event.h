#pragma once
// Records that cross between threads for the logic thread:
//  - UiEvent: render thread, dialog loop and workers -> logic thread (ui_event_queue);
//  - UiMainOp: logic thread -> main-thread dialog loop (ui_main_queue).
// Each is a kind plus a variant payload. Readers use std::get_if and treat a
// payload of an unexpected shape like a malformed event: dropped, never assumed.
// Header only, so the app, render and ui folders can post without linking us.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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
// `pak_dialog_result`: path empty when cancelled. `refusal`: the status text
// when the chosen file was refused before any question (path empty then).
struct UiPakDialogResult {
    std::string cmd_prefix;
    std::string mode;
    std::string path;
    std::string refusal{};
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
    std::uint64_t token = 0;  // the request's, handed back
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

// `keybind_name_dialog` from the binding editor: the name shown first, and a
// token the answer carries back so it reaches only the editor that asked.
struct UiKeybindNameRequest {
    std::string initial;
    std::uint64_t token = 0;
    bool operator==(const UiKeybindNameRequest&) const = default;
};

// `raise_dialog`: a click on a control whose own native dialog is still open.
// It is handled as that control's refused request would be, without posting
// the request again.
struct UiRaiseDialog {
    enum class Refusal { silent, said };  // said: the "already open" toast as well
    Refusal refusal = Refusal::silent;
    bool operator==(const UiRaiseDialog&) const = default;
};

using UiPayload = std::variant<std::monostate, UiCmd, UiPort, UiPakDialog, UiPakDialogResult, UiPath, UiIndex,
                               UiSkinBgColorRequest, UiSkinBgColorResult, UiText, UiKeybindNameResult,
                               UiSkinDirDialogResult, UiFwUpdateDownload, UiSettingsChanged, UiMenuComboSave,
                               UiKeybindNameRequest, UiRaiseDialog>;

// The kinds, once: the enumerators and their names (the names show in debug
// output). A kind without fields carries std::monostate.
#define KORVI_UI_EVENT_KINDS(X)                                                                                \
    X(cmd) X(reset_counters) X(open_port) X(close_port) X(pak_dialog) X(pak_dialog_result) X(fw_dialog)        \
    X(fw_dialog_result) X(skin_dirs_add) X(skin_dirs_edit) X(skin_dirs_remove) X(skin_dirs_refresh)             \
    X(pick_skin_bg_color) X(skin_bg_color_result) X(reset_skin_bg_color) X(keybind_name_dialog)                 \
    X(keybind_name_result) X(skin_dir_dialog_result) X(fw_update_download) X(fw_update_flash) X(exit_app)       \
    X(check_app_update) X(fw_manual_check) X(settings_changed) X(menu_combo_save) X(raise_dialog)

#define KORVI_UI_MAIN_OP_KINDS(X) \
    X(pick_fw) X(pick_pak) X(edit_keybind_name) X(edit_skin_dir) X(pick_skin_bg_color) X(show_about)

#define KORVI_KIND_ENUMERATOR(name) name,
#define KORVI_KIND_NAME(name) std::string_view{#name},

enum class UiEventKind { KORVI_UI_EVENT_KINDS(KORVI_KIND_ENUMERATOR) };
enum class UiMainOpKind { KORVI_UI_MAIN_OP_KINDS(KORVI_KIND_ENUMERATOR) };

inline constexpr std::array UI_EVENT_KIND_NAMES{KORVI_UI_EVENT_KINDS(KORVI_KIND_NAME)};
inline constexpr std::array UI_MAIN_OP_KIND_NAMES{KORVI_UI_MAIN_OP_KINDS(KORVI_KIND_NAME)};

#undef KORVI_KIND_ENUMERATOR
#undef KORVI_KIND_NAME

// "?" only for a value cast from outside the enumeration.
constexpr std::string_view kind_name(UiEventKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < UI_EVENT_KIND_NAMES.size() ? UI_EVENT_KIND_NAMES[i] : std::string_view{"?"};
}
constexpr std::string_view kind_name(UiMainOpKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < UI_MAIN_OP_KIND_NAMES.size() ? UI_MAIN_OP_KIND_NAMES[i] : std::string_view{"?"};
}
inline std::ostream& operator<<(std::ostream& out, UiEventKind kind) { return out << kind_name(kind); }
inline std::ostream& operator<<(std::ostream& out, UiMainOpKind kind) { return out << kind_name(kind); }

struct UiEvent {
    UiEventKind kind;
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
    std::uint64_t token = 0;  // handed back with the answer
    bool operator==(const EditKeybindNameOp&) const = default;
};
struct PickSkinBgColorOp {  // `pick_skin_bg_color`
    std::string combo_key;
    Rgb initial{0, 0, 0};
    std::optional<Rgb> default_color;
    bool operator==(const PickSkinBgColorOp&) const = default;
};

using UiMainPayload = std::variant<std::monostate, PickPakOp, EditSkinDirOp, EditKeybindNameOp, PickSkinBgColorOp>;

struct UiMainOp {
    UiMainOpKind op;
    UiMainPayload payload;
    bool operator==(const UiMainOp&) const = default;
};

}  // namespace korvi
