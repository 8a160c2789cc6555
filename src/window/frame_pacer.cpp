/*
 * Start pins the base time and zeroes the count; each wait advances the count and sleeps to that
 * deadline through the injected sleep.
 */
#include "window/frame_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace korvi::window {

FramePacer::FramePacer(const util::Clock& clock, std::function<void(std::int64_t)> sleep, int rate)
    : _clock(clock), _sleep(std::move(sleep)), _rate(std::max(1, rate)) {}

void FramePacer::start() {
    _base_ns = _clock.now_ns();
    _k = 0;
}

void FramePacer::wait() {
    ++_k;
    const std::int64_t due = deadline(_k);
    const std::int64_t now = _clock.now_ns();
    // At 60 Hz the period is 16666666 ns; a pass at least that late skips the sleep and rebases.
    if (now - due >= period_ns()) {
        start();  // stalled: go on from here at the normal rate
        return;
    }
    if (now < due) _sleep(due - now);
}

void real_sleep_ns(std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

}  // namespace korvi::window
