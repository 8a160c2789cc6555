#pragma once

#include "util/debug.h"

// MemPak work's lines in the debug log. Constants at namespace scope are local to
// each file that includes this.
namespace korvi {

constexpr util::DebugTag _dbg{"[Logic MemPak] "};
// The firmware flash and the update checks log under tags of their own.
constexpr util::DebugTag _dbg_fw{"[Logic FW] "};
constexpr util::DebugTag _dbg_update{"[Update] "};

}  // namespace korvi
