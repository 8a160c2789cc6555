#pragma once
// Saved window sizes (the skin_window_sizes setting), which a user can edit by
// hand: only two integers in 1..MAX_SAVED_WINDOW_SIDE count as a size.
#include <optional>

#include "app/settings.h"
#include "window/size_authority.h"

namespace korvi::window {

// [width, height] as stored, or nothing when it is not a usable size.
std::optional<WinSize> saved_window_size(const Json& value);

}  // namespace korvi::window
