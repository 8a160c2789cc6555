#pragma once
// The dialog host: the window's one dialog slot, the openers of every dialog
// kind (built in src/ui), the answers of the intake for the open dialog, the
// open dialog's drawing over what it dims, and its share of the input: a
// press, a wheel turn or a key reaches it before anything else. Render thread only.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shared_state.h"
#include "ui/kit/host.h"
#include "ui/kit/modal.h"
#include "window/screen.h"
#include "window/window_keybinds.h"

namespace korvi::window {

class DialogHost {
public:
    // host: what the dialogs see of the window; screen: where they draw and
    // how a window point maps into the GUI layer.
    DialogHost(ui::Host& host, const Screen& screen, WindowKeybinds& keybinds);

    ui::Dialogs& slot() { return _dialogs; }
    const ui::Dialogs& slot() const { return _dialogs; }
    bool is_open() const { return _dialogs.is_open(); }
    // A dialog of this kind is open.
    bool _modal_is(ui::ModalKind kind) const {
        const std::shared_ptr<ui::Modal> m = _dialogs.modal();
        return m && m->type() == kind;
    }
    void close() { _dialogs.close(); }
    // Routes the dialogs' widget actions to their kinds (start-up).
    void install_action_handler();

    // ---- Openers ----
    void _open_keybinds_modal(const std::string& ctrl_type = {}, std::int64_t sel_idx = -1);
    void _open_keybind_edit_modal(const std::string& ctrl_type, std::int64_t edit_idx);
    void _open_menu_combo_modal();
    void _open_keybinds_unavailable_modal();
    void _open_first_run_skins_modal();
    void _open_startup_help_modal();
    void _open_skin_modal(const std::string& ctrl_type = {});
    void _open_skin_dirs_modal();
    void _open_update_modal(const UpdateInfo& info);
    void _open_fw_update_modal(const FwUpdateInfo& info);
    void _open_fw_check_modal();
    void _open_setting_modal(const std::string& kind);
    void _open_about_modal();
    void _open_quick_start_guide();
    // The port-error dialog, for a refused access only.
    void _open_port_error_modal(const std::string& port, const std::string& error);
    HintLines _port_permission_hint(const std::string& port);

    // What decides whether a dialog is opened.
    bool _needs_first_run_skins_wizard();
    bool _is_skipped_app_update(const UpdateInfo& info);
    bool _is_skipped_fw_update(const FwUpdateInfo& info);

    // A binding-name answer and a manual firmware-check answer, for the open
    // dialog of their kind (the intake has checked the kind). A check answered
    // while no device streams is told as such.
    void _apply_keybind_name_result(const KeybindNameResult& result);
    void _apply_fw_check_result(const FwCheckResult& result, bool connected);

    // The widget action dispatcher the dialog slot calls.
    bool _handle_modal_widget_action(ui::Dialogs& dialogs, const std::shared_ptr<ui::DialogRecord>& m,
                                     const std::optional<ui::WidgetAction>& action);

    // ---- Drawing and input ----
    // The open dialog, through the dialog slot, over what draw_under draws.
    void _draw_modal(bool under_unchanged = false, const std::function<void()>& draw_under = {});
    // Each answers whether the dialog took the press, wheel turn or key.
    bool _dialog_click(const SDL_MouseButtonEvent& event);
    bool _dialog_scroll(const SDL_MouseWheelEvent& event);
    bool _dialog_key(const SDL_KeyboardEvent& event);
    // The window goes, the dialog was not closed by the user.
    void drop() { _dialogs.drop(); }

private:
    ui::Host& _host;
    const Screen& _screen;
    WindowKeybinds& _keybinds;
    ui::Dialogs _dialogs;  // the dialog slot
};

}  // namespace korvi::window
