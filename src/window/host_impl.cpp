// The render thread as the dialogs' host.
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
}  // namespace korvi
