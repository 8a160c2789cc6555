#pragma once
// What the skin presenter reads of the window system about the window's size:
// the display's usable area, the frame, the window manager's state and the
// size the window has. Tests give one of their own.
#include <SDL.h>

#include <optional>

#include "window/size_authority.h"

namespace korvi::window {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The usable area of the window's display; none when unknown.
    virtual std::optional<SDL_Rect> usable_rect(SDL_Window* window) = 0;
    // The window manager's frame around the window; none when it tells nothing.
    virtual std::optional<Borders> frame(SDL_Window* window) = 0;
    virtual WmState state(SDL_Window* window) = 0;
    // The inner size the window has now.
    virtual WinSize size(SDL_Window* window) = 0;
};

// SDL's answers, with the window manager's own state and size where the
// window system tells more than SDL.
class SdlWindowSystem : public WindowSystem {
public:
    std::optional<SDL_Rect> usable_rect(SDL_Window* window) override;
    std::optional<Borders> frame(SDL_Window* window) override;
    WmState state(SDL_Window* window) override;
    WinSize size(SDL_Window* window) override;
};

}  // namespace korvi::window
