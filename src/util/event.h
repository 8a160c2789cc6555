#pragma once
// A thread-safe flag: any thread sets, clears or tests it; a waiter returns as
// soon as it is set (at once when it already is), else after the time-out.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace korvi::util {

class Event {
public:
    void set() {
        std::function<void()> listener;
        {
            std::lock_guard lk(m_);
            flag_ = true;
            listener = listener_;
        }
        cv_.notify_all();
        if (listener) listener();  // called outside the lock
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

    // Called (outside the lock) after every set; lets a thread that blocks in
    // another event source (the Tk loop) be woken. One listener at a time.
    // A watcher that may not set the flag can still be woken by it: const.
    void set_listener(std::function<void()> listener) const {
        std::lock_guard lk(m_);
        listener_ = std::move(listener);
    }

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool flag_ = false;
    mutable std::function<void()> listener_;
};

}  // namespace korvi::util
