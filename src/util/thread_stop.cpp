/*
 * Waits a bounded time for a thread's finished event, logs once when that passes, then joins
 * regardless. A thread that is not joinable returns true at once without waiting.
 */
#include "util/thread_stop.h"

#include <string>

#include "util/debug.h"

namespace korvi::util {

bool join_after_stop(std::thread& thread, const Event& finished, std::chrono::nanoseconds patience,
                     std::string_view tag, std::string_view name) {
    if (!thread.joinable()) return true;
    const bool in_time = finished.wait(patience);
    if (!in_time) {
        // The log shows whole milliseconds, truncated: 1500 microseconds shows as 1.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(patience).count();
        dbg(tag, std::string(name) + " did not stop within " + std::to_string(ms) + " ms; waiting for it");
    }
    thread.join();
    return in_time;
}

}  // namespace korvi::util
