/*
 * Drives the logic thread's connection state machine against a fake link, reading the state it
 * shows through SharedState's dbg_neg_state and the commands the link recorded. MachineRig
 * installs a scripted handshake responder. Tests stand in for the serial thread by stamping a
 * valid frame into SharedState, which takes a plugged rig from CONNECTING through the handshake to
 * STREAMING. Each test then changes one thing and checks where the machine lands and what was
 * sent: unplugging, switching port, requesting re-init, a watchdog expiry on a manual clock, or a
 * throwing UI drain. The baud negotiation table calls the negotiation step directly, without
 * starting the thread.
 */
#include <gtest/gtest.h>

#include "logic_fixture.h"
#include "util/clock.h"

namespace korvi::testing {
namespace {

// Real time, short polls; the watchdog only fires where a test wants it.
LogicTiming machine_timing(std::int64_t watchdog_ns = 60'000'000'000) {
    // The default watchdog of 60'000'000'000 ns is 60 s, far beyond any real-time test. Only the
    // firmware check test, which moves a manual clock, reaches it.
    LogicTiming t = fast_timing();
    // A 1 ms first take keeps each pass short, so the UI drain counters the tests wait on rise
    // quickly.
    t.first_take_timeout_s = 0.001;
    t.watchdog_ns = watchdog_ns;
    return t;
}

// Every rig starts with a handshake responder built from the given script. Tests that need a
// different device replace it with set_responder.
struct MachineRig : LogicRig {
    explicit MachineRig(LogicTiming t = machine_timing(), HandshakeScript script = {}) : LogicRig(t) {
        link.set_responder(handshake_responder(script));
    }
    // Ends the thread for tests that never call finish. The 5 s join still reports a thread that
    // hangs after a failed ASSERT.
    ~MachineRig() {
        logic.stop();
        EXPECT_TRUE(logic.join_for(std::chrono::seconds(5)));
    }
    // Lets a test end the thread at a chosen point. The ASSERT stops the test at once if the
    // thread does not end within 5 s.
    void finish() {
        logic.stop();
        ASSERT_TRUE(logic.join_for(std::chrono::seconds(5)));
    }
    // A valid frame, as the serial thread stamps it, at a time of the test's clock.
    void stamp_valid_at(std::int64_t now_ns) {
        // Time and count change in one locked step, so the logic thread never sees a new count
        // with an old time.
        with_lock([&](SharedState& s) {
            s.last_valid_pkt_ns = now_ns;
            s.valid_pkt_count += 1;
        });
    }
    // A pass waits for its first frame: CONNECTING shown, the device's state
    // cleared (connecting set) and no frame's time kept. The CONNECTING a pass
    // ends with still holds its last frame's time; the next pass's reset clears
    // that time and the flag together.
    bool wait_for_connecting() {
        // All three conditions are read under one lock. A frame stamped after this returns
        // therefore lands in a pass that has already reset, and that reset cannot erase it.
        return wait_until([&] {
            return with_lock([](SharedState& s) {
                return s.dbg_neg_state == "CONNECTING" && s.connecting && s.last_valid_pkt_ns == 0;
            });
        });
    }
};

// The rig is never plugged, so the thread stays in WAITING_PORT yet still drains UI events. Five
// drains leave time for the queued event to be taken, and the handled list is read only after
// finish, when the thread no longer touches it.
TEST(StateMachine, NoPortWaitsAndHandlesEvents) {
    MachineRig rig;
    rig.logic.start();
    rig.ui_q.put(UiEvent{UiEventKind::skin_dirs_refresh, {}});
    ASSERT_TRUE(wait_until([&] { return rig.ui.drains >= 5; }));
    EXPECT_EQ(rig.neg_state(), "WAITING_PORT");
    rig.finish();
    EXPECT_EQ(rig.ui.handled, (std::vector<UiEvent>{{UiEventKind::skin_dirs_refresh, {}}}));
    EXPECT_TRUE(rig.link.sent().empty());
}

// Nothing is stamped, so the machine must stay CONNECTING. Twenty further drains span many passes,
// and the empty sent list shows no command goes out before the device speaks.
TEST(StateMachine, SilentDeviceStaysConnectingAndNothingIsWritten) {
    MachineRig rig;
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    const int drains = rig.ui.drains;
    ASSERT_TRUE(wait_until([&] { return rig.ui.drains >= drains + 20; }));
    EXPECT_EQ(rig.neg_state(), "CONNECTING");
    rig.with_lock([](SharedState& s) {
        EXPECT_TRUE(s.connecting);
        EXPECT_FALSE(s.connected);
    });
    rig.finish();
    EXPECT_TRUE(rig.link.sent().empty());
}

// One stamped frame is enough to connect, run the handshake and stream. fw_check_on_connect is
// false afterwards because the single check used up the arming.
TEST(StateMachine, FirstValidFrameConnectsAndRunsTheHandshake) {
    MachineRig rig;
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.stamp_valid();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    rig.with_lock([](SharedState& s) {
        EXPECT_TRUE(s.connected);
        EXPECT_FALSE(s.connecting);
        EXPECT_GT(s.connected_since_ns, 0);
        EXPECT_TRUE(s.device_supports_cmds);
        EXPECT_EQ(s.baud_rate, 115200);
    });
    EXPECT_EQ(rig.maint.fw_checks, 1);
    rig.finish();
    EXPECT_FALSE(rig.ctx.fw_check_on_connect());
    EXPECT_EQ(rig.link.sent().front().name, "SetStreamModeV2");
    EXPECT_EQ(rig.link.count("SetBaud"), 0u);  // negotiation is off
}

// With stream_ack off the device never acknowledges SetStreamModeV2. The machine still reaches
// STREAMING, but normal_mode stays false, no firmware check runs, and the check stays armed for a
// later connection.
TEST(StateMachine, LegacyFallbackSkipsTheFirmwareCheckAndStaysArmed) {
    HandshakeScript script;
    script.stream_ack = false;
    MachineRig rig(machine_timing(), script);
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.stamp_valid();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.normal_mode; }));
    rig.finish();
    EXPECT_EQ(rig.maint.fw_checks, 0);
    EXPECT_TRUE(rig.ctx.fw_check_on_connect());
}

