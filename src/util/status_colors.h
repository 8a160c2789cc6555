#pragma once
// The colours of the status line, the same for every part that posts to it.
#include "util/color.h"

namespace korvi {

inline constexpr Rgb INFO_COLOR{180, 220, 255};
inline constexpr Rgb WARN_COLOR{220, 200, 120};
inline constexpr Rgb FAIL_COLOR{220, 80, 80};
inline constexpr Rgb OK_COLOR{80, 200, 120};
// A device operation that finished (flash, MemPak transfer).
inline constexpr Rgb DONE_COLOR{80, 220, 80};

}  // namespace korvi
