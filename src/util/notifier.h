#pragma once
// What the thread-safe Event and Queue share: one mutex over their state, the
// condition their waiters wait on, and one listener told of every change. A
// change is made and its waiters woken under the lock; the listener is copied
// there and called outside it, so it may take other locks.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace korvi::util {

// The condition is std::condition_variable (Notifier, below); it is a
// parameter so that a test can watch where the wake happens.
template <class Condition>
class BasicNotifier {
public:
    // Called (outside the lock) after every change; lets a thread that blocks
    // in another source (a port, the Tk loop) be woken. One listener at a time.
    // A watcher that may not change the state can still be woken by it: const.
    void set_listener(std::function<void()> listener) const {
        std::lock_guard lk(m_);
        listener_ = std::move(listener);
    }

protected:
    enum class Wake { one, all };

    // Runs change() and wakes the waiters under the lock, then calls the listener.
    // A waiter may destroy the object as soon as it returns: the wake is done
    // before the lock is let go, and after that only the listener's copy is touched.
    template <class Change>
    void change_and_notify(Wake wake, Change&& change) {
        std::function<void()> listener;
        {
            std::lock_guard lk(m_);
            std::forward<Change>(change)();
            listener = listener_;
            if (wake == Wake::all)
                cv_.notify_all();
            else
                cv_.notify_one();
        }
        if (listener) listener();
    }

    mutable std::mutex m_;
    mutable Condition cv_;

private:
    mutable std::function<void()> listener_;
};

using Notifier = BasicNotifier<std::condition_variable>;

}  // namespace korvi::util
