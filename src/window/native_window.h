#pragma once
// The window system's own number for an SDL window, for windows of other
// toolkits that must belong to it. Render thread only, like the window.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "window/size_authority.h"

namespace korvi::window {

// The X11 window id or the HWND; nothing on drivers without one (dummy,
// offscreen, Wayland) or without a window.
std::optional<std::uint64_t> native_window_id(SDL_Window* window);

// SDL's window flags, with SDL_WINDOW_FULLSCREEN also where the window manager
// made the window fullscreen on its own (SDL tells only its own fullscreen).
Uint32 window_state_flags(SDL_Window* window);

// The window manager's state: SDL's maximise and fullscreen, and on X11 each
// maximise flag and the fullscreen of _NET_WM_STATE on their own.
WmState window_manager_state(SDL_Window* window);

// The inner size the window has as the window system reports it now, which
// SDL does not know when a window manager kept its size against ours; nothing
// where the window system tells nothing beyond SDL (no window, not X11).
std::optional<std::pair<int, int>> native_window_size(SDL_Window* window);

// From here on, a request on the display of SDL's `window` that the window
// system only refused (a focus or a configure of a window that a window
// manager starting up has unmapped for a moment) is logged and the program
// goes on. Every other error, and every error on another display (Tk's),
// goes to the handler that was there before, which ends the program as it
// would have. Call it once the window exists, before it shows: SDL tells its
// display only through a window. Does nothing where there is no X11.
void go_on_after_refused_requests(SDL_Window* window);

// SDL's display has closed (its video has quit): an error on a display that
// reuses its address is no longer taken as a refusal.
void stop_going_on_after_refused_requests();

}  // namespace korvi::window
