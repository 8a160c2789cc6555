/*
 * Collects the payload size of each stream packet under a key taken from the packet's leading
 * bytes, then logs a per-key report and empties the store. Recording and printing share only the
 * stream_samples_ map. Each key keeps a bounded deque of its newest sizes, and at most one
 * overflow bucket catches keys beyond the limit. Printing copies and sorts each deque to get
 * count, min, max, mean and median, and clears the map only after every line has been logged.
 */
#include "logic/stream_summary.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/constants.h"
#include "logic/log_tag.h"
#include "util/debug.h"
#include "util/text.h"

namespace korvi {

namespace {

std::string summary_key(const Bytes& payload) {
    // With a colon, the key is the bytes before the first colon, passed through
    // util::ascii_or_replacement; a payload "PWR:12" gives "PWR". Without a colon, the key is the
    // first 16 bytes at most, in hex.
    const auto colon = std::find(payload.begin(), payload.end(), std::uint8_t{':'});
    const ByteView bytes(payload);
    if (colon != payload.end())
        return util::ascii_or_replacement(bytes.first(static_cast<std::size_t>(colon - payload.begin())));
    return util::hex_text(bytes.first(std::min<std::size_t>(payload.size(), 16)));
}

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

void StreamSummary::_record_stream_sample(const Packet& pkt) {
    std::string key = summary_key(pkt.payload);
    auto found = stream_samples_.find(key);
    if (found == stream_samples_.end()) {
        // Keys come from the device: bound how many we keep apart.
        if (stream_samples_.size() >= STREAM_SUMMARY_MAX_KEYS) key = OVERFLOW_SUMMARY_KEY;
        found = stream_samples_.try_emplace(std::move(key)).first;
    }
    auto& samples = found->second;
    samples.push_back(static_cast<std::int64_t>(pkt.payload.size()));
    while (samples.size() > STREAM_SUMMARY_MAX_SAMPLES) samples.pop_front();
}

void StreamSummary::_print_stream_summary_and_clear() {
    try {
        if (stream_samples_.empty()) {
            _dbg_plain("[Stream Summary] (no samples)");
            return;
        }
        std::vector<std::string> lines{"[Stream Summary]"};
        for (const auto& [key, samples] : stream_samples_) {  // std::map: by character code
            if (samples.empty()) continue;
            std::vector<std::int64_t> sorted(samples.begin(), samples.end());
            std::sort(sorted.begin(), sorted.end());
            const std::size_t n = sorted.size();
            double sum = 0;
            for (auto v : sorted) sum += static_cast<double>(v);
            std::string median;
            // With odd n, the median is the middle element. With even n, it is half the sum of the
            // two middle ones: 3 and 4 give two=7, so "3" plus ".5" gives "3.5".
            if (n % 2 == 1) {
                median = std::to_string(sorted[n / 2]);
            } else {
                const std::int64_t two = sorted[n / 2 - 1] + sorted[n / 2];
                median = std::to_string(two / 2) + (two % 2 ? ".5" : ".0");
            }
            lines.push_back("  " + key + ": count=" + std::to_string(n) + " min=" + std::to_string(sorted.front()) +
                            " max=" + std::to_string(sorted.back()) + " mean=" + one_decimal(sum / n) +
                            " median=" + median);
        }
        for (const auto& line : lines) _dbg_plain(line);
        // An exception before this point skips the clear, so the samples stay for the next print.
        stream_samples_.clear();
    } catch (...) {
        _dbg("Error printing stream summary: " + util::current_exception_text());
    }
}

}  // namespace korvi
