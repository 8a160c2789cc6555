/*
 * Builds one complete LogicThread per test and gives tests handles on each part. LogicRig owns the
 * shared state, the packet buffer, both queues, the settings, the fake link and the fakes, and
 * wires them into a LogicContext and LogicThread. FakeUiHandler and FakeMaintenance stand in for
 * the UI dispatch and maintenance hooks and record what the logic asks of them. DebugCapture
 * replaces the global debug sink for its lifetime. Tests read and write SharedState only through
 * with_lock.
 */
#pragma once
// A logic thread wired to the in-process fake link, a real packet buffer, a
// manual clock and settings in a scratch directory, with debug lines captured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "app/settings.h"
#include "logic/logic_thread.h"
#include "logic_thread_access.h"
#include "support/fake_handshake.h"
#include "support/fake_link.h"
#include "support/recording_keybinds.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "util/debug.h"

namespace korvi::testing {

// Installs a process-wide debug sink, so only one capture should be alive at a time. Only lines
// emitted while it exists are kept.
class DebugCapture {
public:
    DebugCapture() {
        util::set_debug(true);
        // The sink can be called from whichever thread logs, so each append takes the mutex.
        util::set_debug_sink([this](const std::string& line) {
            std::lock_guard lk(mu_);
            lines_.push_back(line);
        });
    }
    // Restores an empty sink and turns debug output off, so later tests do not log into a
    // destroyed capture.
    ~DebugCapture() {
        util::set_debug_sink({});
        util::set_debug(false);
    }
    // Returns a copy taken under the lock, so the caller can inspect it while logging goes on.
    std::vector<std::string> lines() const {
        std::lock_guard lk(mu_);
        return lines_;
    }
    // Exact whole-line match. has_prefix is the loose variant, used to prove that no line of a
    // kind was logged.
    bool has(std::string_view line) const {
        std::lock_guard lk(mu_);
        for (const auto& l : lines_)
            if (l == line) return true;
        return false;
    }
    bool has_prefix(std::string_view prefix) const {
        std::lock_guard lk(mu_);
        for (const auto& l : lines_)
            if (std::string_view(l).starts_with(prefix)) return true;
        return false;
    }
    void clear() {
        std::lock_guard lk(mu_);
        lines_.clear();
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

// Records the UI-event calls; optionally ends the stream loop on its next step.
class FakeUiHandler final : public UiEventHandler {
public:
    // Throws before draining when throw_in_drain is set, so the queued events stay queued.
    // Otherwise it empties the UI queue through take.
    void drain_preconnect(LogicContext& logic) override {
        ++drains;
        if (throw_in_drain) throw std::runtime_error("drain blew up");
        while (auto e = logic.ui_events().get_nowait()) take(logic, *e);
    }
    // Mimics the real dispatch's one effect the state machine cares about.
    void take(LogicContext& logic, const UiEvent& e) {
        // open_port is the one event with an effect here. Every event, including open_port, is
        // appended to handled.
        if (e.kind == UiEventKind::open_port) logic.set_fw_check_on_connect(true);
        handled.push_back(e);
    }
    // Logs the step time, then throws at most once per throw_next, since the flag is cleared
    // first. It handles at most one queued event per step and returns end_next once before
    // clearing it; nullopt keeps the stream loop running.
    std::optional<StreamEnd> stream_step(LogicContext& logic, StreamLocals& locals) override {
        ++steps;
        step_times.push_back(locals.now_ns);
        if (throw_next) {
            throw_next = false;
            throw std::runtime_error("handler blew up");
        }
        if (auto e = logic.ui_events().get_nowait()) take(logic, *e);
        auto r = end_next;
        end_next.reset();
        return r;
    }
    std::atomic<int> drains{0};
    std::atomic<int> steps{0};
    std::vector<UiEvent> handled;
    std::vector<std::int64_t> step_times;
    std::optional<StreamEnd> end_next;
    bool throw_next = false;
    std::atomic<bool> throw_in_drain{false};
};

class FakeMaintenance final : public NullMaintenanceOps {
public:
    // Only counts calls, so tests can check how many firmware checks were started.
    void _start_fw_update_check() override { ++fw_checks; }
    std::atomic<int> fw_checks{0};
};

// Short waits so silent cases cost milliseconds.
inline LogicTiming fast_timing(const util::Clock* clock = nullptr) {
    LogicTiming t;
    // A null clock leaves LogicTiming's own clock in place.
    if (clock) t.clock = clock;
    t.cmd_timeout_s = 0.002;
    t.port_wait = std::chrono::milliseconds(2);
    t.connecting_poll = std::chrono::milliseconds(1);
    t.first_take_timeout_s = 0.0;
    t.error_backoff = std::chrono::milliseconds(1);
    return t;
}


// Members are built in declaration order, and the initialiser list relies on that: dir before
// settings, rx before link, and every part before ctx, which comes before logic. Reordering the
// members would pass unbuilt objects to constructors.
struct LogicRig {
    explicit LogicRig(LogicTiming timing = fast_timing(), bool with_keybinds = true)
        : settings((dir / "settings.json").string()),
          link(rx),
          ctx(shared, link, rx, ui_q, settings, nullptr, main_q, with_keybinds ? &keys : nullptr, timing),
          logic(ctx) {
        // Handler and maintenance fakes are attached before any step runs, so the real hooks are
        // never used.
        logic.set_ui_handler(&ui);
        logic.set_maintenance(&maint);
    }
    TempDir dir;
    SharedState shared;
    PacketBuffer rx{16};
    util::Queue<UiEvent> ui_q;
    util::Queue<UiMainOp> main_q;
    Settings settings;
    FakeLink link;
    RecordingKeybinds keys;
    FakeUiHandler ui;
    FakeMaintenance maint;
    LogicContext ctx;
    LogicThread logic;

    template <class F>
    auto with_lock(F&& f) {
        // Holds shared.lock while f runs and returns whatever f returns, void included.
        std::lock_guard lk(shared.lock);
        return f(shared);
    }
    std::string neg_state() {
        return with_lock([](SharedState& s) { return s.dbg_neg_state; });
    }
    // What the serial thread does for every valid frame.
    void stamp_valid() {
        // Stamps with util::steady_clock(), not with any clock passed in through timing.
        with_lock([](SharedState& s) {
            s.last_valid_pkt_ns = util::steady_clock().now_ns();
            s.valid_pkt_count += 1;
        });
    }
};

}  // namespace korvi::testing
