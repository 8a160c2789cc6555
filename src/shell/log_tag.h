#pragma once

#include "util/debug.h"

// The program's lines in the debug log. Constants at namespace scope are local to
// each file that includes this.
namespace korvi {

constexpr util::DebugTag _dbg{"[Main] "};

}  // namespace korvi
