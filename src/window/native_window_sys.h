#pragma once
// The window system's part of native_window.h (native_window_x11.cpp,
// native_window_win.cpp).
#include <SDL.h>

namespace korvi::window {

// Which of the window manager's states _NET_WM_STATE holds; all false off X11.
struct NetWmState {
    bool fullscreen = false;
    bool maximised_horz = false;
    bool maximised_vert = false;
};

NetWmState net_wm_state(SDL_Window* window);

}  // namespace korvi::window
