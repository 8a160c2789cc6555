#pragma once
// The one shutdown rule of every long-lived thread: the owner asks it to stop,
// waits up to a time-out for its finished event, and then joins it whatever
// happened. A thread that is late is logged and waited for, never detached: a
// detached thread would go on using members of an owner that is being freed.
#include <chrono>
#include <string_view>
#include <thread>

#include "util/event.h"

namespace korvi::util {

// Joins `thread` (when joinable). Waits up to `patience` for `finished`
// first; past it, writes one debug line under `tag` naming `name` and keeps
// waiting. True when the thread finished within `patience`.
bool join_after_stop(std::thread& thread, const Event& finished, std::chrono::nanoseconds patience,
                     std::string_view tag, std::string_view name);

}  // namespace korvi::util
