// What the firmware dialogs and the quick start guide ask of the render thread.
#include <mutex>

#include "window/render_thread.h"

namespace korvi {

ui::DeviceIdentity RenderThread::device_facts() const {
    std::lock_guard lk(_shared.lock);
    return {_shared.device_name, _shared.device_version, _shared.port_open};
}

void RenderThread::clear_pending_fw_update() { _intake.pending_fw_update_info().reset(); }

void RenderThread::set_gui_layer(const ui::GuiLayer& layer) {
    _screen.set_layer(layer);
}

ui::HelpMenuBar& RenderThread::help_menu_bar() { return _help_menu_bar; }

ui::ProgramLogo& RenderThread::program_logo() { return _program_logo; }

}  // namespace korvi
