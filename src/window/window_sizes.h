#pragma once
// Saved window sizes (the skin_window_sizes setting), which a user can edit by
// hand: only two integers in 1..16384 count as a size.
#include <optional>
#include <utility>

#include "app/settings.h"

namespace korvi {

inline constexpr int MAX_SAVED_WINDOW_SIDE = 16384;

// [width, height] as stored, or nothing when it is not a usable size.
std::optional<std::pair<int, int>> saved_window_size(const Json& value);

// The frame the window manager draws around the window's inner area (title
// bar on top), in pixels; all 0 without a window manager.
struct Borders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const Borders&) const = default;
};

// size (the inner area) brought inside bounds (the display's usable width and
// height) with room for the frame around it, shrunk with its aspect ratio kept;
// unchanged when it fits or the bounds are unknown.
std::pair<int, int> fit_window_size(std::pair<int, int> size, std::optional<std::pair<int, int>> bounds,
                                    Borders frame = {});

}  // namespace korvi