// The watchdog reads the test's clock: it fires when the test moves the clock
// past its limit, never because a loaded machine was slow. Its only frame is the
// one that connects, sent as soon as the pass shows it waits: that frame's time
// must be what the watchdog counts from.
TEST(StateMachine, FirmwareCheckOncePerArming) {
    // The watchdog reads this clock, so time passes only when the test calls advance_ns.
    util::ManualClock clock;
    LogicTiming timing = machine_timing();
    timing.clock = &clock;
    MachineRig rig(timing);
    DebugCapture dbg;
    rig.link.plug();
    rig.logic.start();
    // A single connect waits for a fresh pass, stamps a frame at the clock's current time, and
    // waits until the count of SetStreamModeV2 commands reaches `handshakes` while the machine
    // streams. It then moves the clock by exactly the watchdog limit and waits for the thread's
    // timeout line.
    auto connect = [&](std::size_t handshakes) {
        ASSERT_TRUE(rig.wait_for_connecting());
        rig.stamp_valid_at(clock.now_ns());
        ASSERT_TRUE(wait_until([&] {
            return rig.link.count("SetStreamModeV2") >= handshakes && rig.neg_state() == "STREAMING";
        }));
        // Silence for the watchdog's whole limit.
        clock.advance_ns(timing.watchdog_ns);
        ASSERT_TRUE(wait_until([&] { return dbg.has("[Logic] No valid packets for >2s; returning to CONNECTING state"); }));
        dbg.clear();
    };
    connect(1);
    EXPECT_EQ(rig.maint.fw_checks, 1);
    // A second connection on the same arming sends its own handshake but runs no second firmware
    // check.
    connect(2);
    EXPECT_EQ(rig.maint.fw_checks, 1);
    // An open_port event re-arms the check. Waiting for an empty queue makes sure the event was
    // taken before the third connection starts.
    rig.ui_q.put(UiEvent{UiEventKind::open_port, UiPort{"x"}});
    ASSERT_TRUE(wait_until([&] { return rig.ui_q.empty(); }));
    connect(3);
    EXPECT_EQ(rig.maint.fw_checks, 2);
}

