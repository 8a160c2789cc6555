#pragma once
// A thread-safe flag: any thread sets, clears or tests it; a waiter returns as
// soon as it is set (at once when it already is), else after the time-out.
// A waiter may destroy the event once its wait has seen it set: set() touches
// nothing of it after that.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "util/notifier.h"

namespace korvi::util {

class Event : public Notifier {
public:
    void set() {
        change_and_notify(Wake::all, [this] { flag_ = true; });
    }
    void clear() {
        std::lock_guard lk(m_);
        flag_ = false;
    }
    bool is_set() const {
        std::lock_guard lk(m_);
        return flag_;
    }
    // Returns the flag at the end of the wait; no time-out waits for ever.
    bool wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt) const {
        std::unique_lock lk(m_);
        if (!timeout) {
            cv_.wait(lk, [this] { return flag_; });
            return true;
        }
        return cv_.wait_for(lk, *timeout, [this] { return flag_; });
    }
    bool wait_seconds(double seconds) const {
        return wait(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
    }

private:
    bool flag_ = false;
};

}  // namespace korvi::util
