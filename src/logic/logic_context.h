#pragma once
// What the logic thread and its plug-ins (the UI-event dispatch, the
// maintenance operations) work on together: the command channel, the status
// board, the dialog guard, the shared record, settings, the UI-event queue,
// the serial link, the seams to the render thread, the key sink and the
// maintenance operations, and the thread's stop request. The engine builds
// one, hands it to the LogicThread and to the plug-ins, and keeps it alive
// until the thread has ended.
#include <chrono>
#include <cstdint>

#include "app/constants.h"
#include "app/shared_state.h"
#include "device/keybind_sink.h"
#include "device/packet_buffer.h"
#include "logic/command_channel.h"
#include "logic/dialog_guard.h"
#include "logic/logic_seams.h"
#include "logic/serial_link.h"
#include "logic/status_board.h"
#include "logic/ui_event.h"
#include "util/clock.h"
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

class LogicContext {
public:
    // A null render link or key sink puts the do-nothing stand-in in.
    LogicContext(SharedState& shared, SerialLink& serial_thread, PacketBuffer& rx_pkt_buf,
                 util::Queue<UiEvent>& ui_event_queue, Settings& settings, RenderLink* render_thread,
                 util::Queue<UiMainOp>& ui_main_queue, KeybindSink* keybinds = nullptr, LogicTiming timing = {});
    LogicContext(const LogicContext&) = delete;
    LogicContext& operator=(const LogicContext&) = delete;

    // Plug-ins; set before the thread starts. Null ops put the stand-in back.
    void set_render(RenderLink& render) { render_ = &render; }
    void set_maintenance(MaintenanceOps* ops) { maintenance_ = ops ? ops : &no_maintenance_; }

    CommandChannel& channel() { return channel_; }
    StatusBoard& status() { return status_; }
    DialogGuard& dialogs() { return dialogs_; }

    SharedState& shared() { return shared_; }
    SerialLink& serial() { return serial_; }
    PacketBuffer& rx() { return rx_; }
    Settings& settings() { return settings_; }
    util::Queue<UiEvent>& ui_events() { return ui_q_; }
    RenderLink& render() { return *render_; }
    KeybindSink& keybinds() { return *keybinds_; }
    MaintenanceOps& maintenance() { return *maintenance_; }
    const LogicTiming& timing() const { return timing_; }
    std::int64_t now_ns() const { return timing_.clock->now_ns(); }

    // The thread's stop request; exit_app sets it too.
    util::Event& quit() { return quit_; }
    // The automatic firmware check runs on the first normal handshake after
    // start-up or a port choice.
    bool fw_check_on_connect() const { return fw_check_on_connect_; }
    void set_fw_check_on_connect(bool on) { fw_check_on_connect_ = on; }

    // Forgets the device, releases held keys and shows CONNECTING: at every
    // wait for a device, after a flash and on the watchdog.
    void _clear_device_runtime_state();
    // The port and the recorded rate back at the base rate.
    void reset_to_base_baud();
    // Both of the above: the device is gone or rebooting (after a flash, on the watchdog).
    void drop_link() {
        reset_to_base_baud();
        _clear_device_runtime_state();
    }

private:
    // Stand-ins for what is not wired; declared first, so they outlive the
    // pointers to them.
    NullRenderLink no_render_;
    NullKeybindSink no_keybinds_;
    NullMaintenanceOps no_maintenance_;

    SharedState& shared_;
    SerialLink& serial_;
    PacketBuffer& rx_;
    util::Queue<UiEvent>& ui_q_;
    Settings& settings_;
    RenderLink* render_;  // never null, nor the other seam pointers
    KeybindSink* keybinds_;
    MaintenanceOps* maintenance_ = &no_maintenance_;
    LogicTiming timing_;

    StatusBoard status_;
    CommandChannel channel_;
    DialogGuard dialogs_;
    util::Event quit_;
    bool fw_check_on_connect_ = true;
};

}  // namespace korvi
