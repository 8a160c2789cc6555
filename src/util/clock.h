#pragma once
// The one monotonic clock of Korvi: integer nanoseconds, 0 meaning "never".
// Deadlines, expiry and watchdogs take a Clock so that tests drive time.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace korvi::util {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now_ns() const = 0;
};

// std::chrono::steady_clock; never returns 0.
class SteadyClock final : public Clock {
public:
    std::int64_t now_ns() const override;
};

// The process-wide steady clock.
const Clock& steady_clock();

// A clock that moves only when told to; safe to read from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t start_ns = 1'000'000'000) : now_(start_ns) {}
    std::int64_t now_ns() const override { return now_.load(std::memory_order_acquire); }
    void set_ns(std::int64_t t) { now_.store(t, std::memory_order_release); }
    void advance_ns(std::int64_t d) { now_.fetch_add(d, std::memory_order_acq_rel); }
    void advance(std::chrono::nanoseconds d) { advance_ns(d.count()); }

private:
    std::atomic<std::int64_t> now_;
};

// Seconds (as time-outs are written throughout) to nanoseconds, truncated.
constexpr std::int64_t seconds_to_ns(double s) { return static_cast<std::int64_t>(s * 1e9); }

}  // namespace korvi::util
