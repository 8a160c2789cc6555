/*
 * Writes the status toast, with an expiry on the logic clock, and the connection-step name into
 * SharedState under its lock.
 */
#include "logic/status_board.h"

#include <mutex>

namespace korvi {

void StatusBoard::_set_status(const std::string& msg, Rgb color, double duration) {
    // Computed before the lock is taken; a duration of 2.0 gives now plus 2e9 ns.
    const std::int64_t expires_ns = clock_.now_ns() + util::seconds_to_ns(duration);
    std::lock_guard lk(shared_.lock);
    shared_.status = StatusMessage{msg, color, expires_ns};
}

void StatusBoard::_set_neg_state(std::string state) {
    std::lock_guard lk(shared_.lock);
    shared_.dbg_neg_state = std::move(state);
}

}  // namespace korvi
