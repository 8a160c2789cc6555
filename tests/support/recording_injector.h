#pragma once
// An injection backend that sends nothing and records every call, for tests
// of the key-binding engine and of anything that drives key injection.
// Thread-safe: producers on other threads may press while a test reads.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "keys/injector.h"

namespace korvi::testing {

class RecordingInjector final : public Injector {
public:
    // What the backend answers; set before handing it out.
    bool supported = true;
    bool open_ok = true;
    bool send_ok = true;
    std::string label;
    std::string overview = "recording overview";
    std::string note;
    HintLines hints;

    // Every call in order: "is_supported", "open_backend", "close_backend", "press home", "release home".
    std::vector<std::string> calls() const;
    // Only the "press …" and "release …" entries.
    std::vector<std::string> key_events() const;
    // Keys pressed and not released since, in the order they went down.
    std::vector<std::string> keys_down() const;
    int count(std::string_view call) const;
    void clear();

    bool is_supported() override;
    bool open_backend() override;
    void close_backend() override;
    bool press(std::string_view name) override;
    bool release(std::string_view name) override;
    std::string backend_label() override { return label; }
    std::string platform_overview() override { return overview; }
    std::string platform_note() override { return note; }
    HintLines platform_hint_lines() override { return hints; }

private:
    void record(std::string call);

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<std::string> down_;
};

}  // namespace korvi::testing