// A re-init request re-runs the handshake on the open connection. The device answers the first
// handshake with the default script and later ones without a menu.
TEST(StateMachine, ReinitRunsTheHandshakeAgainOnTheSameConnection) {
    HandshakeScript second;
    second.has_menu = false;  // the restarted device no longer offers its menu
    MachineRig rig;
    std::atomic<int> handshakes{0};
    // The count rises before the choice is made. The first SetStreamModeV2 (count 1) and every
    // query before the second one go to `first`; from the second SetStreamModeV2 (count 2) on,
    // `again` answers.
    rig.link.set_responder([&, first = handshake_responder({}), again = handshake_responder(second)](
                               FakeLink& l, const SentCommand& c) {
        if (c.name == "SetStreamModeV2") ++handshakes;
        (handshakes <= 1 ? first : again)(l, c);
    });
    DebugCapture dbg;
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.stamp_valid();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    const auto combo = rig.with_lock([](SharedState& s) { return s.menu_combo; });
    ASSERT_TRUE(combo);
    // This flag is what triggers the re-init here.
    rig.with_lock([](SharedState& s) { s.unexpected_legacy_pkt = true; });
    ASSERT_TRUE(wait_until([&] { return handshakes >= 2 && rig.neg_state() == "STREAMING"; }));
    EXPECT_TRUE(dbg.has("[Logic] Re-init requested – reverting baud and resetting mode state"));
    // Re-init puts the port back to 115200 with a single baud call.
    EXPECT_EQ(rig.link.baud_calls(), (std::vector<std::int64_t>{115200}));
    // The connection survives the re-init: connected stays set and the last frame time is kept.
    // connected_since_ns is reset to 0, and cap_has_menu follows the second handshake.
    // cap_has_menu_combo and menu_combo still hold what the first handshake found.
    rig.with_lock([&](SharedState& s) {
        EXPECT_TRUE(s.connected);
        EXPECT_EQ(s.connected_since_ns, 0);
        EXPECT_FALSE(s.cap_has_menu);
        EXPECT_TRUE(s.cap_has_menu_combo);
        EXPECT_EQ(s.menu_combo, combo);
        EXPECT_NE(s.last_valid_pkt_ns, 0);
        EXPECT_TRUE(s.device_supports_cmds);
    });
    rig.finish();
    EXPECT_EQ(rig.maint.fw_checks, 1);
}

// Unplugging while streaming returns the machine to WAITING_PORT and clears connected,
// device_supports_cmds and device_name.
TEST(StateMachine, UnplugGoesBackToWaitingForAPort) {
    MachineRig rig;
    DebugCapture dbg;
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.stamp_valid();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    rig.link.unplug();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "WAITING_PORT"; }));
    EXPECT_TRUE(dbg.has("[Logic] Serial port disconnected"));
    rig.with_lock([](SharedState& s) {
        EXPECT_FALSE(s.connected);
        EXPECT_FALSE(s.device_supports_cmds);
        EXPECT_EQ(s.device_name, "");
    });
}

TEST(StateMachine, PortSwitchedDuringTheHandshakeGetsAHandshakeOfItsOwn) {
    MachineRig rig;
    std::atomic<bool> switched{false};
    // exchange(true) makes the simulated port switch happen once, on the first GetVersion only.
    rig.link.set_responder([&, inner = handshake_responder({})](FakeLink& l, const SentCommand& c) {
        // The user picks another port while the queries run; the serial
        // thread has the new one open before the handshake is over.
        if (c.name == "GetVersion" && !switched.exchange(true)) l.plug();
        inner(l, c);
    });
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.stamp_valid();
    // The first pass's handshake sends one SetStreamModeV2 and then falls back to CONNECTING. The
    // new port is not treated as streaming until its own first frame and its own handshake.
    ASSERT_TRUE(wait_until([&] { return switched.load() && rig.neg_state() == "CONNECTING"; }));
    EXPECT_EQ(rig.link.count("SetStreamModeV2"), 1u);
    rig.stamp_valid();  // the new device's first frame
    ASSERT_TRUE(wait_until([&] { return rig.link.count("SetStreamModeV2") == 2u && rig.neg_state() == "STREAMING"; }));
}

// Covers both waiting states, WAITING_PORT unplugged and CONNECTING plugged, each with a fresh
// rig. finish fails the test if stop does not end the thread within 5 s.
TEST(StateMachine, StopEndsTheThreadFromEveryWaitingState) {
    for (int plugged : {0, 1}) {
        MachineRig rig;
        if (plugged) rig.link.plug();
        rig.logic.start();
        ASSERT_TRUE(wait_until([&] { return rig.neg_state() == (plugged ? "CONNECTING" : "WAITING_PORT"); }));
        rig.finish();
    }
}

// The drain throws on every pass, and the drain count still rises to five with the error logged,
// so the thread outlives the failures. Plugging in afterwards shows the loop still moves on to
// CONNECTING.
TEST(StateMachine, FailuresInsideAPassDoNotEndTheThread) {
    MachineRig rig;
    DebugCapture dbg;
    rig.ui.throw_in_drain = true;
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.ui.drains >= 5; }));
    EXPECT_TRUE(dbg.has("[Logic] UI event error: drain blew up"));
    rig.ui.throw_in_drain = false;
    rig.link.plug();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
}

// ---- Baud negotiation (its constant is off in the program; flipped here) ----

