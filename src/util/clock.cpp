/*
 * Reads std::chrono::steady_clock as integer nanoseconds and serves one shared instance.
 */
#include "util/clock.h"

namespace korvi::util {

std::int64_t SteadyClock::now_ns() const {
    const auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // 0 means "never", so a zero reading becomes 1.
    return t == 0 ? 1 : t;
}

const Clock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace korvi::util
