// The connection state machine, the handshake and the baud negotiation.
#include <algorithm>
#include <exception>

#include "app/settings.h"
#include "device/keybind_sink.h"
#include "logic/device_text.h"
#include "logic/log_tag.h"
#include "logic/logic_thread.h"
#include "util/debug.h"
#include "util/numeric.h"
#include "util/utf8.h"

namespace korvi {

namespace {

// Payload as UTF-8 (bad sequences replaced), trimmed.
std::string lenient_text(const Packet& p) {
    return std::string(strip_ws(util::utf8_sanitize(std::string_view(
        reinterpret_cast<const char*>(p.payload.data()), p.payload.size()))));
}


// What the device told about itself; every reset forgets it. Under the lock.
void clear_device_identity(SharedState& s) {
    s.normal_mode = false;
    s.device_supports_cmds = false;
    s.cap_has_menu = false;
    s.cap_has_vpak = false;
    s.cap_has_n64pak = false;
    s.device_name.clear();
    s.device_version.clear();
    s.output_types.clear();
    s.input_types.clear();
    s.connected_since_ns = 0;
    s.rx_stream_pps = 0.0;
}

void clear_menu_combo(SharedState& s) {
    s.cap_has_menu_combo = false;
    s.menu_combo.reset();
    s.menu_combo_save_result.reset();
}

// The device is gone: what it told, its menu combo and the link. Under the lock.
void drop_device(SharedState& s) {
    clear_device_identity(s);
    clear_menu_combo(s);
    s.connected = false;
}

}  // namespace

bool LogicThread::_port_changed() const { return serial_.open_generation() != conn_generation_; }

// ---- Resets ---------------------------------------------------------------------

void LogicThread::_reset_state() {
    screen_shadow_.reset();
    std::lock_guard lk(shared_.lock);
    auto& s = shared_;
    drop_device(s);
    s.connecting = false;
    s.baud_rate = BASE_BAUD;
    s.menu_pixels.reset();
    s.menu_open = false;
    s.last_valid_pkt_ns = 0;
    s.last_stream_pkt_ns = 0;
    s.dbg_consec_nacks = 0;
    s.unexpected_legacy_pkt = false;
}

// The context's: the UI dispatch resets the link after a flash too.
void LogicContext::_clear_device_runtime_state() {
    keybinds().release_all();
    std::lock_guard lk(shared_.lock);
    auto& s = shared_;
    drop_device(s);
    s.connecting = true;
    s.last_stream_pkt_ns = 0;
    s.fw_update_info.reset();
}

void LogicContext::reset_to_base_baud() {
    serial_.set_baud(BASE_BAUD);
    std::lock_guard lk(shared_.lock);
    shared_.baud_rate = BASE_BAUD;
}

void LogicThread::_reinit_reset() {
    serial_.set_baud(BASE_BAUD);
    std::lock_guard lk(shared_.lock);
    auto& s = shared_;
    clear_device_identity(s);
    s.baud_rate = BASE_BAUD;
    s.dbg_consec_nacks = 0;
    s.unexpected_legacy_pkt = false;
}

// ---- Thread body ------------------------------------------------------------------
//
// Each pass runs the machine below; the state names are what dbg_neg_state shows.
//
//   state         event                                             next state
//   ------------  ------------------------------------------------  ---------------------------
//   (pass start)  state reset                                       WAITING_PORT
//   WAITING_PORT  no port within port_wait (UI events drained)      WAITING_PORT
//   WAITING_PORT  port open                                         CONNECTING
//   CONNECTING    a valid frame counted after the wait began        INIT
//   CONNECTING    port closed or switched                           (pass start)
//   INIT          V2 stream mode ACKed, baud negotiation enabled    BAUD_NEG
//   INIT          otherwise (legacy mode, no ACK, negotiation off)  STREAMING
//   BAUD_NEG      a rate ACKed and set, or none (base rate)         STREAMING
//   STREAMING     reinit (legacy frame in V2 mode, legacy setting   INIT, at the base rate
//                 changed) while the same port stays open
//   STREAMING     disconnected or reconnect (port gone or           CONNECTING (port open) or
//                 switched, close, exit, watchdog, flash)           DISCONNECTED, then (pass start)
//   any           stop requested                                    the thread ends
//   any           unexpected failure                                (pass start) after error_backoff
//
// The first V2 handshake after start-up or a port choice also starts the
// automatic firmware check.

void LogicThread::run() {
    while (!ctx_.quit().is_set()) {
        try {
            _run_pass();
        } catch (...) {
            // The thread must outlive any single failure; pause so a repeating
            // one cannot spin.
            _dbg("Unexpected error in connection pass: " + util::current_exception_text());
            ctx_.quit().wait(timing_.error_backoff);
        }
    }
}

void LogicThread::_run_pass() {
    _reset_state();
    status_._set_neg_state("WAITING_PORT");
    while (true) {
        if (ctx_.quit().is_set()) return;
        if (serial_.wait_connected(timing_.port_wait)) break;
        _drain_ui_events_preconnect();
    }
    if (ctx_.quit().is_set()) return;
    if (!_wait_for_valid_packet()) return;

    while (serial_.is_connected() && !ctx_.quit().is_set() && !_port_changed()) {
        status_._set_neg_state("INIT");
        const bool normal = _run_init_sequence();
        if (normal && ctx_.fw_check_on_connect()) {
            ctx_.maintenance()._start_fw_update_check();
            ctx_.set_fw_check_on_connect(false);
        }
        if (normal && timing_.enable_baud_negotiation) {
            status_._set_neg_state("BAUD_NEG");
            _run_baud_negotiation();
        }
        status_._set_neg_state("STREAMING");
        const StreamEnd result = _run_stream_mode();
        if (result == StreamEnd::reinit) {
            _dbg("Re-init requested – reverting baud and resetting mode state");
            _reinit_reset();
            continue;
        }
        break;
    }
    status_._set_neg_state(serial_.is_connected() ? "CONNECTING" : "DISCONNECTED");
}

bool LogicThread::_wait_for_valid_packet() {
    // Frames count from here on, before anything is published: one that
    // arrives while the state is reset counts, and one counted before (the
    // last reply of a flash, from a device now rebooting) never does. The
    // times are cleared in the same hold: a frame that counts keeps the time
    // the watchdog counts from.
    std::uint64_t counted_at_start = 0;
    {
        std::lock_guard lk(shared_.lock);
        counted_at_start = shared_.valid_pkt_count;
        shared_.last_valid_pkt_ns = 0;
        shared_.last_stream_pkt_ns = 0;
    }
    status_._set_neg_state("CONNECTING");
    conn_generation_ = serial_.open_generation();
    ctx_._clear_device_runtime_state();
    while (!ctx_.quit().is_set()) {
        if (!serial_.is_connected() || _port_changed()) return false;
        _drain_ui_events_preconnect();
        bool arrived = false;
        {
            std::lock_guard lk(shared_.lock);
            arrived = shared_.valid_pkt_count != counted_at_start;
        }
        if (arrived) {
            std::lock_guard lk(shared_.lock);
            shared_.connecting = false;
            shared_.connected = true;
            shared_.connected_since_ns = ctx_.now_ns();
            return true;
        }
        // Waiting on the stop event keeps the poll's pace and ends it at once on stop.
        ctx_.quit().wait(timing_.connecting_poll);
    }
    return false;
}

// ---- Handshake ----------------------------------------------------------------------

bool LogicThread::_run_init_sequence() {
    const bool legacy = ctx_.settings().get_bool("force_legacy_mode");
    const std::string_view stream_cmd = legacy ? CMD_SET_STREAM_V1 : CMD_SET_STREAM_V2;
    bool acked = false;
    for (int n = 1; n <= RETRIES_INIT && !acked; ++n) {
        status_._set_neg_state("INIT_SET_STREAM_" + std::to_string(n));
        acked = CommandChannel::_is_ack(channel_._send_await(stream_cmd), stream_cmd);
    }
    if (!acked) {
        if (!legacy) _dbg("SetStreamModeV2 timed out – falling back to legacy mode");
        return false;
    }
    if (legacy) {
        _dbg("SetStreamModeV1 ACK – device acknowledged legacy mode");
        return false;
    }
    _dbg("SetStreamModeV2 ACK – entering V2 stream mode");
    {
        std::lock_guard lk(shared_.lock);
        shared_.normal_mode = true;
    }
    status_._set_neg_state("INIT_GET_DEVICE");

    auto response = [this](std::string_view cmd) -> std::optional<Packet> {
        auto r = channel_._send_await(cmd);
        if (r && r->pkt_type == PKT_RESP) return r;
        return std::nullopt;
    };

    if (auto r = response(CMD_GET_DEVICE)) {
        const std::string name = lenient_text(*r);
        {
            std::lock_guard lk(shared_.lock);
            shared_.device_name = name;
        }
        _dbg("Device: " + name);
        channel_._record_ack();
    }
    if (auto r = response(CMD_GET_VERSION)) {
        const std::string version = lenient_text(*r);
        {
            std::lock_guard lk(shared_.lock);
            shared_.device_version = version;
        }
        _dbg("Version: " + version);
    }
    auto types = [&](std::string_view cmd, std::string SharedState::*field, std::string_view label) {
        if (auto r = response(cmd)) {
            const std::string text = lenient_text(*r);
            const std::string norm = _format_type_counts(_parse_type_counts(text));
            {
                std::lock_guard lk(shared_.lock);
                shared_.*field = norm;
            }
            _dbg(std::string(label) + (norm.empty() ? text : norm));
        }
    };
    types(CMD_GET_OUTPUT_TYPES, &SharedState::output_types, "Output types: ");
    types(CMD_GET_INPUT_TYPES, &SharedState::input_types, "Input types: ");

    auto screen = [&](std::string_view cmd, std::int64_t SharedState::*field) {
        auto r = response(cmd);
        if (!r) return;
        const std::string_view raw(reinterpret_cast<const char*>(r->payload.data()), r->payload.size());
        if (!util::utf8_valid(raw)) return;
        const auto value = util::parse_int(strip_ws(raw));
        if (!value) return;
        // Buffers are sized from these, so only a sane screen is taken.
        if (*value < SCREEN_SIDE_MIN || *value > SCREEN_SIDE_MAX) {
            _dbg(std::string(cmd) + " out of range: " + std::to_string(*value));
            return;
        }
        std::lock_guard lk(shared_.lock);
        shared_.*field = *value;
    };
    screen(CMD_GET_SCREEN_W, &SharedState::screen_w);
    screen(CMD_GET_SCREEN_H, &SharedState::screen_h);

    auto capability = [&](std::string_view cmd, bool SharedState::*field) {
        const bool yes = CommandChannel::_is_ack(channel_._send_await(cmd), cmd);
        {
            std::lock_guard lk(shared_.lock);
            shared_.*field = yes;
        }
        _dbg(std::string(cmd) + ": " + (yes ? "True" : "False"));
    };
    capability(CMD_HAS_MENU, &SharedState::cap_has_menu);
    capability(CMD_HAS_VPAK, &SharedState::cap_has_vpak);
    capability(CMD_HAS_N64PAK, &SharedState::cap_has_n64pak);

    bool has_menu = false;
    {
        std::lock_guard lk(shared_.lock);
        has_menu = shared_.cap_has_menu;
    }
    if (has_menu) {
        bool ok = false;
        auto r = channel_._send_await(CMD_GET_MENU_COMBO);
        if (!r) {
            _dbg("GetMenuCombo: no response (timeout)");
        } else if (r->pkt_type != PKT_RESP || is_nack(*r)) {
            _dbg("GetMenuCombo: NACK/invalid resp type=" + std::to_string(r->pkt_type) +
                 " payload=" + bytes_repr(std::string(r->payload.begin(), r->payload.end())));
        } else {
            const std::string_view text(reinterpret_cast<const char*>(r->payload.data()), r->payload.size());
            if (!util::utf8_valid(text)) {
                _dbg("GetMenuCombo error: payload is not valid UTF-8");
            } else if (auto combo = _parse_menu_combo_payload(text)) {
                const std::string shown = menu_combo_debug_text(*combo);
                {
                    std::lock_guard lk(shared_.lock);
                    shared_.menu_combo = std::move(*combo);
                    shared_.cap_has_menu_combo = true;
                }
                ok = true;
                _dbg("GetMenuCombo: " + shown);
            } else {
                _dbg("GetMenuCombo: parse error");
            }
        }
        if (!ok) {
            std::lock_guard lk(shared_.lock);
            shared_.cap_has_menu_combo = false;
        }
    }

    std::lock_guard lk(shared_.lock);
    shared_.device_supports_cmds = true;
    return true;
}

// ---- Baud negotiation -------------------------------------------------------------------

Bytes baud_param(std::int64_t baud) {
    const auto v = static_cast<std::uint32_t>(baud);
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

void LogicThread::_run_baud_negotiation() {
    if (ctx_.settings().get_bool("force_low_baud")) {
        _dbg("force_low_baud – skipping baud negotiation");
        return;
    }
    for (const std::int64_t rate : BAUD_SEQUENCE) {
        if (CommandChannel::_is_ack(channel_._send_await(CMD_SET_BAUD, baud_param(rate)), CMD_SET_BAUD)) {
            if (serial_.set_baud(rate)) {
                std::lock_guard lk(shared_.lock);
                shared_.baud_rate = rate;
                _dbg("First ACKed baud: " + std::to_string(rate));
                return;
            }
            // The port refused the rate: stay on the base rate and let the
            // watchdog recover a device that already switched.
            _dbg("Port could not switch to " + std::to_string(rate));
            break;
        }
        _dbg("Baud " + std::to_string(rate) + " not ACKed – trying next");
    }
    ctx_.reset_to_base_baud();
    _dbg("Baud negotiation failed – using 115200");
}

}  // namespace korvi