TEST(StateMachine, BaudNegotiationRunsWhenSwitchedOn) {
    LogicTiming t = machine_timing();
    // Negotiation is switched on here through the timing, while the script acknowledges SetBaud.
    t.enable_baud_negotiation = true;
    HandshakeScript script;
    script.ack_set_baud = true;
    MachineRig rig(t, script);
    DebugCapture dbg;
    std::vector<std::string> states;
    std::mutex mu;
    // Records the machine state at every command, so the test can later find BAUD_NEG among them.
    rig.link.set_responder([&, inner = handshake_responder(script)](FakeLink& l, const SentCommand& c) {
        {
            std::lock_guard lk(mu);
            states.push_back(rig.neg_state());
        }
        inner(l, c);
    });
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.stamp_valid();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    // The recorded rate and a single port baud call both show the switch to 1000000.
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.baud_rate; }), 1000000);
    EXPECT_EQ(rig.link.baud_calls(), (std::vector<std::int64_t>{1000000}));
    EXPECT_TRUE(dbg.has("[Logic] First ACKed baud: 1000000"));
    // Above the base rate the stream loop keeps the link alive.
    ASSERT_TRUE(wait_until([&] { return rig.link.count("GetConnected") >= 2; }));
    rig.finish();
    // The thread has been joined, but the lock is still taken because the responder wrote `states`
    // under it.
    std::lock_guard lk(mu);
    EXPECT_NE(std::find(states.begin(), states.end(), "BAUD_NEG"), states.end());
}

// One row per case: force_low is the setting, device_acks says whether SetBaud is acknowledged,
// and port_ok says whether the port accepts the new rate. The rest are expectations: the SetBaud
// count, the baud calls in order, the final recorded rate, and one debug line that must appear.
struct BaudCase {
    bool force_low;
    bool device_acks;
    bool port_ok;
    std::size_t set_baud_cmds;
    std::vector<std::int64_t> port_bauds;
    std::int64_t baud_rate;
    std::string line;
};
// gtest prints a case through this in failure output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << (c.force_low ? "forced low" : "high") << (c.device_acks ? ", acks" : ", no ack")
        << (c.port_ok ? ", port switches" : ", port fails");
}

class BaudNegotiation : public ::testing::TestWithParam<BaudCase> {};

// Runs only the negotiation step, with no thread started, from a recorded rate of 115200.
TEST_P(BaudNegotiation, Table) {
    const auto& c = GetParam();
    LogicRig rig;
    DebugCapture dbg;
    rig.link.plug();
    rig.link.set_baud_result(c.port_ok);
    rig.settings.set("force_low_baud", c.force_low ? 1 : 0);
    rig.link.set_responder([&](FakeLink& l, const SentCommand& cmd) {
        // Every SetBaud must carry 00 0F 42 40, which is 0x000F4240 = 983040 + 16896 + 64 =
        // 1000000 read big-endian, so 1000000 is the only rate offered.
        EXPECT_EQ(cmd.params, (Bytes{0x00, 0x0F, 0x42, 0x40}));
        if (c.device_acks)
            l.ack(cmd);
        else
            l.nack(cmd);
    });
    // Sets the starting rate the negotiation runs from.
    rig.with_lock([](SharedState& s) { s.baud_rate = 115200; });
    LogicThreadTestAccess::run_baud_negotiation(rig.logic);
    EXPECT_EQ(rig.link.count("SetBaud"), c.set_baud_cmds);
    EXPECT_EQ(rig.link.baud_calls(), c.port_bauds);
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.baud_rate; }), c.baud_rate);
    EXPECT_TRUE(dbg.has(c.line)) << c.line;
}

// Rows three and four are the same case with different lines, so a rate the device does not
// acknowledge must log both lines, with the port left at 115200. In the last row the device
// acknowledges but the port refuses, so the port is tried at 1000000, set back to 115200, and that
// rate is recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaudNegotiation,
    ::testing::Values(BaudCase{true, true, true, 0, {}, 115200, "[Logic] force_low_baud – skipping baud negotiation"},
                      BaudCase{false, true, true, 1, {1000000}, 1000000, "[Logic] First ACKed baud: 1000000"},
                      BaudCase{false, false, true, 1, {115200}, 115200, "[Logic] Baud 1000000 not ACKed – trying next"},
                      BaudCase{false, false, true, 1, {115200}, 115200, "[Logic] Baud negotiation failed – using 115200"},
                      // the port cannot take the rate: the recorded rate stays at the base
                      BaudCase{false, true, false, 1, {1000000, 115200}, 115200,
                               "[Logic] Baud negotiation failed – using 115200"}));

}  // namespace
}  // namespace korvi::testing
