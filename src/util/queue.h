#pragma once
// Unbounded thread-safe FIFO. Takers never block unless they ask to wait;
// put_front lets a consumer return an item it looked at without reordering.
#include <chrono>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "util/notifier.h"

namespace korvi::util {

template <class T>
class Queue : public Notifier {
public:
    void put(T item) {
        change_and_notify(Wake::one, [&] { items_.push_back(std::move(item)); });
    }

    // Puts an item back at the head, ahead of everything queued.
    void put_front(T item) {
        change_and_notify(Wake::one, [&] { items_.push_front(std::move(item)); });
    }

    std::optional<T> get_nowait() {
        std::lock_guard lk(m_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    std::optional<T> get(std::chrono::nanoseconds timeout) {
        std::unique_lock lk(m_);
        if (!cv_.wait_for(lk, timeout, [this] { return !items_.empty(); })) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // Waits until the queue holds something or the time-out passes.
    bool wait_nonempty(std::chrono::nanoseconds timeout) const {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, timeout, [this] { return !items_.empty(); });
    }

    std::vector<T> drain() {
        std::lock_guard lk(m_);
        std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
        items_.clear();
        return out;
    }

    void clear() {
        std::lock_guard lk(m_);
        items_.clear();
    }
    std::size_t size() const {
        std::lock_guard lk(m_);
        return items_.size();
    }
    bool empty() const { return size() == 0; }

private:
    std::deque<T> items_;
};

}  // namespace korvi::util
