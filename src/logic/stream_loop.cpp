// The stream loop: intake, legacy-restart check, UI events, fast-link upkeep,
// watchdog and packet rate.
#include <algorithm>
#include <exception>
#include <vector>

#include "logic/log_tag.h"
#include "logic/logic_thread.h"
#include "util/debug.h"
#include "util/status_colors.h"

namespace korvi {

namespace {

// Tag for the per-sample lines that are logged when a summary sample fails.
constexpr util::DebugTag _dbg_stream{"[Stream] "};

}  // namespace

// All timers start now, so the first UI event, keepalive and rate window each wait a full
// interval.
StreamLocals LogicThread::_new_stream_locals() const {
    StreamLocals l;
    const std::int64_t t = ctx_.now_ns();
    l.last_ui_ns = t;
    l.perf_last_ns = t;
    l.last_keepalive_ns = t;
    l.now_ns = t;
    return l;
}

// A thrown pass waits error_backoff and then retries; if quit is set during that wait, the loop
// ends as disconnected.
StreamEnd LogicThread::_run_stream_mode() {
    StreamLocals locals = _new_stream_locals();
    while (true) {
        try {
            if (auto end = _stream_pass(locals)) return *end;
        } catch (...) {
            _dbg("Stream loop error: " + util::current_exception_text());
            if (ctx_.quit().wait(timing_.error_backoff)) return StreamEnd::disconnected;
        }
    }
}

// One pass of the loop; nullopt means keep going.
std::optional<StreamEnd> LogicThread::_stream_pass(StreamLocals& L) {
    // 1. Stop request.
    if (ctx_.quit().is_set()) return StreamEnd::disconnected;

    // 2. Port gone, or another port opened while we were busy.
    if (!serial_.is_connected() || _port_changed()) {
        if (PRINT_STREAM_SUMMARY) {
            try {
                summary_._print_stream_summary_and_clear();
            } catch (...) {
                _dbg("Error printing stream summary: " + util::current_exception_text());
            }
        }
        _dbg("Serial port disconnected");
        return StreamEnd::disconnected;
    }

    // 3. Intake: drain every waiting stream packet before anything else.
    auto pkt = rx_.pop_next_stream(timing_.first_take_timeout_s);
    while (pkt) {
        {
            const std::int64_t t = ctx_.now_ns();
            std::lock_guard lk(shared_.lock);
            shared_.last_stream_pkt_ns = t;
        }
        if (PRINT_STREAM_SUMMARY && pkt->pkt_type == PKT_STREAM) {
            try {
                summary_._record_stream_sample(*pkt);
            } catch (...) {
                _dbg_stream("<parse error> len=" + std::to_string(pkt->payload.size()));
            }
        }
        try {
            _process_getdata_response(*pkt);
        } catch (...) {
            _dbg("Error processing stream packet: " + util::current_exception_text());
        }
        // Counted even when processing threw.
        L.perf_pkts += 1;
        pkt = rx_.pop_next_stream();
    }

    // 4. A legacy frame in V2 command mode means the device restarted.
    bool normal = false, supports = false, unexpected = false;
    {
        std::lock_guard lk(shared_.lock);
        normal = shared_.normal_mode;
        supports = shared_.device_supports_cmds;
        unexpected = shared_.unexpected_legacy_pkt;
        // Cleared under the same lock it was read under, so each flagged legacy packet is acted on
        // at most once.
        if (unexpected) shared_.unexpected_legacy_pkt = false;
    }
    // Outside V2 command mode the flag is cleared and ignored.
    if (unexpected && normal && supports) {
        _dbg("Unexpected legacy packet in normal mode – triggering re-init");
        status_._set_status("Device restarted – re-initialising…", WARN_COLOR, 3.0);
        return StreamEnd::reinit;
    }

    // 5. The pass's one clock reading.
    L.now_ns = ctx_.now_ns();
    const std::int64_t now = L.now_ns;

    // 6. At most one UI event per interval.
    if (now - L.last_ui_ns >= timing_.ui_interval_ns) {
        L.last_ui_ns = now;
        if (auto end = _ui_event_step(L)) return end;
    }

    // 7. Upkeep of a link above the base rate.
    std::int64_t current_baud = BASE_BAUD;
    {
        std::lock_guard lk(shared_.lock);
        current_baud = shared_.baud_rate;
    }
    if (current_baud > BASE_BAUD) {
        // The keepalive shares the UI interval but keeps its own timer.
        if (now - L.last_keepalive_ns >= timing_.ui_interval_ns) {
            channel_._send(CMD_GET_CONNECTED);
            L.last_keepalive_ns = now;
        }
        std::int64_t n_errs = 0, consec_nacks = 0;
        {
            std::lock_guard lk(shared_.lock);
            n_errs = shared_.dbg_err_pkts;
            consec_nacks = shared_.dbg_consec_nacks;
        }
        // Either count reaching the threshold triggers a fallback, and the fallback resets both
        // counts.
        if (n_errs >= STREAM_ERROR_THRESHOLD || consec_nacks >= STREAM_ERROR_THRESHOLD)
            _error_fallback(n_errs, consec_nacks);
    }

    // 8. Watchdog, off only while legacy text streams outside V2 mode.
    std::int64_t last_valid = 0;
    bool ascii_live = false;
    {
        std::lock_guard lk(shared_.lock);
        last_valid = shared_.last_valid_pkt_ns;
        normal = shared_.normal_mode;
        ascii_live = shared_.legacy_ascii_live;
    }
    const bool timeout_enabled = !(ascii_live && !normal);
    // last_valid of 0 means no valid packet yet, so the watchdog never fires before the first one.
    if (timeout_enabled && last_valid != 0 && now - last_valid >= timing_.watchdog_ns) {
        _dbg("No valid packets for >2s; returning to CONNECTING state");
        ctx_.drop_link();
        status_._set_status("Waiting for device...", WARN_COLOR, 2.0);
        return StreamEnd::reconnect;
    }

    // 9. Packet rate.
    if (now - L.perf_last_ns >= timing_.rate_window_ns) {
        // Example: 300 packets over 1.5e9 ns gives 200 packets per second.
        const double pps = static_cast<double>(L.perf_pkts) / (static_cast<double>(now - L.perf_last_ns) / 1e9);
        {
            std::lock_guard lk(shared_.lock);
            shared_.rx_stream_pps = pps;
        }
        L.perf_last_ns = now;
        L.perf_pkts = 0;
    }
    return std::nullopt;
}

// Finds the current rate in BAUD_SEQUENCE and takes the next rate, or BASE_BAUD after the last
// one. It asks the device with SetBaud up to RETRIES_SETBAUD times. A rate not in the sequence
// drops straight to BASE_BAUD. At BASE_BAUD outside the sequence nothing changes and the counters
// stay.
void LogicThread::_error_fallback(std::int64_t n_errs, std::int64_t consec_nacks) {
    _dbg("Detected " + std::to_string(n_errs) + " error packets and " + std::to_string(consec_nacks) +
         " consecutive NACKs");
    std::int64_t current_baud = BASE_BAUD;
    {
        std::lock_guard lk(shared_.lock);
        current_baud = shared_.baud_rate;
    }
    // Stores the rate and zeroes both error counters under one lock, so the next pass does not
    // fall back again at once.
    auto settle = [this](std::int64_t baud) {
        std::lock_guard lk(shared_.lock);
        shared_.baud_rate = baud;
        shared_.dbg_err_pkts = 0;
        shared_.dbg_consec_nacks = 0;
    };
    // A run-time copy: the one-entry constant makes "the rate after it" look
    // out of bounds to the compiler.
    static const std::vector<std::int64_t> sequence(BAUD_SEQUENCE.begin(), BAUD_SEQUENCE.end());
    const auto it = std::find(sequence.begin(), sequence.end(), current_baud);
    if (it != sequence.end()) {
        const std::int64_t next_baud = (it + 1 != sequence.end()) ? *(it + 1) : BASE_BAUD;
        _dbg("Too many errors at " + std::to_string(current_baud) + " – dropping to " + std::to_string(next_baud));
        for (int attempt = 0; attempt < RETRIES_SETBAUD; ++attempt) {
            if (CommandChannel::_is_ack(channel_._send_await(CMD_SET_BAUD, baud_param(next_baud)), CMD_SET_BAUD)) {
                _dbg("SetBaud " + std::to_string(next_baud) + " ACKed – switching baud");
                if (serial_.set_baud(next_baud)) {
                    settle(next_baud);
                } else {
                    // Record a rate only once the port runs at it.
                    serial_.set_baud(BASE_BAUD);
                    settle(BASE_BAUD);
                }
                return;
            }
        }
        // With no ACK after every attempt, the port still returns to the base rate.
        serial_.set_baud(BASE_BAUD);
        settle(BASE_BAUD);
    } else if (current_baud != BASE_BAUD) {
        serial_.set_baud(BASE_BAUD);
        settle(BASE_BAUD);
    }
}

}  // namespace korvi
