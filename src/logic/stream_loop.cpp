// The stream loop: intake, legacy-restart check, UI events, fast-link upkeep,
// watchdog and packet rate; and the debug stream summary.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "util/debug.h"
#include "util/status_colors.h"
#include "util/text.h"
#include "logic/logic_thread.h"

namespace korvi {

namespace {

constexpr util::DebugTag _dbg{"[Logic] "};
constexpr util::DebugTag _dbg_stream{"[Stream] "};
constexpr util::DebugTag _dbg_plain{""};

std::string summary_key(const Bytes& payload) {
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

StreamLocals LogicThread::_new_stream_locals() const {
    StreamLocals l;
    const std::int64_t t = now_ns();
    l.last_ui_ns = t;
    l.perf_last_ns = t;
    l.last_keepalive_ns = t;
    l.now_ns = t;
    return l;
}

StreamEnd LogicThread::_run_stream_mode() {
    StreamLocals locals = _new_stream_locals();
    while (true) {
        try {
            if (auto end = _stream_pass(locals)) return *end;
        } catch (...) {
            _dbg("Stream loop error: " + util::current_exception_text());
            if (_quit.wait(_timing.error_backoff)) return StreamEnd::disconnected;
        }
    }
}

std::optional<StreamEnd> LogicThread::_stream_pass(StreamLocals& L) {
    // 1. Stop request.
    if (_quit.is_set()) return StreamEnd::disconnected;

    // 2. Port gone, or another port opened while we were busy.
    if (!_serial.is_connected() || _port_changed()) {
        if (PRINT_STREAM_SUMMARY) {
            try {
                _print_stream_summary_and_clear();
            } catch (...) {
                _dbg("Error printing stream summary: " + util::current_exception_text());
            }
        }
        _dbg("Serial port disconnected");
        return StreamEnd::disconnected;
    }

    // 3. Intake: drain every waiting stream packet before anything else.
    auto pkt = _rx.pop_next_stream(_timing.first_take_timeout_s);
    while (pkt) {
        {
            const std::int64_t t = now_ns();
            std::lock_guard lk(_shared.lock);
            _shared.last_stream_pkt_ns = t;
        }
        if (PRINT_STREAM_SUMMARY && pkt->pkt_type == PKT_STREAM) {
            try {
                _record_stream_sample(*pkt);
            } catch (...) {
                _dbg_stream("<parse error> len=" + std::to_string(pkt->payload.size()));
            }
        }
        try {
            _process_getdata_response(*pkt);
        } catch (...) {
            _dbg("Error processing stream packet: " + util::current_exception_text());
        }
        L.perf_pkts += 1;
        pkt = _rx.pop_next_stream();
    }

    // 4. A legacy frame in V2 command mode means the device restarted.
    bool normal = false, supports = false, unexpected = false;
    {
        std::lock_guard lk(_shared.lock);
        normal = _shared.normal_mode;
        supports = _shared.device_supports_cmds;
        unexpected = _shared.unexpected_legacy_pkt;
        if (unexpected) _shared.unexpected_legacy_pkt = false;
    }
    if (unexpected && normal && supports) {
        _dbg("Unexpected legacy packet in normal mode – triggering re-init");
        _set_status("Device restarted – re-initialising…", WARN_COLOR, 3.0);
        return StreamEnd::reinit;
    }

    // 5. The pass's one clock reading.
    L.now_ns = now_ns();
    const std::int64_t now = L.now_ns;

    // 6. At most one UI event per interval.
    if (now - L.last_ui_ns >= _timing.ui_interval_ns) {
        L.last_ui_ns = now;
        if (auto end = _ui_event_step(L)) return end;
    }

    // 7. Upkeep of a link above the base rate.
    std::int64_t current_baud = BASE_BAUD;
    {
        std::lock_guard lk(_shared.lock);
        current_baud = _shared.baud_rate;
    }
    if (current_baud > BASE_BAUD) {
        if (now - L.last_keepalive_ns >= _timing.ui_interval_ns) {
            _send(CMD_GET_CONNECTED);
            L.last_keepalive_ns = now;
        }
        std::int64_t n_errs = 0, consec_nacks = 0;
        {
            std::lock_guard lk(_shared.lock);
            n_errs = _shared.dbg_err_pkts;
            consec_nacks = _shared.dbg_consec_nacks;
        }
        if (n_errs >= STREAM_ERROR_THRESHOLD || consec_nacks >= STREAM_ERROR_THRESHOLD)
            _error_fallback(n_errs, consec_nacks);
    }

    // 8. Watchdog, off only while legacy text streams outside V2 mode.
    std::int64_t last_valid = 0;
    bool ascii_live = false;
    {
        std::lock_guard lk(_shared.lock);
        last_valid = _shared.last_valid_pkt_ns;
        normal = _shared.normal_mode;
        ascii_live = _shared.legacy_ascii_live;
    }
    const bool timeout_enabled = !(ascii_live && !normal);
    if (timeout_enabled && last_valid != 0 && now - last_valid >= _timing.watchdog_ns) {
        _dbg("No valid packets for >2s; returning to CONNECTING state");
        _serial.set_baud(BASE_BAUD);
        {
            std::lock_guard lk(_shared.lock);
            _shared.baud_rate = BASE_BAUD;
        }
        _clear_device_runtime_state();
        _set_status("Waiting for device...", WARN_COLOR, 2.0);
        return StreamEnd::reconnect;
    }

    // 9. Packet rate.
    if (now - L.perf_last_ns >= _timing.rate_window_ns) {
        const double pps = static_cast<double>(L.perf_pkts) / (static_cast<double>(now - L.perf_last_ns) / 1e9);
        {
            std::lock_guard lk(_shared.lock);
            _shared.rx_stream_pps = pps;
        }
        L.perf_last_ns = now;
        L.perf_pkts = 0;
    }
    return std::nullopt;
}

void LogicThread::_error_fallback(std::int64_t n_errs, std::int64_t consec_nacks) {
    _dbg("Detected " + std::to_string(n_errs) + " error packets and " + std::to_string(consec_nacks) +
         " consecutive NACKs");
    std::int64_t current_baud = BASE_BAUD;
    {
        std::lock_guard lk(_shared.lock);
        current_baud = _shared.baud_rate;
    }
    auto settle = [this](std::int64_t baud) {
        std::lock_guard lk(_shared.lock);
        _shared.baud_rate = baud;
        _shared.dbg_err_pkts = 0;
        _shared.dbg_consec_nacks = 0;
    };
    // A run-time copy: the one-entry constant makes "the rate after it" look
    // out of bounds to the compiler.
    static const std::vector<std::int64_t> sequence(BAUD_SEQUENCE.begin(), BAUD_SEQUENCE.end());
    const auto it = std::find(sequence.begin(), sequence.end(), current_baud);
    if (it != sequence.end()) {
        const std::int64_t next_baud = (it + 1 != sequence.end()) ? *(it + 1) : BASE_BAUD;
        _dbg("Too many errors at " + std::to_string(current_baud) + " – dropping to " + std::to_string(next_baud));
        for (int attempt = 0; attempt < RETRIES_SETBAUD; ++attempt) {
            if (_is_ack(_send_await(CMD_SET_BAUD, baud_param(next_baud)), CMD_SET_BAUD)) {
                _dbg("SetBaud " + std::to_string(next_baud) + " ACKed – switching baud");
                if (_serial.set_baud(next_baud)) {
                    settle(next_baud);
                } else {
                    // Record a rate only once the port runs at it.
                    _serial.set_baud(BASE_BAUD);
                    settle(BASE_BAUD);
                }
                return;
            }
        }
        _serial.set_baud(BASE_BAUD);
        settle(BASE_BAUD);
    } else if (current_baud != BASE_BAUD) {
        _serial.set_baud(BASE_BAUD);
        settle(BASE_BAUD);
    }
}

// ---- Stream summary -----------------------------------------------------------------

void LogicThread::_record_stream_sample(const Packet& pkt) {
    std::string key = summary_key(pkt.payload);
    auto found = _stream_samples.find(key);
    if (found == _stream_samples.end()) {
        // Keys come from the device: bound how many we keep apart.
        if (_stream_samples.size() >= STREAM_SUMMARY_MAX_KEYS) key = OVERFLOW_SUMMARY_KEY;
        found = _stream_samples.try_emplace(std::move(key)).first;
    }
    auto& samples = found->second;
    samples.push_back(static_cast<std::int64_t>(pkt.payload.size()));
    while (samples.size() > STREAM_SUMMARY_MAX_SAMPLES) samples.pop_front();
}

void LogicThread::_print_stream_summary_and_clear() {
    try {
        if (_stream_samples.empty()) {
            _dbg_plain("[Stream Summary] (no samples)");
            return;
        }
        std::vector<std::string> lines{"[Stream Summary]"};
        for (const auto& [key, samples] : _stream_samples) {  // std::map: by character code
            if (samples.empty()) continue;
            std::vector<std::int64_t> sorted(samples.begin(), samples.end());
            std::sort(sorted.begin(), sorted.end());
            const std::size_t n = sorted.size();
            double sum = 0;
            for (auto v : sorted) sum += static_cast<double>(v);
            std::string median;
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
        _stream_samples.clear();
    } catch (...) {
        _dbg("Error printing stream summary: " + util::current_exception_text());
    }
}

}  // namespace korvi
