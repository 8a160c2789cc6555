#include <SDL_syswm.h>

#include "window/native_window.h"
#include "window/native_window_sys.h"

namespace korvi::window {

std::optional<std::uint64_t> native_window_id(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return std::nullopt;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info.info.win.window));
}

// No _NET_WM_STATE here: SDL's own flags tell the whole state.
NetWmState net_wm_state(SDL_Window*) { return {}; }

// SDL's size is the window's size here.
std::optional<std::pair<int, int>> native_window_size(SDL_Window*) { return std::nullopt; }

// A refused request is no error that ends the program here.
void go_on_after_refused_requests(SDL_Window*) {}
void stop_going_on_after_refused_requests() {}

}  // namespace korvi::window
