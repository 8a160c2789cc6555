#pragma once
// The debug stream summary: payload sizes of the stream packets, by key (the
// text before the first colon, or the first bytes in hex), printed and
// cleared when the port goes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "device/protocol.h"

namespace korvi {

// Summary keys beyond this many are counted together under OVERFLOW_SUMMARY_KEY.
inline constexpr std::size_t STREAM_SUMMARY_MAX_KEYS = 64;
inline constexpr std::string_view OVERFLOW_SUMMARY_KEY = "<other>";

class StreamSummary {
public:
    void _record_stream_sample(const Packet& pkt);
    // Never throws.
    void _print_stream_summary_and_clear();

    // By key, the newest STREAM_SUMMARY_MAX_SAMPLES sizes.
    const std::map<std::string, std::deque<std::int64_t>>& samples() const { return stream_samples_; }

private:
    std::map<std::string, std::deque<std::int64_t>> stream_samples_;
};

}  // namespace korvi
