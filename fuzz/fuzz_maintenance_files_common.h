#pragma once
// A device channel for the file fuzz targets: it records every command with
// its parameters, answers through an optional function (else it is silent)
// and runs on its own manual clock, so sleeps and time-outs cost nothing.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "logic/device_channel.h"
#include "util/clock.h"

namespace korvi::fuzzing {

class ScriptedChannel final : public DeviceChannel {
public:
    using Answer = std::function<std::optional<Packet>(std::string_view cmd, const Bytes& params, std::uint16_t seq)>;
    explicit ScriptedChannel(Answer answer = {}) : answer_(std::move(answer)) {}

    std::uint16_t _send(std::string_view cmd, const Bytes& params) override {
        sent.emplace_back(std::string(cmd), params);
        return ++seq_;
    }
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params, double timeout_s) override {
        const std::uint16_t seq = _send(cmd, params);
        if (answer_)
            if (auto reply = answer_(cmd, params, seq)) return reply;
        sleep_for(timeout_s);
        return std::nullopt;
    }
    std::optional<Packet> pop_by_seq_id(std::uint16_t, double timeout_s) override {
        sleep_for(timeout_s);
        return std::nullopt;
    }
    void set_baud(std::int64_t) override {}
    SharedState& shared() override { return shared_; }
    std::int64_t now_ns() override { return clock_.now_ns(); }
    void sleep_for(double seconds) override { clock_.advance_ns(util::seconds_to_ns(seconds) + 1); }
    void _set_status(const std::string&, Rgb, double) override {}

    bool progress_left() {
        std::lock_guard lk(shared_.lock);
        return shared_.progress.has_value();
    }

    std::vector<std::pair<std::string, Bytes>> sent;

private:
    Answer answer_;
    SharedState shared_;
    util::ManualClock clock_;
    std::uint16_t seq_ = 0;
};

// One scratch file per process, rewritten for every input.
inline std::string scratch_file(const char* name) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("korvi-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return (dir / name).string();
}

inline void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace korvi::fuzzing
