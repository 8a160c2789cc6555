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
    window::SkinPresenter& presenter() { return _rt._presenter; }
    window::Intake& intake() { return _rt._intake; }
    window::MenuBar& menu_bar() { return _rt._menu_bar; }
    ui::KeybindSwitch& keybind_switch() { return _rt._keybind_switch; }

    // The steps of a pass, one at a time.
    void draw_frame() { _rt._draw_frame(); }
    void handle_events() { _rt._handle_events(); }
    void handle_window_resized(int w, int h) { _rt._handle_window_resized(w, h); }
    // What the passes did so far; a redraw asked for.
    using PassKind = RenderThread::PassKind;
    struct PassStats {
        PassKind last = PassKind::skipped;
        long changed_passes = 0;
        long frames_skipped = 0;
    };
    PassStats pass_stats() const { return {_rt._last_pass, _rt._changed_passes, _rt._frames_skipped}; }
    void mark_frame_dirty() { _rt._frame_dirty = true; }
    // The window rectangles the last changed pass over the OLED mirror presented.
    const std::vector<SDL_Rect>& oled_rects_presented() const { return _rt._oled_rects_presented; }
    // Presents the drawn frame again, noting what it showed as of now.
    void present_again() { _rt._present_frame(); }
    // The program font's file, as start-up found it.
    const std::string& font_path() const { return _rt._font_path; }
    // The next frame does not know what lay under the dialog before: it composes in full.
    void forget_dialog_under() { _rt._dialog_under.reset(); }

private:
    RenderThread& _rt;
};

}  // namespace korvi
