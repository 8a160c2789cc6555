/*
 * Runs the logic thread's lifecycle around run(). start spawns one thread, which names itself,
 * calls run() inside a catch-all and then sets finished_. stop only raises the context's quit
 * event, and join_for or the destructor wait on finished_ before joining. The UI-handler wrappers
 * turn handler exceptions into log lines. The GetData dispatch decodes against the thread's own
 * screen shadow.
 */
#include "logic/logic_thread.h"

#include <exception>

#include "logic/log_tag.h"
#include "logic/stream_decode.h"
#include "util/debug.h"
#include "util/thread_name.h"
#include "util/thread_stop.h"

namespace korvi {

// Values outside the three enumerators fall through the switch to "disconnected".
std::string_view stream_end_name(StreamEnd end) {
    switch (end) {
        case StreamEnd::disconnected: return "disconnected";
        case StreamEnd::reinit: return "reinit";
        case StreamEnd::reconnect: return "reconnect";
    }
    return "disconnected";
}

LogicThread::LogicThread(LogicContext& context)
    : ctx_(context),
      shared_(context.shared()),
      serial_(context.serial()),
      rx_(context.rx()),
      channel_(context.channel()),
      status_(context.status()),
      timing_(context.timing()) {}

LogicThread::~LogicThread() {
    stop();
    util::join_after_stop(thread_, finished_, std::chrono::seconds(5), _dbg.tag, "LogicThread");
}

void LogicThread::start() {
    // A thread that already ran to its end is not started again, because finished_ stays set.
    if (thread_.joinable() || finished_.is_set()) return;
    thread_ = std::thread([this] { _run_guarded(); });
}

void LogicThread::stop() { ctx_.quit().set(); }

bool LogicThread::join_for(std::chrono::nanoseconds timeout) {
    if (!thread_.joinable()) return true;
    if (!finished_.wait(timeout)) return false;
    thread_.join();
    return true;
}

void LogicThread::_run_guarded() {
    util::name_this_thread("LogicThread");
    try {
        run();
    } catch (...) {
        _dbg("Logic thread error: " + util::current_exception_text());
    }
    // This is set even when run() threw, so join_for does not time out on a body that ended by an
    // exception.
    finished_.set();
}

// ---- The installed UI-event handler -------------------------------------------------

void LogicThread::_drain_ui_events_preconnect() {
    try {
        ui_handler_->drain_preconnect(ctx_);
    } catch (...) {
        _dbg("UI event error: " + util::current_exception_text());
    }
}

std::optional<StreamEnd> LogicThread::_ui_event_step(StreamLocals& locals) {
    try {
        return ui_handler_->stream_step(ctx_, locals);
    } catch (...) {
        _dbg("UI event error: " + util::current_exception_text());
        // A handler exception counts as no end, so the stream loop carries on.
        return std::nullopt;
    }
}

void LogicThread::_process_getdata_response(const Packet& pkt) {
    dispatch_getdata_response(StreamDecodeContext{shared_, screen_shadow_, ctx_.keybinds(), *timing_.clock},
                              pkt.payload);
}

}  // namespace korvi
