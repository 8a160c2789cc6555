/*
 * Tests one pass of the logic thread's stream loop, run through LogicThreadTestAccess::stream_pass
 * under a manual clock. StreamRig starts in a connected, normal-mode state. Each test adjusts
 * shared state under the lock, queues stream packets or UI events, then calls pass_at to move the
 * clock and run a single pass. A pass returns an empty optional to keep streaming, or a StreamEnd
 * saying why the loop stops. Tables cover the silence watchdog, the unexpected-legacy-packet check
 * and the baud-rate error fallback; single tests cover stop, port loss, intake, packet rate, UI
 * step spacing and keepalives.
 */
#include <gtest/gtest.h>

#include "logic_fixture.h"

namespace korvi::testing {
namespace {

// Start time of every rig's manual clock in nanoseconds; all pass times below are offsets from it.
constexpr std::int64_t T0 = 100'000'000'000;
// Colour the tests expect on the watchdog and re-init warning statuses.
constexpr Rgb WARN{220, 200, 120};

// Rig already in streaming state: plugged link, connection tied to the link's current open
// generation, normal mode with command support, and a valid packet seen at T0.
struct StreamRig : LogicRig {
    StreamRig() : LogicRig(fast_timing(&clock)) {
        link.plug();
        // Tying the connection to this generation is what lets a later plug end the pass, as
        // AnotherPortOpenedMeanwhileEndsTheLoop checks.
        LogicThreadTestAccess::connected_on(logic, link.open_generation());
        with_lock([](SharedState& s) {
            s.connected = true;
            s.normal_mode = true;
            s.device_supports_cmds = true;
            s.last_valid_pkt_ns = T0;
        });
        // Per-loop locals (perf_pkts, last_keepalive_ns) carry over between passes, so tests that
        // call pass_at repeatedly see counters and timers accumulate.
        locals = LogicThreadTestAccess::new_stream_locals(logic);
    }
    // Moves the clock first, so the pass stamps packets and checks timers against t.
    std::optional<StreamEnd> pass_at(std::int64_t t) {
        clock.set_ns(t);
        return LogicThreadTestAccess::stream_pass(logic, locals);
    }
    util::ManualClock clock{T0};
    StreamLocals locals;
};

struct WatchdogCase {
    // The value is stored as-is into last_valid_pkt_ns, so the rows use T0 itself or 0.
    std::int64_t last_valid;  // relative to T0, or 0 for never
    std::int64_t silence;     // clock minus T0
    bool normal_mode;
    bool ascii_live;
    bool fires;
};
// Lets gtest name failing rows readably; the expected outcome is left out of the name.
[[maybe_unused]] void PrintTo(const WatchdogCase& c, std::ostream* os) {
    *os << "last valid " << c.last_valid << ", silence " << c.silence << (c.normal_mode ? ", normal" : "")
        << (c.ascii_live ? ", ascii live" : "");
}

class StreamWatchdog : public ::testing::TestWithParam<WatchdogCase> {};

// Watchdog rule from the table: it fires once the clock is at least 2 s past the last valid
// packet. It is skipped when no valid packet was ever seen (0), or when legacy text is live
// outside normal mode.
TEST_P(StreamWatchdog, Table) {
    const auto& c = GetParam();
    StreamRig rig;
    DebugCapture dbg;
    rig.with_lock([&](SharedState& s) {
        s.last_valid_pkt_ns = c.last_valid;
        s.normal_mode = c.normal_mode;
        s.legacy_ascii_live = c.ascii_live;
    });
    // Row one: gap = (T0 + 2'000'000'000) - T0 = 2 s, exactly the limit, and it fires; the row
    // with one nanosecond less does not.
    auto end = rig.pass_at(T0 + c.silence);
    if (!c.fires) {
        EXPECT_FALSE(end);
        return;
    }
    // On firing, the port is set back to 115200 once, held keys are released once, and the state
    // flips from connected to connecting.
    ASSERT_EQ(end, StreamEnd::reconnect);
    EXPECT_TRUE(dbg.has("[Logic] No valid packets for >2s; returning to CONNECTING state"));
    EXPECT_EQ(rig.link.baud_calls(), (std::vector<std::int64_t>{115200}));
    EXPECT_EQ(rig.keys.releases(), 1);
    rig.with_lock([&](SharedState& s) {
        EXPECT_TRUE(s.connecting);
        EXPECT_FALSE(s.connected);
        EXPECT_EQ(s.baud_rate, 115200);
        ASSERT_TRUE(s.status);
        // Status expires 2 s after the pass time; for row one that is T0 + 4'000'000'000.
        EXPECT_EQ(*s.status, (StatusMessage{"Waiting for device...", WARN, T0 + c.silence + 2'000'000'000}));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamWatchdog,
                         ::testing::Values(WatchdogCase{T0, 2'000'000'000, true, false, true},
                                           WatchdogCase{T0, 1'999'999'999, true, false, false},
                                           WatchdogCase{0, 50'000'000'000, true, false, false},
                                           // legacy text outside V2 mode: any silence is fine
                                           WatchdogCase{T0, 50'000'000'000, false, true, false},
                                           WatchdogCase{T0, 2'000'000'000, true, true, true},
                                           WatchdogCase{T0, 2'000'000'000, false, false, true}));

// Reinit is expected only in the row where both normal mode and command support hold.
struct LegacyCase {
    bool normal, supports, reinit;
};
[[maybe_unused]] void PrintTo(const LegacyCase& c, std::ostream* os) {
    *os << (c.normal ? "normal" : "legacy") << (c.supports ? ", commands" : ", no commands");
}

class StreamLegacyCheck : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(StreamLegacyCheck, Table) {
    const auto& c = GetParam();
    StreamRig rig;
    DebugCapture dbg;
    rig.with_lock([&](SharedState& s) {
        s.normal_mode = c.normal;
        s.device_supports_cmds = c.supports;
        s.unexpected_legacy_pkt = true;
    });
    // The flag is cleared on every pass, whether or not a re-init follows.
    auto end = rig.pass_at(T0 + 1);
    EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.unexpected_legacy_pkt; }));
    if (!c.reinit) {
        EXPECT_FALSE(end);
        // When no re-init happens, the flag is dropped silently and no status is set.
        EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.status.has_value(); }));
        return;
    }
    EXPECT_EQ(end, StreamEnd::reinit);
    EXPECT_TRUE(dbg.has("[Logic] Unexpected legacy packet in normal mode – triggering re-init"));
    auto st = rig.with_lock([](SharedState& s) { return s.status; });
    ASSERT_TRUE(st);
    // This status lives 3 s, one second longer than the watchdog's: T0 + 1 + 3'000'000'000.
    EXPECT_EQ(*st, (StatusMessage{"Device restarted – re-initialising…", WARN, T0 + 1 + 3'000'000'000}));
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamLegacyCheck,
                         ::testing::Values(LegacyCase{true, true, true}, LegacyCase{true, false, false},
                                           LegacyCase{false, true, false}, LegacyCase{false, false, false}));

// Stop is checked before intake: the queued frame stays in rx and not even the stream summary is
// printed.
TEST(StreamLoop, StopEndsBeforeTakingPacketsAndPrintsNothing) {
    StreamRig rig;
    DebugCapture dbg;
    rig.link.push_stream("cN64:\x01\x02\x03\x04");
    rig.logic.stop();
    EXPECT_EQ(rig.pass_at(T0 + 1), StreamEnd::disconnected);
    EXPECT_EQ(rig.rx.size(), 1u);
    EXPECT_TRUE(dbg.lines().empty());
}

// On port loss the stream summary, empty here, is printed before the disconnect line.
TEST(StreamLoop, PortLossPrintsTheSummaryFirst) {
    StreamRig rig;
    DebugCapture dbg;
    rig.link.unplug();
    EXPECT_EQ(rig.pass_at(T0 + 1), StreamEnd::disconnected);
    EXPECT_EQ(dbg.lines(),
              (std::vector<std::string>{"[Stream Summary] (no samples)", "[Logic] Serial port disconnected"}));
}

TEST(StreamLoop, AnotherPortOpenedMeanwhileEndsTheLoop) {
    StreamRig rig;
    rig.link.plug();  // a new open while the old connection still looks alive
    EXPECT_EQ(rig.pass_at(T0 + 1), StreamEnd::disconnected);
}

// Intake drains every stream packet but leaves the response in rx. Each stream packet counts
// toward perf_pkts, stamps last_stream_pkt_ns with the pass time and adds a sample under its
// payload key.
TEST(StreamLoop, IntakeDrainsEveryPacketAndStampsIt) {
    StreamRig rig;
    for (int i = 0; i < 5; ++i) rig.link.push_stream("Unknown:xyz");
    rig.rx.push(Packet{PKT_RESP, 9, to_bytes("OK:GetDevice")});  // a reply stays for its taker
    EXPECT_FALSE(rig.pass_at(T0 + 7));
    EXPECT_EQ(rig.rx.size(), 1u);
    EXPECT_EQ(rig.locals.perf_pkts, 5);
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.last_stream_pkt_ns; }), T0 + 7);
    EXPECT_EQ(LogicThreadTestAccess::summary(rig.logic).samples().at("Unknown").size(), 5u);
}

// The rate is counted over a window. At T0 + 1000 the window is still open, so the rate stays 0.
// At T0 + 2 s the rate is 4 packets / 2 s = 2.0 and the count resets; at T0 + 3 s no packets
// arrived, giving 0.0.
TEST(StreamLoop, PacketRateOverTheWindow) {
    StreamRig rig;
    for (int i = 0; i < 4; ++i) rig.link.push_stream("Unknown:1");
    EXPECT_FALSE(rig.pass_at(T0 + 1000));
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.rx_stream_pps; }), 0.0);  // window not over
    // Keeps the 2 s watchdog from ending the pass at T0 + 2 s.
    rig.with_lock([](SharedState& s) { s.last_valid_pkt_ns = T0 + 2'000'000'000; });
    EXPECT_FALSE(rig.pass_at(T0 + 2'000'000'000));
    EXPECT_DOUBLE_EQ(rig.with_lock([](SharedState& s) { return s.rx_stream_pps; }), 2.0);
    EXPECT_EQ(rig.locals.perf_pkts, 0);
    EXPECT_FALSE(rig.pass_at(T0 + 3'000'000'000));
    EXPECT_DOUBLE_EQ(rig.with_lock([](SharedState& s) { return s.rx_stream_pps; }), 0.0);
}

// A pad held still is no new input, but every one of its frames is a packet.
TEST(StreamLoop, RepeatedControllerFramesAreCountedButNotNews) {
    // The first frame of a run is news and sets ctrl_timestamp; repeats of the same frame only
    // count as packets.
    StreamRig rig;
    using namespace std::string_view_literals;
    const std::string_view rest = "cN64:\0\0\0\0"sv, a = "cN64:\x80\0\0\0"sv;
    for (std::string_view p : {rest, rest, rest}) rig.link.push_stream(p);
    EXPECT_FALSE(rig.pass_at(T0 + 1000));
    EXPECT_EQ(rig.locals.perf_pkts, 3);
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.ctrl_timestamp; }), T0 + 1000);
    for (std::string_view p : {rest, a, a}) rig.link.push_stream(p);
    // Keeps the watchdog quiet at the one-second pass.
    rig.with_lock([](SharedState& s) { s.last_valid_pkt_ns = T0 + 1'000'000'000; });
    EXPECT_FALSE(rig.pass_at(T0 + 1'000'000'000));
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.ctrl_timestamp; }), T0 + 1'000'000'000);
    // Six frames arrived in the first second: 6 / 1 s = 6.0.
    EXPECT_DOUBLE_EQ(rig.with_lock([](SharedState& s) { return s.rx_stream_pps; }), 6.0);
    // Only the press was news: the frames after it keep its stamp.
    for (std::string_view p : {a, a}) rig.link.push_stream(p);
    EXPECT_FALSE(rig.pass_at(T0 + 1'000'000'500));
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.ctrl_timestamp; }), T0 + 1'000'000'000);
    // The count was reset when the window closed, so only the two new frames remain.
    EXPECT_EQ(rig.locals.perf_pkts, 2);
}

// Forty passes 5 ms apart span 200 ms and yield 20 UI steps, so steps are at least 10 ms apart.
// Each step takes one queued event in order, and steps after the queue empties handle nothing.
TEST(StreamLoop, UiStepsAreSpacedAndTakeOneEventEach) {
    StreamRig rig;
    for (int i = 0; i < 10; ++i) rig.ui_q.put(UiEvent{UiEventKind::cmd, UiText{std::to_string(i)}});
    for (int i = 1; i <= 40; ++i) {
        // Moves the last valid packet along with the clock so the watchdog never fires during the
        // run.
        rig.with_lock([&](SharedState& s) { s.last_valid_pkt_ns = T0 + i * 5'000'000; });
        rig.link.push_stream("Unknown:1");
        EXPECT_FALSE(rig.pass_at(T0 + i * 5'000'000));
        EXPECT_EQ(rig.rx.size(), 0u);  // the stream is drained on every pass
    }
    EXPECT_EQ(rig.ui.steps, 20);
    ASSERT_EQ(rig.ui.handled.size(), 10u);
    EXPECT_EQ(rig.ui.handled.front(), (UiEvent{UiEventKind::cmd, UiText{"0"}}));
    for (std::size_t i = 1; i < rig.ui.step_times.size(); ++i)
        EXPECT_GE(rig.ui.step_times[i] - rig.ui.step_times[i - 1], 10'000'000);
}

// Whatever StreamEnd the UI step returns becomes the pass's result; at T0 + 10 ms the first step
// is already due.
TEST(StreamLoop, UiStepResultEndsTheLoop) {
    for (StreamEnd want : {StreamEnd::disconnected, StreamEnd::reinit, StreamEnd::reconnect}) {
        StreamRig rig;
        rig.ui.end_next = want;
        EXPECT_EQ(rig.pass_at(T0 + 10'000'000), want);
    }
}

// An exception from the handler is logged with its message and the pass goes on streaming.
TEST(StreamLoop, FailingUiHandlerDoesNotEndTheLoop) {
    StreamRig rig;
    DebugCapture dbg;
    rig.ui.throw_next = true;
    EXPECT_FALSE(rig.pass_at(T0 + 10'000'000));
    EXPECT_TRUE(dbg.has("[Logic] UI event error: handler blew up"));
}

// At the rig's starting baud rate no keepalive is sent, and even 100 error packets cause no
// fallback.
TEST(StreamLoop, BaseRateNeverKeepsAliveNorFallsBack) {
    StreamRig rig;
    rig.with_lock([](SharedState& s) { s.dbg_err_pkts = 100; });
    EXPECT_FALSE(rig.pass_at(T0 + 20'000'000));
    EXPECT_TRUE(rig.link.sent().empty());
    EXPECT_TRUE(rig.link.baud_calls().empty());
}

// Above the base rate, GetConnected goes out every 10 ms counted from T0: none at 5 ms, one at 10
// ms, still one at 15 ms, two at 20 ms.
TEST(StreamLoop, KeepaliveEveryIntervalAboveTheBaseRate) {
    StreamRig rig;
    rig.with_lock([](SharedState& s) { s.baud_rate = 1000000; });
    EXPECT_FALSE(rig.pass_at(T0 + 5'000'000));
    EXPECT_EQ(rig.link.count("GetConnected"), 0u);
    EXPECT_FALSE(rig.pass_at(T0 + 10'000'000));
    EXPECT_EQ(rig.link.count("GetConnected"), 1u);
    EXPECT_FALSE(rig.pass_at(T0 + 15'000'000));
    EXPECT_EQ(rig.link.count("GetConnected"), 1u);
    EXPECT_FALSE(rig.pass_at(T0 + 20'000'000));
    EXPECT_EQ(rig.link.count("GetConnected"), 2u);
}

struct FallbackCase {
    std::int64_t baud;
    bool device_acks;
    bool port_switch_ok;
    // How many SetBaud commands the device should have received.
    std::size_t set_baud_cmds;
    // Every rate the port was asked to switch to, in order.
    std::vector<std::int64_t> port_bauds;
    std::int64_t final_baud;
};
[[maybe_unused]] void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << "baud " << c.baud << (c.device_acks ? ", acks" : ", no ack")
        << (c.port_switch_ok ? ", port switches" : ", port fails");
}

class StreamErrorFallback : public ::testing::TestWithParam<FallbackCase> {};

// Any error packets together with 5 consecutive NACKs trigger the fallback on the next pass. It
// logs both counts, zeroes both counters and leaves the shared baud rate at 115200 in every row.
TEST_P(StreamErrorFallback, Table) {
    const auto& c = GetParam();
    StreamRig rig;
    DebugCapture dbg;
    rig.link.set_baud_result(c.port_switch_ok);
    rig.link.set_responder([&](FakeLink& l, const SentCommand& cmd) {
        if (cmd.name == "SetBaud") {
            // The step-down request carries these exact parameter bytes.
            EXPECT_EQ(cmd.params, (Bytes{0x00, 0x01, 0xC2, 0x00}));
            if (c.device_acks) l.ack(cmd);
        }
    });
    rig.with_lock([&](SharedState& s) {
        s.baud_rate = c.baud;
        s.dbg_consec_nacks = 5;
        s.dbg_err_pkts = 1;
    });
    rig.locals.last_keepalive_ns = T0 + 1'000'000'000;  // keep the keepalive out of the count
    EXPECT_FALSE(rig.pass_at(T0 + 1));
    EXPECT_EQ(rig.link.count("SetBaud"), c.set_baud_cmds);
    EXPECT_EQ(rig.link.baud_calls(), c.port_bauds);
    rig.with_lock([&](SharedState& s) {
        EXPECT_EQ(s.baud_rate, c.final_baud);
        EXPECT_EQ(s.dbg_err_pkts, 0);
        EXPECT_EQ(s.dbg_consec_nacks, 0);
    });
    EXPECT_TRUE(dbg.has("[Logic] Detected 1 error packets and 5 consecutive NACKs"));
}

// Rows: an ack gives one SetBaud and one port switch. No ack gives three SetBaud tries and still
// one switch. A refused switch is tried twice. 2,000,000 goes straight to the port switch without
// sending anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamErrorFallback,
    ::testing::Values(FallbackCase{1000000, true, true, 1, {115200}, 115200},
                      FallbackCase{1000000, false, true, 3, {115200}, 115200},
                      // the port refuses the switch: only a rate it runs at is recorded
                      FallbackCase{1000000, true, false, 1, {115200, 115200}, 115200},
                      // a rate outside the sequence: straight to the base rate, nothing sent
                      FallbackCase{2000000, true, true, 0, {115200}, 115200}));

}  // namespace
}  // namespace korvi::testing
