// Where a pass calls into the parts of the window that are built on their own
// (menu bar, dialogs and their openers, input routing). Each does nothing here until its part is
// wired in, so the core runs by itself.
#include "window/render_thread.h"

namespace korvi {

bool RenderThread::_mb_should_show() { return false; }
void RenderThread::_draw_menubar() {}
void RenderThread::_open_startup_help_modal() {}
void RenderThread::_open_update_modal(const UpdateInfo& /*info*/) {}
void RenderThread::_open_fw_update_modal(const FwUpdateInfo& /*info*/) {}
bool RenderThread::_is_skipped_app_update(const UpdateInfo& /*info*/) { return false; }
bool RenderThread::_is_skipped_fw_update(const FwUpdateInfo& /*info*/) { return false; }
void RenderThread::_apply_keybind_name_result(const KeybindNameResult& /*result*/) {}
void RenderThread::_apply_fw_check_result(const FwCheckResult& /*result*/) {}
bool RenderThread::_handle_modal_widget_action(ui::Dialogs& /*dialogs*/, const std::shared_ptr<ui::DialogRecord>& /*m*/,
                                               const std::optional<ui::WidgetAction>& /*action*/) { return false; }
void RenderThread::_handle_key(const SDL_Event& /*event*/) {}
void RenderThread::_handle_mouse_motion(const SDL_Event& /*event*/) {}
void RenderThread::_handle_click(const SDL_Event& /*event*/) {}
void RenderThread::_handle_scroll(const SDL_Event& /*event*/) {}

}  // namespace korvi
