#pragma once
// The one way into LogicThread's private steps, for tests that drive a single
// step of the state machine rather than the whole thread.
#include <cstdint>
#include <optional>

#include "logic/logic_thread.h"

namespace korvi {

struct LogicThreadTestAccess {
    static bool run_init_sequence(LogicThread& t) { return t._run_init_sequence(); }
    static void run_baud_negotiation(LogicThread& t) { t._run_baud_negotiation(); }
    static StreamLocals new_stream_locals(const LogicThread& t) { return t._new_stream_locals(); }
    static std::optional<StreamEnd> stream_pass(LogicThread& t, StreamLocals& locals) { return t._stream_pass(locals); }
    static std::optional<StreamEnd> ui_event_step(LogicThread& t, StreamLocals& locals) {
        return t._ui_event_step(locals);
    }
    static void drain_ui_events_preconnect(LogicThread& t) { t._drain_ui_events_preconnect(); }
    // What the wait for the device records: the port generation the connection is on.
    static void connected_on(LogicThread& t, std::uint64_t generation) { t.conn_generation_ = generation; }
    static const StreamSummary& summary(const LogicThread& t) { return t.summary_; }
};

}  // namespace korvi
