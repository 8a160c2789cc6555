#pragma once
// Top-level windows on the X server, as another client sees them.
#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace korvi::testing {

// _NET_WM_NAME (UTF-8: the caption has a dash and a times sign).
inline std::string x11_window_title(Display* display, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        out.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data) XFree(data);
    return out;
}

// The viewable top-level whose title begins with `prefix`.
inline std::optional<Window> x11_find_toplevel(Display* display, const std::string& prefix) {
    Window root_ret = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_ret, &parent, &children, &n)) return found;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
        if (x11_window_title(display, children[i]).rfind(prefix, 0) == 0) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// What the window manager's close button sends: the window's own WM_DELETE_WINDOW handler runs.
inline void x11_send_close(Display* display, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &ev);
    XSync(display, False);
}

}  // namespace korvi::testing
