// The render thread's side of the firmware offer and check, the settings and
// About dialogs, and what the dialogs and the quick start guide ask of it.
#include <mutex>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "window/render_thread.h"

namespace korvi {

ui::DeviceIdentity RenderThread::device_facts() const {
    std::lock_guard lk(_shared.lock);
    return {_shared.device_name, _shared.device_version, _shared.port_open};
}

void RenderThread::clear_pending_fw_update() { _pending_fw_update_info.reset(); }

void RenderThread::set_gui_layer(const ui::GuiLayer& layer) {
    _screen.set_layer(layer);
}

ui::HelpMenuBar& RenderThread::help_menu_bar() { return _help_menu_bar; }

ui::ProgramLogo& RenderThread::program_logo() { return _program_logo; }

void RenderThread::_open_fw_update_modal(const FwUpdateInfo& info) { ui::open_fw_update_available(_dialogs, info); }

bool RenderThread::_is_skipped_fw_update(const FwUpdateInfo& info) {
    return ui::is_skipped_fw_update(_settings, device_facts().version, info);
}

void RenderThread::_apply_fw_check_result(const FwCheckResult& result) {
    // The logic thread answers at once, with an error, while no device streams.
    ui::apply_fw_check_result(_dialogs, result, _snap_connected);
}

void RenderThread::_open_fw_check_modal() { ui::open_fw_check(_dialogs); }

void RenderThread::_open_setting_modal(const std::string& kind) { ui::open_setting(_dialogs, kind); }

void RenderThread::_open_about_modal() { ui::_open_about_modal(_dialogs, _version); }

}  // namespace korvi
