#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace korvi::testing {

// Polls a condition (real time) with a generous limit; no test asserts how long it took.
inline bool wait_until(const std::function<bool()>& pred, double seconds = 10.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korvi::testing
