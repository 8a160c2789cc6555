// Kept apart: SDL_syswm.h brings the window systems' own headers (Xlib's
// macros among them) into whatever includes it.
#include "window/native_window.h"

#include <SDL_syswm.h>

namespace korvi::window {

std::optional<std::uint64_t> native_window_id(SDL_Window* window) {
    if (!window) return std::nullopt;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWM_X11:
            return static_cast<std::uint64_t>(info.info.x11.window);
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
        case SDL_SYSWM_WINDOWS:
            return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info.info.win.window));
#endif
        default:
            return std::nullopt;
    }
}

}  // namespace korvi::window
