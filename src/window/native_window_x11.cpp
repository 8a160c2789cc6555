// Kept apart: SDL_syswm.h brings the window systems' own headers (Xlib's
// macros among them) into whatever includes it.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "util/debug.h"
#include "window/native_window.h"
#include "window/native_window_sys.h"

namespace korvi::window {

namespace {

inline constexpr util::DebugTag x11_dbg{"[Render] "};

// Xlib keeps one error handler for the whole process, so ours sits in front
// of the one before it (SDL's, which hands on to Tk's or Xlib's) and looks
// only at SDL's display.
std::atomic<Display*> refusing_display{nullptr};
std::atomic<XErrorHandler> handler_before{nullptr};

// Requests that leave nothing half done when the server refuses them: the
// window is just not focused, moved or restacked.
struct RefusableRequest {
    unsigned char code;
    const char* name;
};
constexpr RefusableRequest REFUSABLE_REQUESTS[] = {
    {X_SetInputFocus, "X_SetInputFocus"},
    {X_ConfigureWindow, "X_ConfigureWindow"},
};

// The request's name when the error only says it was refused; null otherwise.
const char* refused_request(const XErrorEvent& e) {
    if (e.error_code != BadMatch && e.error_code != BadWindow) return nullptr;
    for (const RefusableRequest& r : REFUSABLE_REQUESTS)
        if (e.request_code == r.code) return r.name;
    return nullptr;
}

// Runs on whichever thread read the error, inside Xlib: no requests here.
int go_on_if_refused(Display* display, XErrorEvent* e) {
    const char* request = display && display == refusing_display.load() ? refused_request(*e) : nullptr;
    if (request) {
        char window[24];
        std::snprintf(window, sizeof window, "0x%lx", e->resourceid);
        x11_dbg(std::string("the window system refused ") + request +
                (e->error_code == BadMatch ? " (BadMatch)" : " (BadWindow)") + " for window " + window + "; going on");
        return 0;
    }
    // Xlib tells the handler before only as it puts ours in: an error read
    // in that instant waits the one store for it.
    XErrorHandler before = handler_before.load();
    while (!before) {
        std::this_thread::yield();
        before = handler_before.load();
    }
    return before(display, e);
}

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

void go_on_after_refused_requests(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return;
    refusing_display.store(info.info.x11.display);
    const XErrorHandler was = XSetErrorHandler(go_on_if_refused);
    // A second window on the same video start finds ours in place already.
    if (was != go_on_if_refused) handler_before.store(was);
}

void stop_going_on_after_refused_requests() { refusing_display.store(nullptr); }

}  // namespace korvi::window
