// What the window shows besides the skin, wired to the render module: the OLED
// mirror, the legacy terminal, the information overlays, the rate box, the
// toast and the progress overlay.
#include "keys/keybinds.h"
#include "render/oled_mirror.h"
#include "render/overlays.h"
#include "render/progress.h"
#include "window/render_thread.h"

namespace korvi {

void RenderThread::_build_ssd_surf(const Picture& pixels) {
    if (!pixels) return;
    render::ScreenSize size;
    {
        std::lock_guard lk(_shared.lock);
        size = render::oled_screen_size(_shared.screen_w, _shared.screen_h);
    }
    _oled.update(pixels, size);
}

void RenderThread::_draw_ssd1306() {
    _oled.draw(_display, _win_w, _win_h);
}

void RenderThread::_draw_ascii_terminal() {
    if (!_terminal_view) _terminal_view = std::make_unique<render::TerminalView>(_font_path);
    _terminal_view->_draw_ascii_terminal(_display, _terminal, _settings.get_int("adapter_menu_font_size", 16));
}

void RenderThread::_feed_terminal(const std::string& text) {
    _terminal.feed(text);
    ++_terminal_feeds;
}

void RenderThread::_draw_skin_info_overlay() {
    render::_draw_skin_info_overlay(_gui_target, _gui_w, _gui_h, _dialog_fonts._mb_font, _skin.get(), _bg);
}

void RenderThread::_draw_keybinds_info_overlay() {
    if (!_keybinds || !_keybinds->is_enabled()) return;
    render::_draw_keybinds_info_overlay(_gui_target, _gui_w, _gui_h, _dialog_fonts._mb_font, true,
                                        _keybinds->active_bindings(),
                                        render::keybinds_ctrl_type(_last_ctrl_type, _skin.get()));
}

void RenderThread::_draw_rate_counters() {
    render::_draw_rate_counters(_gui_target, _gui_w, _dialog_fonts._mb_font, _fps_display);
}

void RenderThread::_draw_toast() {
    const render::Toast toast{_status_msg, _status_color, _status_until_ns};
    render::_draw_toast(_gui_target, _gui_w, _gui_h, _dialog_fonts._toast_font, toast, _clock.now_ns());
}

void RenderThread::_draw_progress(const ProgressInfo& progress) {
    render::_draw_progress(_gui_target, _gui_w, _gui_h, progress, _dialog_fonts._prog_font, _dialog_fonts._prog_warn);
}

}  // namespace korvi
