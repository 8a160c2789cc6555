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

}  // namespace korvi
