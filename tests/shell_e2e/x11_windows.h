#pragma once
// Top-level windows on the X server, as another client sees them.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/oled_encoders.h"
#include "support/skin_fixtures.h"

namespace korvi::testing {

// _NET_WM_NAME (UTF-8: the caption has a dash and a times sign).
inline std::string x11_window_title(Display* display, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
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

// N64 controller data with only A pressed or nothing: buttons and sticks, A first.
inline std::vector<std::uint8_t> n64_frame(bool a_pressed) {
    const std::uint8_t data[4] = {std::uint8_t(a_pressed ? 0x80 : 0x00), 0, 0, 0};
    return test::ctrl_getdata("n64", data);
}

inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The X server as another client sees it: windows found by title, their pixels, the close button.
class X11Screen {
public:
    X11Screen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_x_errors); }
    ~X11Screen() {
        if (display_) XCloseDisplay(display_);
    }
    X11Screen(const X11Screen&) = delete;
    X11Screen& operator=(const X11Screen&) = delete;
    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }

    std::optional<Window> find(const std::string& prefix) { return x11_find_toplevel(display_, prefix); }

    // Calls `each(x, y, rgb)` for every pixel of the window; false when it cannot be read.
    template <class F>
    bool scan(Window w, F each) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display_, w, &attrs)) return false;
        XImage* img = XGetImage(display_, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (!img) return false;
        for (int y = 0; y < img->height; ++y) {
            for (int x = 0; x < img->width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                each(x, y,
                     Rgba{static_cast<int>((p & img->red_mask) >> 16), static_cast<int>((p & img->green_mask) >> 8),
                          static_cast<int>(p & img->blue_mask), 255});
            }
        }
        XDestroyImage(img);
        return true;
    }

    static bool near(const Rgba& p, const Rgba& want, int tolerance) {
        return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
               std::abs(p.b - want.b) <= tolerance;
    }

    int count_near(Window w, Rgba want, int tolerance) {
        int count = 0;
        if (!scan(w, [&](int, int, const Rgba& p) { count += near(p, want, tolerance) ? 1 : 0; })) return -1;
        return count;
    }

    // Where the window lies on the screen.
    std::optional<std::pair<int, int>> origin(Window w) {
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) return std::nullopt;
        return std::make_pair(x, y);
    }

    void save_png(Window w, const std::filesystem::path& path) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display_, w, &attrs)) return;
        std::vector<Rgba> pixels(static_cast<std::size_t>(attrs.width) * static_cast<std::size_t>(attrs.height));
        scan(w, [&](int x, int y, const Rgba& p) { pixels[static_cast<std::size_t>(y * attrs.width + x)] = p; });
        write_png(path, attrs.width, attrs.height,
                  [&](int x, int y) { return pixels[static_cast<std::size_t>(y * attrs.width + x)]; });
    }

    void close(Window w) { x11_send_close(display_, w); }

private:
    Display* display_;
};

}  // namespace korvi::testing
