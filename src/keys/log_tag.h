#pragma once

#include "util/debug.h"

// Key bindings's lines in the debug log. Constants at namespace scope are local to
// each file that includes this.
namespace korvi {

constexpr util::DebugTag _dbg{"[Keybinds] "};
// The injectors log under a tag of their own.
constexpr util::DebugTag _dbg_inject{"[KeyInject] "};

}  // namespace korvi
