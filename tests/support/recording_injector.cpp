/*
 * Records each Injector call as a text line under one mutex, and keeps the keys currently held, so
 * tests can see both the call history and the present state.
 */
#include "support/recording_injector.h"

#include <algorithm>

namespace korvi::testing {

void RecordingInjector::record(std::string call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> RecordingInjector::calls() const {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

std::vector<std::string> RecordingInjector::key_events() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> out;
    for (const auto& c : calls_) {
        // A starts-with test: rfind from position 0 matches only at the front.
        if (c.rfind("press ", 0) == 0 || c.rfind("release ", 0) == 0) out.push_back(c);
    }
    return out;
}

std::vector<std::string> RecordingInjector::keys_down() const {
    std::lock_guard<std::mutex> hold(lock_);
    return down_;
}

int RecordingInjector::count(std::string_view call) const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

void RecordingInjector::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the call log is cleared; keys still down stay listed.
    calls_.clear();
}

bool RecordingInjector::is_supported() {
    record("is_supported");
    return supported;
}

bool RecordingInjector::open_backend() {
    record("open_backend");
    return open_ok;
}

void RecordingInjector::close_backend() { record("close_backend"); }

bool RecordingInjector::press(std::string_view name) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("press " + std::string(name));
    // A key pressed twice is listed once, and release removes it whatever the count. Releasing a
    // key that is not down is only recorded.
    if (std::find(down_.begin(), down_.end(), name) == down_.end()) down_.emplace_back(name);
    // send_ok is returned whether or not the key was already down.
    return send_ok;
}

bool RecordingInjector::release(std::string_view name) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("release " + std::string(name));
    down_.erase(std::remove(down_.begin(), down_.end(), name), down_.end());
    return send_ok;
}

}  // namespace korvi::testing
