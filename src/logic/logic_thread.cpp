#include "util/debug.h"
#include "logic/logic_thread.h"

#include <exception>
#include <stdexcept>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "app/settings.h"
#include "device/keybind_sink.h"
#include "logic/device_text.h"
#include "logic/stream_decode.h"
#include "util/numeric.h"
#include "util/thread_stop.h"
#include "util/utf8.h"

namespace korvi {

namespace {

constexpr util::DebugTag _dbg{"[Logic] "};
// The command channel's lines carry no tag of their own.
constexpr util::DebugTag _dbg_plain{""};

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string packet_debug_text(const Packet& p) {
    return "Packet(type=" + std::to_string(p.pkt_type) + ", seq_id=" + std::to_string(p.seq_id) +
           ", payload=" + bytes_repr(as_text(p.payload)) + ")";
}

}  // namespace

std::string_view stream_end_name(StreamEnd end) {
    switch (end) {
        case StreamEnd::disconnected: return "disconnected";
        case StreamEnd::reinit: return "reinit";
        case StreamEnd::reconnect: return "reconnect";
    }
    return "disconnected";
}

LogicThread::LogicThread(SharedState& shared, SerialLink& serial_thread, PacketBuffer& rx_pkt_buf,
                         util::Queue<UiEvent>& ui_event_queue, Settings& settings, RenderLink* render_thread,
                         util::Queue<UiMainOp>& ui_main_queue, KeybindSink* keybinds, LogicTiming timing)
    : _shared(shared),
      _serial(serial_thread),
      _rx(rx_pkt_buf),
      _ui_q(ui_event_queue),
      _settings(settings),
      _render(render_thread ? render_thread : &_no_render),
      _ui_main_q(ui_main_queue),
      _keybinds(keybinds ? keybinds : &_no_keybinds),
      _timing(timing) {
    if (!_timing.clock) _timing.clock = &util::steady_clock();
}

LogicThread::~LogicThread() {
    stop();
    util::join_after_stop(_thread, _finished, std::chrono::seconds(5), _dbg.tag, "LogicThread");
}

void LogicThread::start() {
    if (_thread.joinable() || _finished.is_set()) return;
    _thread = std::thread([this] { _run_guarded(); });
}

void LogicThread::stop() { _quit.set(); }

bool LogicThread::join_for(std::chrono::nanoseconds timeout) {
    if (!_thread.joinable()) return true;
    if (!_finished.wait(timeout)) return false;
    _thread.join();
    return true;
}

void LogicThread::_run_guarded() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "LogicThread");
#endif
    try {
        run();
    } catch (...) {
        _dbg("Logic thread error: " + util::current_exception_text());
    }
    _finished.set();
}

// ---- Command channel --------------------------------------------------------

std::uint16_t LogicThread::_next_seq() {
    std::lock_guard lk(_seq_lock);
    _seq_id = static_cast<std::uint16_t>((_seq_id + 1) & 0xFFFF);
    return _seq_id;
}

std::uint16_t LogicThread::_send(std::string_view cmd, const Bytes& params) {
    const std::uint16_t sid = _next_seq();
    _serial.send_raw(build_cmd_frame(sid, cmd, params));
    std::lock_guard lk(_shared.lock);
    _shared.dbg_cmd_sent += 1;
    return sid;
}

std::optional<Packet> LogicThread::_send_await(std::string_view cmd, const Bytes& params,
                                               std::optional<double> timeout) {
    const std::uint16_t sid = _send(cmd, params);
    _dbg_plain("Awaiting response for cmd " + std::string(cmd) + " (seq_id=" + std::to_string(sid) + ")");
    auto reply = _rx.pop_by_seq_id(sid, timeout.value_or(_timing.cmd_timeout_s));
    _dbg_plain("Got response for cmd " + std::string(cmd) + ": " + (reply ? packet_debug_text(*reply) : "None"));
    return reply;
}

bool LogicThread::_is_ack(const std::optional<Packet>& pkt, std::string_view cmd) {
    return pkt.has_value() && is_ack(*pkt, cmd);
}

void LogicThread::_record_ack() {
    std::lock_guard lk(_shared.lock);
    _shared.dbg_consec_nacks = 0;
}

std::int64_t LogicThread::_record_nack() {
    std::lock_guard lk(_shared.lock);
    return ++_shared.dbg_consec_nacks;
}

void LogicThread::_set_status(std::string msg, Rgb color, double duration) {
    std::lock_guard lk(_shared.lock);
    _shared.status = StatusMessage{std::move(msg), color, now_ns() + util::seconds_to_ns(duration)};
}

void LogicThread::_set_neg_state(std::string state) {
    std::lock_guard lk(_shared.lock);
    _shared.dbg_neg_state = std::move(state);
}

// ---- Seams ---------------------------------------------------------------------

void NullUiEventHandler::drain_preconnect(LogicThread& logic) { logic._ui_q.clear(); }

std::optional<StreamEnd> NullUiEventHandler::stream_step(LogicThread& logic, StreamLocals&) {
    (void)logic._ui_q.get_nowait();
    return std::nullopt;
}

void NullMaintenanceOps::_start_fw_update_check() { _dbg("Firmware update check not available"); }

void LogicThread::_drain_ui_events_preconnect() {
    try {
        _ui_handler->drain_preconnect(*this);
    } catch (...) {
        _dbg("UI event error: " + util::current_exception_text());
    }
}

std::optional<StreamEnd> LogicThread::_ui_event_step(StreamLocals& locals) {
    try {
        return _ui_handler->stream_step(*this, locals);
    } catch (...) {
        _dbg("UI event error: " + util::current_exception_text());
        return std::nullopt;
    }
}

void LogicThread::_start_fw_update_check() { _maintenance->_start_fw_update_check(); }
void LogicThread::_ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode) {
    _maintenance->_ui_open_pak_dialog(cmd_prefix, mode);
}
void LogicThread::_do_pak_op(const std::string& path, const Bytes& cmd_prefix, const std::string& mode) {
    _maintenance->_do_pak_op(path, cmd_prefix, mode);
}
bool LogicThread::_start_pak_op(const std::string& path, const std::string& cmd_prefix, const std::string& mode) {
    return _maintenance->_start_pak_op(path, cmd_prefix, mode);
}
bool LogicThread::_pak_op_running() const { return _maintenance->_pak_op_running(); }
void LogicThread::_ui_open_fw_dialog() { _maintenance->_ui_open_fw_dialog(); }
std::string LogicThread::_download_firmware(const std::string& url) { return _maintenance->_download_firmware(url); }
FwUpdateOutcome LogicThread::_do_fw_update(const std::string& path) { return _maintenance->_do_fw_update(path); }
void LogicThread::_start_fw_manual_check() { _maintenance->_start_fw_manual_check(); }
void LogicThread::_start_manual_update_check() { _maintenance->_start_manual_update_check(); }

void LogicThread::_process_getdata_response(const Packet& pkt) {
    dispatch_getdata_response(StreamDecodeContext{_shared, _screen_shadow, *_keybinds, *_timing.clock}, pkt.payload);
}

}  // namespace korvi
