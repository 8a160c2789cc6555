// Kept apart: SDL_syswm.h brings the window systems' own headers (Xlib's
// macros among them) into whatever includes it.
#include "window/native_window.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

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

Uint32 window_state_flags(SDL_Window* window) {
    if (!window) return 0;
    Uint32 flags = SDL_GetWindowFlags(window);
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!(flags & SDL_WINDOW_FULLSCREEN) && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        // The window manager's fullscreen (a key of its own) is only in _NET_WM_STATE.
        Display* const display = info.info.x11.display;
        const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
        const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (state != None && fullscreen != None &&
            XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (type == XA_ATOM && format == 32) {
                const Atom* const atoms = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i)
                    if (atoms[i] == fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
            }
            XFree(data);
        }
    }
#endif
    return flags;
}

}  // namespace korvi::window
