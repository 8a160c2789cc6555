#include "logic/logic_context.h"

#include "logic/log_tag.h"
#include "util/debug.h"

namespace korvi {

namespace {

// status_ and channel_ get this resolved clock in the initializer list, which runs before the
// constructor body patches timing_.clock.
const util::Clock& clock_or_steady(const util::Clock* clock) { return clock ? *clock : util::steady_clock(); }
}  // namespace

LogicContext::LogicContext(SharedState& shared, SerialLink& serial_thread, PacketBuffer& rx_pkt_buf,
                           util::Queue<UiEvent>& ui_event_queue, Settings& settings, RenderLink* render_thread,
                           util::Queue<UiMainOp>& ui_main_queue, KeybindSink* keybinds, LogicTiming timing)
    : shared_(shared),
      serial_(serial_thread),
      rx_(rx_pkt_buf),
      ui_q_(ui_event_queue),
      settings_(settings),
      render_(render_thread ? render_thread : &no_render_),
      keybinds_(keybinds ? keybinds : &no_keybinds_),
      timing_(timing),
      status_(shared, clock_or_steady(timing.clock)),
      channel_(serial_thread, rx_pkt_buf, shared, status_, clock_or_steady(timing.clock), timing.cmd_timeout_s),
      dialogs_(ui_main_queue) {
    // Patching the clock here keeps now_ns() from dereferencing null when the caller passed a null
    // clock.
    if (!timing_.clock) timing_.clock = &util::steady_clock();
}

// ---- Stand-ins -------------------------------------------------------------------

void NullUiEventHandler::drain_preconnect(LogicContext& logic) { logic.ui_events().clear(); }

// Discards at most one event per call, so the queue drains at the step's pace, and it never ends
// the stream loop.
std::optional<StreamEnd> NullUiEventHandler::stream_step(LogicContext& logic, StreamLocals&) {
    (void)logic.ui_events().get_nowait();
    return std::nullopt;
}

void NullMaintenanceOps::_start_fw_update_check() { _dbg("Firmware update check not available"); }

}  // namespace korvi
