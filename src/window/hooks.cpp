// Where a pass calls into the parts of the window that are built on their own
// (OLED mirror, terminal, overlays, toast, progress, menu bar, dialogs and
// their openers, input routing). Each does nothing here until its part is
// wired in, so the core runs by itself.
#include "window/render_thread.h"

namespace korvi {

void RenderThread::_build_ssd_surf(const Picture& /*pixels*/) {}
void RenderThread::_draw_ssd1306() {}
void RenderThread::_draw_ascii_terminal() {}
void RenderThread::_feed_terminal(const std::string& /*text*/) {}
void RenderThread::_draw_skin_info_overlay() {}
void RenderThread::_draw_keybinds_info_overlay() {}
void RenderThread::_draw_rate_counters() {}
void RenderThread::_draw_toast() {}
void RenderThread::_draw_progress(const ProgressInfo& /*progress*/) {}
bool RenderThread::_mb_should_show() { return false; }
void RenderThread::_draw_menubar() {}
bool RenderThread::_needs_first_run_skins_wizard() { return false; }
void RenderThread::_open_first_run_skins_modal() {}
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
