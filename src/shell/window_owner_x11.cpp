// The X11 side of window_owner.h: Tk's wrapper is the parent of a toplevel
// widget's window, and the owner is its WM_TRANSIENT_FOR. Errors for windows
// that went away in between go to a Tk error handler, not to Xlib's default
// one, which would end the program.
#include "shell/window_owner.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <tk.h>

namespace korvi::owner {
namespace {

// Swallows every X error raised on the display while it lives, also those
// that arrive after it (Tk matches them by request serial).
class QuietErrors {
public:
    explicit QuietErrors(Display* display) : handler_(Tk_CreateErrorHandler(display, -1, -1, -1, nullptr, nullptr)) {}
    ~QuietErrors() { Tk_DeleteErrorHandler(handler_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    Tk_ErrorHandler handler_;
};

}  // namespace

std::optional<std::uint64_t> toplevel_of(void* display, std::uint64_t inner) {
    auto* dpy = static_cast<Display*>(display);
    if (!dpy || inner == 0) return std::nullopt;
    QuietErrors quiet(dpy);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    const Status ok = XQueryTree(dpy, static_cast<Window>(inner), &root, &parent, &children, &n);
    if (children) XFree(children);
    if (!ok || parent == 0 || parent == root) return std::nullopt;
    return static_cast<std::uint64_t>(parent);
}

bool set_owner(void* display, std::uint64_t window, std::uint64_t owner) {
    auto* dpy = static_cast<Display*>(display);
    if (!dpy || window == 0 || owner == 0) return false;
    QuietErrors quiet(dpy);
    XSetTransientForHint(dpy, static_cast<Window>(window), static_cast<Window>(owner));
    // Through to the server now, not at Tk's next flush: the window manager
    // restacks as soon as it reads the hint.
    XSync(dpy, False);
    return true;
}

std::optional<std::uint64_t> owner_of(void* display, std::uint64_t window) {
    auto* dpy = static_cast<Display*>(display);
    if (!dpy || window == 0) return std::nullopt;
    QuietErrors quiet(dpy);
    Window owner = 0;
    if (!XGetTransientForHint(dpy, static_cast<Window>(window), &owner) || owner == 0) return std::nullopt;
    return static_cast<std::uint64_t>(owner);
}

std::optional<ScreenRect> frame_of(void* display, std::uint64_t window) {
    auto* dpy = static_cast<Display*>(display);
    if (!dpy || window == 0) return std::nullopt;
    QuietErrors quiet(dpy);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, static_cast<Window>(window), &attrs)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The window's own corner, not its parent's: a window manager's frame holds it.
    if (!XTranslateCoordinates(dpy, static_cast<Window>(window), attrs.root, 0, 0, &x, &y, &child)) return std::nullopt;
    return ScreenRect{x, y, attrs.width, attrs.height};
}

}  // namespace korvi::owner
