// Kept apart: SDL_syswm.h brings the window systems' own headers (Xlib's
// macros among them) into whatever includes it.
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include "window/native_window.h"
#include "window/native_window_sys.h"

namespace korvi::window {

namespace {

// SDL's window-system record of a window on X11; false for no window or another driver.
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

std::optional<std::uint64_t> native_window_id(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return std::nullopt;
    return static_cast<std::uint64_t>(info.info.x11.window);
}

NetWmState net_wm_state(SDL_Window* window) {
    NetWmState out;
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return out;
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
    return out;
}

std::optional<std::pair<int, int>> native_window_size(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return std::nullopt;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attrs)) return std::nullopt;
    if (attrs.width < 1 || attrs.height < 1) return std::nullopt;
    return std::pair{attrs.width, attrs.height};
}

}  // namespace korvi::window
