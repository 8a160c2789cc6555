#pragma once
// Making a top-level window of ours belong to another window of the program
// (the main window, which SDL made), so that the window manager keeps it
// above that window: WM_TRANSIENT_FOR on X11 (window_owner_x11.cpp), the
// owner window on Windows (window_owner_win.cpp). Handles are the window
// system's own numbers; `display` is the X11 Display and means nothing on
// Windows. A handle that names no window is a failure, never a crash.
#include <algorithm>
#include <cstdint>
#include <optional>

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

// Where `window` lies on the screen; nothing when it is gone.
std::optional<ScreenRect> frame_of(void* display, std::uint64_t window);

// The top-level window that holds `inner` (Tk's id of a toplevel widget: on
// X11 that is the child of Tk's wrapper window); nothing when it is gone.
std::optional<std::uint64_t> toplevel_of(void* display, std::uint64_t inner);

// Makes the top-level `window` belong to `owner`; false when refused.
bool set_owner(void* display, std::uint64_t window, std::uint64_t owner);

// The window `window` belongs to; nothing when none (or it is gone).
std::optional<std::uint64_t> owner_of(void* display, std::uint64_t window);

}  // namespace korvi::owner
