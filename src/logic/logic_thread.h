#pragma once
// The logic thread: owns the conversation with the device. It waits for a
// port and the device's first frame, runs the handshake into V2 stream mode,
// optionally raises the line rate, and runs the stream loop until the
// connection ends, then starts over. What it shares with its plug-ins lives
// in the LogicContext it is given; the state machine is its own.
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "device/protocol.h"
#include "logic/logic_context.h"
#include "logic/logic_seams.h"
#include "logic/screen_shadow.h"
#include "logic/stream_summary.h"
#include "util/event.h"

namespace korvi {

inline constexpr int STREAM_ERROR_THRESHOLD = 5;
// Screen sides the device may report; anything else keeps the old value.
inline constexpr std::int64_t SCREEN_SIDE_MIN = 1;
inline constexpr std::int64_t SCREEN_SIDE_MAX = 1024;

// A SetBaud parameter: the rate as 4 bytes, big-endian.
Bytes baud_param(std::int64_t baud);

class LogicThread {
public:
    // `context` must outlive the thread.
    explicit LogicThread(LogicContext& context);
    ~LogicThread();
    LogicThread(const LogicThread&) = delete;
    LogicThread& operator=(const LogicThread&) = delete;

    // Plug-ins; set before start.
    // A null handler or ops puts the do-nothing stand-in back.
    void set_ui_handler(UiEventHandler* handler) { ui_handler_ = handler ? handler : &no_ui_handler_; }
    void set_maintenance(MaintenanceOps* ops) { ctx_.set_maintenance(ops); }
    void set_render(RenderLink& render) { ctx_.set_render(render); }

    void start();
    void stop();  // sets the context's quit event
    // Waits up to `timeout` for the thread body to finish; true when it has
    // (the thread is then joined).
    bool join_for(std::chrono::nanoseconds timeout);

private:
    // Tests that drive one step of the state machine (tests/logic).
    friend struct LogicThreadTestAccess;

    // --- Connection state machine (connection.cpp) ---
    void _run_guarded();
    void run();
    void _run_pass();
    void _reset_state();
    void _reinit_reset();
    bool _wait_for_valid_packet();
    bool _run_init_sequence();
    void _run_baud_negotiation();
    bool _port_changed() const;

    // --- Stream loop (stream_loop.cpp) ---
    StreamEnd _run_stream_mode();
    // One pass of the stream loop; a value ends the loop.
    std::optional<StreamEnd> _stream_pass(StreamLocals& locals);
    StreamLocals _new_stream_locals() const;
    void _process_getdata_response(const Packet& pkt);
    void _error_fallback(std::int64_t n_errs, std::int64_t consec_nacks);

    // --- The installed UI-event handler, guarded ---
    void _drain_ui_events_preconnect();
    std::optional<StreamEnd> _ui_event_step(StreamLocals& locals);

    NullUiEventHandler no_ui_handler_;  // before the pointer to it
    LogicContext& ctx_;
    SharedState& shared_;
    SerialLink& serial_;
    PacketBuffer& rx_;
    CommandChannel& channel_;
    StatusBoard& status_;
    const LogicTiming& timing_;
    UiEventHandler* ui_handler_ = &no_ui_handler_;

    // Port generation the current connection was made on.
    std::uint64_t conn_generation_ = 0;
    // The picture screen deltas start from; this thread's alone.
    ScreenShadow screen_shadow_;
    StreamSummary summary_;

    std::thread thread_;
    util::Event finished_;
};

}  // namespace korvi
