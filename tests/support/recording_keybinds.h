#pragma once
// A KeybindSink that records every call, for tests of its callers.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/keybind_sink.h"

namespace korvi::testing {

class RecordingKeybinds final : public KeybindSink {
public:
    struct Update {
        std::string ctrl_type;
        PacketList packet;
        bool operator==(const Update&) const = default;
    };

    void update(std::string_view ctrl_type, const PacketList& packet) override {
        if (on_update) on_update();
        std::lock_guard lk(mu_);
        updates_.push_back({std::string(ctrl_type), packet});
    }
    void release_all() override {
        if (on_release) on_release();
        std::lock_guard lk(mu_);
        ++releases_;
    }

    std::vector<Update> updates() const {
        std::lock_guard lk(mu_);
        return updates_;
    }
    int releases() const {
        std::lock_guard lk(mu_);
        return releases_;
    }

    // Runs at the start of each update (e.g. to throw, or to check no lock is held).
    std::function<void()> on_update;
    // Runs at the start of each release_all.
    std::function<void()> on_release;

private:
    mutable std::mutex mu_;
    std::vector<Update> updates_;
    int releases_ = 0;
};

}  // namespace korvi::testing
