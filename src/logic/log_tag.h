#pragma once

#include "util/debug.h"

// The logic thread's lines in the debug log. Constants at namespace scope are local to
// each file that includes this.
namespace korvi {

constexpr util::DebugTag _dbg{"[Logic] "};
// Lines that carry no tag of their own.
constexpr util::DebugTag _dbg_plain{""};

}  // namespace korvi
