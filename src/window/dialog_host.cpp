// The dialog host: openers and answers of the dialogs built in src/ui, the open
// dialog's drawing with its kept backdrop, and its share of the input.
#include "window/dialog_host.h"

#include "render/constants.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/actions.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace korvi::window {

DialogHost::DialogHost(ui::Host& host, const Screen& screen, WindowKeybinds& keybinds)
    : _host(host), _screen(screen), _keybinds(keybinds), _dialogs(host) {}

void DialogHost::install_action_handler() {
    _dialogs.set_action_handler([this](ui::Dialogs& d, const std::shared_ptr<ui::DialogRecord>& m,
                                       const std::optional<ui::WidgetAction>& a) {
        return _handle_modal_widget_action(d, m, a);
    });
}

bool DialogHost::_handle_modal_widget_action(ui::Dialogs& dialogs, const std::shared_ptr<ui::DialogRecord>& m,
                                             const std::optional<ui::WidgetAction>& action) {
    return ui::handle_widget_action(dialogs, m, action);
}

void DialogHost::_open_keybinds_modal(const std::string& ctrl_type, std::int64_t sel_idx) {
    ui::open_keybinds(_dialogs, ctrl_type, sel_idx);
}

void DialogHost::_open_keybind_edit_modal(const std::string& ctrl_type, std::int64_t edit_idx) {
    ui::open_keybind_edit(_dialogs, ctrl_type, edit_idx, ui::open_keybinds);
}

void DialogHost::_open_menu_combo_modal() { ui::_open_menu_combo_modal(_dialogs); }

void DialogHost::_open_keybinds_unavailable_modal() { ui::open_keybinds_unavailable(_dialogs, _keybinds.injector()); }

void DialogHost::_open_first_run_skins_modal() { ui::_open_first_run_skins_modal(_dialogs); }

void DialogHost::_open_startup_help_modal() { ui::open_startup_help(_dialogs); }

void DialogHost::_open_skin_modal(const std::string& ctrl_type) { ui::_open_skin_modal(_dialogs, ctrl_type); }

void DialogHost::_open_skin_dirs_modal() { ui::_open_skin_dirs_modal(_dialogs); }

void DialogHost::_open_update_modal(const UpdateInfo& info) { ui::open_update_available(_dialogs, info); }

void DialogHost::_open_fw_update_modal(const FwUpdateInfo& info) { ui::open_fw_update_available(_dialogs, info); }

void DialogHost::_open_fw_check_modal() { ui::open_fw_check(_dialogs); }

void DialogHost::_open_setting_modal(const std::string& kind) { ui::open_setting(_dialogs, kind); }

void DialogHost::_open_about_modal() { ui::_open_about_modal(_dialogs, _host.app_version()); }

void DialogHost::_open_quick_start_guide() { ui::_open_quick_start_guide(_dialogs); }

void DialogHost::_open_port_error_modal(const std::string& port, const std::string& error) {
    // Only a refused access gets the dialog, with the advice; other errors open nothing.
    if (ui::is_port_permission_error(error)) ui::open_port_error(_dialogs, port, error, _port_permission_hint(port));
}

HintLines DialogHost::_port_permission_hint(const std::string& port) { return ui::_port_permission_hint(port); }

bool DialogHost::_needs_first_run_skins_wizard() {
    return ui::needs_first_run_skins_wizard(_host.app_base_dir(), _host.settings());
}

bool DialogHost::_is_skipped_app_update(const UpdateInfo& info) {
    return ui::_is_skipped_app_update(_host.settings(), info);
}

bool DialogHost::_is_skipped_fw_update(const FwUpdateInfo& info) {
    return ui::is_skipped_fw_update(_host.settings(), _host.device_facts().version, info);
}

void DialogHost::_apply_keybind_name_result(const KeybindNameResult& result) {
    ui::keybind_name_answer(_dialogs, result);
}

void DialogHost::_apply_fw_check_result(const FwCheckResult& result, bool connected) {
    // The logic thread answers at once, with an error, while no device streams.
    ui::apply_fw_check_result(_dialogs, result, connected);
}

void DialogHost::_draw_modal(bool under_unchanged, const std::function<void()>& draw_under) {
    using Backdrop = ui::Dialogs::Backdrop;
    // The dimmed picture under a dialog is drawn and blended again only when
    // what it shows changed since the last frame; kept from the second frame
    // that shows the same, so a skin that changes every frame costs no copy.
    Backdrop mode = Backdrop::draw;
    if (_dialogs.is_open() && under_unchanged && !render::SHOW_RATE_COUNTERS)
        mode = _dialogs.has_backdrop(_screen.display()) ? Backdrop::reuse : Backdrop::keep;
    if (mode != Backdrop::reuse && draw_under) draw_under();
    _dialogs.set_backdrop(mode);
    _dialogs._draw_open_dialog();
    if (mode == Backdrop::reuse && !_dialogs.backdrop_reused()) {
        // The dialog did not dim as the kept backdrop was: the whole frame again.
        if (draw_under) draw_under();
        _dialogs.set_backdrop(Backdrop::draw);
        _dialogs._draw_open_dialog();
    }
    // Also without a dialog: a pass ends the failure count of one that closed.
    _dialogs._end_draw_pass();
}

bool DialogHost::_dialog_click(const SDL_MouseButtonEvent& event) {
    if (!_dialogs.is_open()) return false;
    const auto [mx_g, my_g] = _screen._to_gui_pos({event.x, event.y});
    _dialogs.handle_click(mx_g, my_g, event.button);
    return true;  // the dialog alone decides what a press does while it is open
}

bool DialogHost::_dialog_scroll(const SDL_MouseWheelEvent& event) {
    if (!_dialogs.is_open()) return false;
    const auto [mx_g, my_g] = _screen._to_gui_pos(_screen.mouse_pos());  // a wheel turn has no position of its own
    return _dialogs.handle_scroll(event, mx_g, my_g);
}

bool DialogHost::_dialog_key(const SDL_KeyboardEvent& event) {
    return _dialogs.is_open() && _dialogs.handle_key(event);
}

}  // namespace korvi::window
