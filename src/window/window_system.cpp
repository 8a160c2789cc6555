/*
 * Answers the skin presenter's questions about the window through SDL: the display's usable
 * bounds, the frame's border sizes, the window manager's state, and the window's inner size. The
 * native size is preferred over SDL's when one can be read.
 */
#include "window/window_system.h"

#include <algorithm>

#include "window/native_window.h"

namespace korvi::window {

std::optional<SDL_Rect> SdlWindowSystem::usable_rect(SDL_Window* window) {
    // With no window, or a failed display lookup (a negative index), display 0 is used.
    const int display = window ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
    SDL_Rect b{};
    if (SDL_GetDisplayUsableBounds(display, &b) != 0) return std::nullopt;
    return b;
}

std::optional<Borders> SdlWindowSystem::frame(SDL_Window* window) {
    if (!window) return std::nullopt;
    Borders b;
    // Fails without a window manager, and reads 0 until it has framed the window.
    if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return std::nullopt;
    return b;
}

WmState SdlWindowSystem::state(SDL_Window* window) { return window_manager_state(window); }

WinSize SdlWindowSystem::size(SDL_Window* window) {
    // The size the native window reports is taken first; SDL's own figure is used only when there
    // is none.
    if (const auto native = native_window_size(window)) return {native->first, native->second};
    WinSize sdl;
    if (window) SDL_GetWindowSize(window, &sdl.w, &sdl.h);
    return sdl;
}

}  // namespace korvi::window
