// The X11 side of window_owner.h: Tk's wrapper is the parent of a toplevel
// widget's window, and the owner is its WM_TRANSIENT_FOR. Errors for windows
// that went away in between go to a Tk error handler, not to Xlib's default
// one, which would end the program.
#include "shell/window_owner.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <tk.h>

#include <vector>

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

// A property of 32-bit numbers on `window`, as Xlib hands them out (longs);
// empty when it is not there. `most` bounds what is read.
std::vector<long> cardinals(Display* dpy, Window window, const char* name, long most) {
    std::vector<long> out;
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None) return out;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, atom, 0, most, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + items);
    }
    if (data) XFree(data);
    return out;
}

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

std::optional<ScreenRect> outer_frame_of(void* display, std::uint64_t window) {
    auto* dpy = static_cast<Display*>(display);
    if (!dpy || window == 0) return std::nullopt;
    QuietErrors quiet(dpy);
    // The window manager's frame is the child of the root that holds the
    // window; frames are a few windows deep, so the climb is bounded.
    Window at = static_cast<Window>(window);
    for (int depth = 0; depth < 32; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        const Status ok = XQueryTree(dpy, at, &root, &parent, &children, &n);
        if (children) XFree(children);
        if (!ok) return std::nullopt;
        if (parent == 0 || parent == root) {
            // A child of the root: its place is on the screen already, and its border is part of the frame.
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(dpy, at, &attrs)) return std::nullopt;
            const int border = attrs.border_width;
            return ScreenRect{attrs.x, attrs.y, attrs.width + 2 * border, attrs.height + 2 * border};
        }
        at = parent;
    }
    return std::nullopt;
}

std::optional<ScreenRect> work_area(void* display, std::uint64_t window) {
    auto* dpy = static_cast<Display*>(display);
    if (!dpy || window == 0) return std::nullopt;
    QuietErrors quiet(dpy);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, static_cast<Window>(window), &attrs) || !attrs.screen) return std::nullopt;
    const ScreenRect screen{0, 0, WidthOfScreen(attrs.screen), HeightOfScreen(attrs.screen)};
    // Four numbers per desktop; a few hundred desktops is more than any window manager keeps.
    const std::vector<long> areas = cardinals(dpy, attrs.root, "_NET_WORKAREA", 4 * 256);
    const std::vector<long> desktop = cardinals(dpy, attrs.root, "_NET_CURRENT_DESKTOP", 1);
    return work_area_from(areas, desktop.empty() ? 0 : desktop[0], screen);
}

TkWindowRules tk_window_rules() { return {}; }

// Tk's own dialogs here: they are owned and placed as they map.
SystemDialogOwner::SystemDialogOwner(std::optional<std::uint64_t>) {}
SystemDialogOwner::~SystemDialogOwner() = default;

}  // namespace korvi::owner
