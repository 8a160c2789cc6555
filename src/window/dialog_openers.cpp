// The render thread's openers and helpers of the dialogs built in src/ui: the
// update offer, the port error, the quick start guide, and the action
// dispatcher the dialog slot calls.
#include "app/paths.h"
#include "ui/dialogs/actions.h"
#include "ui/kit/desktop.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "window/render_thread.h"

namespace korvi {

bool RenderThread::_handle_modal_widget_action(ui::Dialogs& dialogs, const std::shared_ptr<ui::DialogRecord>& m,
                                               const std::optional<ui::WidgetAction>& action) {
    return ui::handle_widget_action(dialogs, m, action);
}

void RenderThread::_open_update_modal(const UpdateInfo& info) { ui::open_update_available(_dialogs, info); }

bool RenderThread::_is_skipped_app_update(const UpdateInfo& info) { return ui::_is_skipped_app_update(_settings, info); }

void RenderThread::_open_port_error_modal(const std::string& port, const std::string& error) {
    // Only a refused access gets the dialog, with the advice; other errors open nothing.
    if (ui::is_port_permission_error(error)) ui::open_port_error(_dialogs, port, error, _port_permission_hint(port));
}

HintLines RenderThread::_port_permission_hint(const std::string& port) { return ui::_port_permission_hint(port); }

void RenderThread::_open_startup_help_modal() { ui::open_startup_help(_dialogs); }

void RenderThread::_open_keybinds_unavailable_modal() {
    ui::open_keybinds_unavailable(_dialogs, _keybinds->injector());
}

}  // namespace korvi
