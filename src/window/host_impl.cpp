// The render thread as the dialogs' host, and the open dialog's share of the
// input: presses, wheel turns and keys reach it before anything else.
#include "window/render_thread.h"

namespace korvi {

ui::GuiLayer RenderThread::gui_layer() const {
    return _screen.layer();
}

ui::Point RenderThread::mouse_gui() const {
    const auto [x, y] = _screen._to_gui_pos(_screen.mouse_pos());
    return {x, y};
}

TTF_Font* RenderThread::mono_font() { return _mono._mono_font(_dialog_fonts._mb_font); }

bool RenderThread::_dialog_click(const SDL_MouseButtonEvent& event) {
    if (!_dialogs.is_open()) return false;
    const auto [mx_g, my_g] = _screen._to_gui_pos({event.x, event.y});
    _dialogs.handle_click(mx_g, my_g, event.button);
    return true;  // the dialog alone decides what a press does while it is open
}

bool RenderThread::_dialog_scroll(const SDL_MouseWheelEvent& event) {
    if (!_dialogs.is_open()) return false;
    const auto [mx_g, my_g] = _screen._to_gui_pos(_screen.mouse_pos());  // a wheel turn has no position of its own
    return _dialogs.handle_scroll(event, mx_g, my_g);
}

bool RenderThread::_dialog_key(const SDL_KeyboardEvent& event) {
    return _dialogs.is_open() && _dialogs.handle_key(event);
}

}  // namespace korvi
