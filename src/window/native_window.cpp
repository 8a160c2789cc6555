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

namespace {

// Which of the window manager's states _NET_WM_STATE holds; all false off X11.
struct NetWmState {
    bool fullscreen = false;
    bool maximised_horz = false;
    bool maximised_vert = false;
};

NetWmState net_wm_state(SDL_Window* window) {
    NetWmState out;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return out;
    Display* const display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", True);
    if (state == None) return out;
    // Atoms no client has named yet cannot be in the property.
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    const Atom horz = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
    const Atom vert = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return out;
    if (type == XA_ATOM && format == 32) {
        const Atom* const atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (atoms[i] == None) continue;
            if (atoms[i] == fullscreen) out.fullscreen = true;
            if (atoms[i] == horz) out.maximised_horz = true;
            if (atoms[i] == vert) out.maximised_vert = true;
        }
    }
    XFree(data);
#else
    (void)window;
#endif
    return out;
}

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

std::optional<std::pair<int, int>> native_window_size(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attrs)) return std::nullopt;
    if (attrs.width < 1 || attrs.height < 1) return std::nullopt;
    return std::pair{attrs.width, attrs.height};
#else
    (void)window;
    return std::nullopt;
#endif
}

}  // namespace korvi::window
