#pragma once

#include "util/debug.h"

// The window's lines in the debug log. Constants at namespace scope are local to
// each file that includes this.
namespace korvi::ui {

constexpr util::DebugTag _dbg{"[Render] "};

}  // namespace korvi::ui
