#pragma once
// Tests reach the render thread's parts through this, and only tests: the
// thread itself keeps them private and conducts them.
#include "window/render_thread.h"

namespace korvi {

class RenderThreadTestApi {
public:
    explicit RenderThreadTestApi(RenderThread& rt) : _rt(rt) {}

    window::Displays& displays() { return _rt._displays; }
    window::Screen& screen() { return _rt._screen; }
    window::DialogHost& dialog_host() { return _rt._dialog_host; }
    window::MenuBar& menu_bar() { return _rt._menu_bar; }
    // The next frame does not know what lay under the dialog before: it composes in full.
    void forget_dialog_under() { _rt._dialog_under.reset(); }

private:
    RenderThread& _rt;
};

}  // namespace korvi
