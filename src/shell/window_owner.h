#pragma once
// Making a top-level window of ours belong to another window of the program
// (the main window, which SDL made), so that the window manager keeps it
// above that window: WM_TRANSIENT_FOR on X11 (window_owner_x11.cpp), the
// owner window on Windows (window_owner_win.cpp). Handles are the window
// system's own numbers; `display` is the X11 Display and means nothing on
// Windows. A handle that names no window is a failure, never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvi::owner {

// A rectangle on the screen, in the root window's coordinates.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect&) const = default;
};
struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Where a window of w x h goes to lie centred over `over`, moved no more than
// needed to lie inside `screen`; one larger than the screen keeps its top-left
// corner on it.
inline ScreenPoint centred_over(int w, int h, const ScreenRect& over, const ScreenRect& screen) {
    auto axis = [](long long start, long long len, long long size, long long lo, long long span) {
        long long at = start + (len - size) / 2;
        at = (std::min)(at, lo + span - size);
        return static_cast<int>((std::max)(at, lo));
    };
    return {axis(over.x, over.w, w, screen.x, screen.w), axis(over.y, over.h, h, screen.y, screen.h)};
}

// The part of `screen` that the window manager leaves to windows, from its
// list of four numbers (x, y, width, height) per desktop: the one of
// `desktop`, cut to the screen. Nothing when the list has no such desktop or
// the area it gives is empty.
inline std::optional<ScreenRect> work_area_from(std::span<const long> values, long desktop, const ScreenRect& screen) {
    if (desktop < 0 || values.size() / 4 <= static_cast<unsigned long>(desktop)) return std::nullopt;
    const auto at = values.subspan(static_cast<std::size_t>(desktop) * 4, 4);
    const long long x0 = (std::max)(static_cast<long long>(at[0]), static_cast<long long>(screen.x));
    const long long y0 = (std::max)(static_cast<long long>(at[1]), static_cast<long long>(screen.y));
    const long long x1 = (std::min)(static_cast<long long>(at[0]) + at[2], static_cast<long long>(screen.x) + screen.w);
    const long long y1 = (std::min)(static_cast<long long>(at[1]) + at[3], static_cast<long long>(screen.y) + screen.h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return ScreenRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// Where `window` lies on the screen; nothing when it is gone.
std::optional<ScreenRect> frame_of(void* display, std::uint64_t window);

// Where the top-level `window` lies on the screen with the window manager's
// frame around it (the window itself where there is none); nothing when it is gone.
std::optional<ScreenRect> outer_frame_of(void* display, std::uint64_t window);

// The part of the screen holding `window` that the window manager leaves to
// windows (its panels and docks left out); nothing when it does not say.
std::optional<ScreenRect> work_area(void* display, std::uint64_t window);

// The top-level window that holds `inner` (Tk's id of a toplevel widget: on
// X11 that is the child of Tk's wrapper window); nothing when it is gone.
std::optional<std::uint64_t> toplevel_of(void* display, std::uint64_t inner);

// Makes the top-level `window` belong to `owner`; false when refused.
bool set_owner(void* display, std::uint64_t window, std::uint64_t owner);

// The window `window` belongs to; nothing when none (or it is gone).
std::optional<std::uint64_t> owner_of(void* display, std::uint64_t window);

// Where Tk's top-levels differ between the window systems.
struct TkWindowRules {
    // The hidden root "." gets the owner too: Windows' own choosers belong to
    // their -parent's window, the root, which then belongs to the main window.
    bool root_owned = false;
    // A dialog gets its owner before it shows (X11); Windows' Tk makes the
    // frame only as the window shows, so there it gets it on <Map>.
    bool owned_before_show = true;
    // The .ico file as the window's icon, besides the photo.
    bool ico_icon = false;
};
TkWindowRules tk_window_rules();

// While one lives, the first system dialog this thread opens (a file chooser,
// a message box) belongs to `owner` and opens centred over it, as Tk's own
// dialogs are placed elsewhere. On Windows the system makes those dialogs and
// owns them by Tk's hidden root; on X11 they are Tk's, and this does nothing.
class SystemDialogOwner {
public:
    explicit SystemDialogOwner(std::optional<std::uint64_t> owner);
    ~SystemDialogOwner();
    SystemDialogOwner(const SystemDialogOwner&) = delete;
    SystemDialogOwner& operator=(const SystemDialogOwner&) = delete;

private:
    [[maybe_unused]] void* _hook = nullptr;  // the Windows hook; X11 has none
};

}  // namespace korvi::owner
