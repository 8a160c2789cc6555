#include "window/native_window.h"

#include "window/native_window_sys.h"

namespace korvi::window {

namespace {

// SDL's flags, with the window manager's fullscreen (a key of its own), which is only in _NET_WM_STATE.
Uint32 state_flags(SDL_Window* window, const NetWmState& net) {
    Uint32 flags = SDL_GetWindowFlags(window);
    if (net.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    return flags;
}

}  // namespace

Uint32 window_state_flags(SDL_Window* window) {
    if (!window) return 0;
    return state_flags(window, net_wm_state(window));
}

WmState window_manager_state(SDL_Window* window) {
    if (!window) return {};
    const NetWmState net = net_wm_state(window);
    const Uint32 flags = state_flags(window, net);
    const bool maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    return {maximised || net.maximised_horz, maximised || net.maximised_vert,
            (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0};
}

}  // namespace korvi::window
