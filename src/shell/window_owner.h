#pragma once
// Making a top-level window of ours belong to another window of the program
// (the main window, which SDL made), so that the window manager keeps it
// above that window: WM_TRANSIENT_FOR on X11 (window_owner_x11.cpp), the
// owner window on Windows (window_owner_win.cpp). Handles are the window
// system's own numbers; `display` is the X11 Display and means nothing on
// Windows. A handle that names no window is a failure, never a crash.
#include <cstdint>
#include <optional>

namespace korvi::owner {

// The top-level window that holds `inner` (Tk's id of a toplevel widget: on
// X11 that is the child of Tk's wrapper window); nothing when it is gone.
std::optional<std::uint64_t> toplevel_of(void* display, std::uint64_t inner);

// Makes the top-level `window` belong to `owner`; false when refused.
bool set_owner(void* display, std::uint64_t window, std::uint64_t owner);

// The window `window` belongs to; nothing when none (or it is gone).
std::optional<std::uint64_t> owner_of(void* display, std::uint64_t window);

}  // namespace korvi::owner
