#pragma once
// The logic thread: owns the conversation with the device. It waits for a
// port and the device's first frame, runs the handshake into V2 stream mode,
// optionally raises the line rate, and runs the stream loop until the
// connection ends, then starts over.
//
// Members beginning with an underscore are the thread's own, but they are
// public on purpose: the UI event dispatch and the maintenance operations
// (other files, other libraries) are methods of this thread in spirit and
// work on the same state.
// Outside the logic folder and its plug-ins only the constructor, start,
// stop and join_for are meant to be called.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/constants.h"
#include "app/shared_state.h"
#include "device/keybind_sink.h"
#include "device/packet_buffer.h"
#include "device/protocol.h"
#include "logic/logic_seams.h"
#include "logic/screen_shadow.h"
#include "logic/serial_link.h"
#include "logic/ui_event.h"
#include "util/clock.h"
#include "util/debug.h"
#include "util/event.h"
#include "util/queue.h"

namespace korvi {

class Settings;

// Time-outs, polls and the clock. The defaults are the program's; tests
// shrink them so a silent device costs milliseconds.
struct LogicTiming {
    const util::Clock* clock = &util::steady_clock();
    double cmd_timeout_s = TIMEOUT_CMD;                           // default reply wait
    std::chrono::nanoseconds port_wait{100'000'000};              // WAITING_PORT wait
    std::chrono::nanoseconds connecting_poll{20'000'000};         // CONNECTING poll
    double first_take_timeout_s = 0.005;                          // stream loop's first take
    std::int64_t ui_interval_ns = 10'000'000;                     // UI-event step and keepalive period
    std::int64_t watchdog_ns = 2'000'000'000;                     // time without a valid packet
    std::int64_t rate_window_ns = 1'000'000'000;                  // rx_stream_pps window
    std::chrono::nanoseconds error_backoff{100'000'000};          // pause after an unexpected failure
    bool enable_baud_negotiation = ENABLE_BAUD_NEGOTIATION;
};

inline constexpr std::int64_t BASE_BAUD = 115200;
inline constexpr int STREAM_ERROR_THRESHOLD = 5;
// Summary keys beyond this many are counted together under OVERFLOW_SUMMARY_KEY.
inline constexpr std::size_t STREAM_SUMMARY_MAX_KEYS = 64;
inline constexpr std::string_view OVERFLOW_SUMMARY_KEY = "<other>";
// Screen sides the device may report; anything else keeps the old value.
inline constexpr std::int64_t SCREEN_SIDE_MIN = 1;
inline constexpr std::int64_t SCREEN_SIDE_MAX = 1024;

// A SetBaud parameter: the rate as 4 bytes, big-endian.
Bytes baud_param(std::int64_t baud);

class LogicThread {
public:
    LogicThread(SharedState& shared, SerialLink& serial_thread, PacketBuffer& rx_pkt_buf,
                util::Queue<UiEvent>& ui_event_queue, Settings& settings, RenderLink* render_thread,
                util::Queue<UiMainOp>& ui_main_queue, KeybindSink* keybinds = nullptr, LogicTiming timing = {});
    ~LogicThread();
    LogicThread(const LogicThread&) = delete;
    LogicThread& operator=(const LogicThread&) = delete;

    // Plug-ins; set before start.
    // A null handler or ops puts the do-nothing stand-in back.
    void set_ui_handler(UiEventHandler* handler) { _ui_handler = handler ? handler : &_no_ui_handler; }
    void set_maintenance(MaintenanceOps* ops) { _maintenance = ops ? ops : &_no_maintenance; }
    void set_render(RenderLink& render) { _render = &render; }

    void start();
    void stop();  // sets _quit
    // Waits up to `timeout` for the thread body to finish; true when it has
    // (the thread is then joined).
    bool join_for(std::chrono::nanoseconds timeout);

    // --- Command channel (also used by maintenance workers) ---
    std::uint16_t _next_seq();
    std::uint16_t _send(std::string_view cmd, const Bytes& params = {});
    // No timeout given: the configured default reply wait (0.3 s).
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params = {},
                                      std::optional<double> timeout = std::nullopt);
    static bool _is_ack(const std::optional<Packet>& pkt, std::string_view cmd);
    void _record_ack();
    std::int64_t _record_nack();
    void _set_status(std::string msg, Rgb color = {255, 255, 255}, double duration = 4.0);
    void _set_neg_state(std::string state);
    std::int64_t now_ns() const { return _timing.clock->now_ns(); }

    // --- Connection state machine ---
    void run();
    void _reset_state();
    void _clear_device_runtime_state();
    bool _wait_for_valid_packet();
    bool _run_init_sequence();
    void _run_baud_negotiation();
    StreamEnd _run_stream_mode();
    // One pass of the stream loop; a value ends the loop.
    std::optional<StreamEnd> _stream_pass(StreamLocals& locals);
    StreamLocals _new_stream_locals() const;
    void _process_getdata_response(const Packet& pkt);
    bool _port_changed() const;

    // --- Seams to the UI-event dispatch ---
    void _drain_ui_events_preconnect();
    std::optional<StreamEnd> _ui_event_step(StreamLocals& locals);

    // --- Maintenance, forwarded to the installed MaintenanceOps ---
    void _start_fw_update_check();
    void _ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode);
    void _do_pak_op(const std::string& path, const Bytes& cmd_prefix, const std::string& mode);
    bool _start_pak_op(const std::string& path, const std::string& cmd_prefix, const std::string& mode);
    bool _pak_op_running() const;
    void _ui_open_fw_dialog();
    std::string _download_firmware(const std::string& url);
    FwUpdateOutcome _do_fw_update(const std::string& path);
    void _start_fw_manual_check();
    void _start_manual_update_check();
    void _ui_post_main(UiMainOp op) { _ui_main_q.put(std::move(op)); }

    // --- Stream summary ---
    void _record_stream_sample(const Packet& pkt);
    void _print_stream_summary_and_clear();

    // --- State ---
    // Stand-ins for what is not wired; declared first, so they outlive the
    // pointers to them.
    NullRenderLink _no_render;
    NullKeybindSink _no_keybinds;
    NullUiEventHandler _no_ui_handler;
    NullMaintenanceOps _no_maintenance;

    SharedState& _shared;
    SerialLink& _serial;
    PacketBuffer& _rx;
    util::Queue<UiEvent>& _ui_q;
    Settings& _settings;
    RenderLink* _render;  // never null, nor the other seam pointers
    util::Queue<UiMainOp>& _ui_main_q;
    KeybindSink* _keybinds;
    LogicTiming _timing;

    std::uint16_t _seq_id = 0;
    std::mutex _seq_lock;
    bool _dialog_open = false;
    bool _fw_check_on_connect = true;
    util::Event _quit;
    std::map<std::string, std::deque<std::int64_t>> _stream_samples;
    // Port generation the current connection was made on.
    std::uint64_t _conn_generation = 0;
    // The picture screen deltas start from; this thread's alone.
    ScreenShadow _screen_shadow;

private:
    void _run_guarded();
    void _run_pass();
    void _error_fallback(std::int64_t n_errs, std::int64_t consec_nacks);
    void _reinit_reset();

    UiEventHandler* _ui_handler = &_no_ui_handler;
    MaintenanceOps* _maintenance = &_no_maintenance;
    std::thread _thread;
    util::Event _finished;
};

}  // namespace korvi
