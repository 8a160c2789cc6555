#pragma once
// The window system's own number for an SDL window, for windows of other
// toolkits that must belong to it. Render thread only, like the window.
#include <SDL.h>

#include <cstdint>
#include <optional>

namespace korvi::window {

// The X11 window id or the HWND; nothing on drivers without one (dummy,
// offscreen, Wayland) or without a window.
std::optional<std::uint64_t> native_window_id(SDL_Window* window);

// SDL's window flags, with SDL_WINDOW_FULLSCREEN also where the window manager
// made the window fullscreen on its own (SDL tells only its own fullscreen).
Uint32 window_state_flags(SDL_Window* window);

}  // namespace korvi::window
