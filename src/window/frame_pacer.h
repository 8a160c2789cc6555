#pragma once
// Paces a loop at a fixed rate against deadlines on a Clock: deadline k is
// start + k / rate (exact in the long run, no drift), the wait sleeps until
// the next one and never spins. A pass that comes in more than one period
// late restarts the schedule from now instead of bursting to catch up.
#include <cstdint>
#include <functional>

#include "util/clock.h"

namespace korvi::window {

class FramePacer {
public:
    // sleep(ns) waits at least ns of the clock's time.
    FramePacer(const util::Clock& clock, std::function<void(std::int64_t)> sleep, int rate = 60);

    // The schedule starts now.
    void start();
    // Waits for the next deadline.
    void wait();

    std::int64_t period_ns() const { return 1'000'000'000 / _rate; }

private:
    std::int64_t deadline(std::int64_t k) const { return _base_ns + k * 1'000'000'000 / _rate; }

    const util::Clock& _clock;
    std::function<void(std::int64_t)> _sleep;
    int _rate;
    std::int64_t _base_ns = 0;
    std::int64_t _k = 0;
};

// Sleeps on the real steady clock.
void real_sleep_ns(std::int64_t ns);

}  // namespace korvi::window
