/*
 * Tests menu-input handling in the logic thread's stream pass, driven through MenuRig, a
 * DispatchRig already streaming whose fake link ACKs each command unless told otherwise. Each test
 * posts UI events to ui_q, runs one or more step() calls, then checks the commands the link
 * received, what is still queued and the consecutive-NACK counter. Cursor and scroll events that
 * sit together at the queue head are merged into one command per step, while an event of another
 * kind stops the merge and keeps its place. The last group covers saving a menu combination: up to
 * three attempts, with the outcome written to shared state.
 */
#include <gtest/gtest.h>

#include "logic/menu_input.h"
#include "ui_dispatch_fixture.h"

namespace korvi::testing {
namespace {

struct MenuRig : DispatchRig {
    // Presets dbg_consec_nacks to 2 so a test can tell an ACK (back to 0) and a NACK or silence
    // (up to 3) from a command that was never counted (still 2).
    explicit MenuRig(bool answer = true) {
        streaming();
        // Passing false installs no responder, so the link stays silent unless the test sets its
        // own.
        if (answer) link.set_responder([](FakeLink& l, const SentCommand& c) { l.ack(c); });
        with_lock([](SharedState& s) { s.dbg_consec_nacks = 2; });
    }
    std::int64_t nacks() {
        return with_lock([](SharedState& s) { return s.dbg_consec_nacks; });
    }
    // Reduces each sent command to its name and parameter bytes so a whole sequence compares in
    // one EXPECT_EQ.
    std::vector<std::pair<std::string, Bytes>> sent() {
        std::vector<std::pair<std::string, Bytes>> out;
        for (const auto& c : link.sent()) out.emplace_back(c.name, c.params);
        return out;
    }
};

using Sent = std::vector<std::pair<std::string, Bytes>>;

// Bytes are read as two's complement: 128 maps to -128 and 255 to -1, while 0 through 127 keep
// their value.
TEST(MenuInput, ToSigned) {
    EXPECT_EQ(_to_signed(0), 0);
    EXPECT_EQ(_to_signed(127), 127);
    EXPECT_EQ(_to_signed(128), -128);
    EXPECT_EQ(_to_signed(255), -1);
}

TEST(MenuInput, CursorBurstSendsTheLastPositionOnly) {
    MenuRig rig;
    for (std::uint8_t i = 1; i <= 5; ++i) rig.post(cmd_ev("MenuCursorXY", {i, i}));
    // An empty StreamEnd means the pass did not end the stream.
    EXPECT_FALSE(rig.step());
    EXPECT_EQ(rig.sent(), (Sent{{"MenuCursorXY", {5, 5}}}));
    EXPECT_TRUE(rig.ui_q.empty());
    EXPECT_EQ(rig.nacks(), 2);  // merged commands are not counted
    // Nothing is left in locals.pending_cursor for a later pass.
    EXPECT_FALSE(rig.locals.pending_cursor);
}

// A click between two moves keeps its place: it goes back to the head.
TEST(MenuInput, MergeKeepsTheOrderOfOtherEvents) {
    MenuRig rig;
    rig.post(cmd_ev("MenuCursorXY", {10, 10}));
    rig.post(cmd_ev("MenuUp"));
    rig.post(cmd_ev("MenuCursorXY", {20, 20}));
    EXPECT_FALSE(rig.step());
    // The first step takes only the leading move; MenuUp and the second move stay queued because
    // MenuUp breaks the run.
    EXPECT_EQ(rig.sent(), (Sent{{"MenuCursorXY", {10, 10}}}));
    EXPECT_EQ(rig.ui_q.size(), 2u);
    // Each further step takes one event, so the three commands go out in posting order.
    EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.step());
    EXPECT_EQ(rig.sent(), (Sent{{"MenuCursorXY", {10, 10}}, {"MenuUp", {}}, {"MenuCursorXY", {20, 20}}}));
    EXPECT_EQ(rig.nacks(), 0);  // MenuUp's ACK
}

TEST(MenuInput, MergeStopsAtAnotherKind) {
    MenuRig rig;
    rig.post(cmd_ev("MenuScroll", {1}));
    rig.post(ev(UiEventKind::check_app_update));
    rig.post(cmd_ev("MenuScroll", {1}));
    // The check_app_update event between the two scrolls ends the run, so only the first scroll is
    // sent.
    EXPECT_FALSE(rig.step());
    EXPECT_EQ(rig.sent(), (Sent{{"MenuScroll", {1}}}));
    ASSERT_EQ(rig.ui_q.size(), 2u);
    EXPECT_EQ(rig.ui_q.get_nowait()->kind, UiEventKind::check_app_update);
}

// The params of each posted MenuScroll and the single byte the merged command must carry.
struct ScrollCase {
    std::vector<Bytes> events;
    std::uint8_t sent;
};
// Gives gtest a readable case label instead of a byte dump.
[[maybe_unused]] void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.events.size() << " events, sends " << int{c.sent};
}

class Scroll : public ::testing::TestWithParam<ScrollCase> {};

// Scroll bytes are summed as signed values and the total is clamped to the signed byte range.
TEST_P(Scroll, MergedAndClamped) {
    MenuRig rig;
    for (const Bytes& b : GetParam().events) rig.post(cmd_ev("MenuScroll", b));
    EXPECT_FALSE(rig.step());
    EXPECT_EQ(rig.sent(), (Sent{{"MenuScroll", {GetParam().sent}}}));
    EXPECT_TRUE(rig.ui_q.empty());
    EXPECT_EQ(rig.nacks(), 2);
}

// Worked cases: three 0xFF are -1 each, summing to -3, sent as 0xFD; 127 + 127 = 254 clamps to
// 0x7F; -128 + -128 = -256 clamps to 0x80; empty params count as 0; and 5 + 0 + (-2) = 3 shows
// only the first byte of a longer params is read.
INSTANTIATE_TEST_SUITE_P(Cases, Scroll,
                         ::testing::Values(ScrollCase{{{0xFF}, {0xFF}, {0xFF}}, 0xFD},
                                           ScrollCase{{{0x7F}, {0x7F}}, 0x7F},
                                           ScrollCase{{{0x80}, {0x80}}, 0x80},
                                           ScrollCase{{{}}, 0x00},
                                           ScrollCase{{{0x05}, {}, {0xFE, 0x33}}, 0x03}));

// The command, the two device capabilities passed to streaming(), and whether the command may go
// out.
struct GuardCase {
    const char* command;
    bool supports_cmds;
    bool has_menu;
    bool sent;
};
[[maybe_unused]] void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.command << (c.supports_cmds ? " commands" : " no commands") << (c.has_menu ? " menu" : " no menu");
}

class CmdGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(CmdGuard, Table) {
    const auto& c = GetParam();
    MenuRig rig;
    rig.streaming(c.supports_cmds, c.has_menu);
    rig.post(cmd_ev(c.command));
    EXPECT_FALSE(rig.step());
    EXPECT_EQ(rig.link.sent().size(), c.sent ? 1u : 0u);
    // A sent command is ACKed, resetting the counter to 0; a blocked one never reaches the link
    // and leaves it at 2.
    EXPECT_EQ(rig.nacks(), c.sent ? 0 : 2);
}

// Menu commands need both command support and a menu; GetVersion needs command support only.
INSTANTIATE_TEST_SUITE_P(Cases, CmdGuard,
                         ::testing::Values(GuardCase{"MenuUp", true, true, true},
                                           GuardCase{"MenuUp", true, false, false},
                                           GuardCase{"MenuUp", false, true, false},
                                           GuardCase{"GetVersion", true, false, true},
                                           GuardCase{"GetVersion", false, false, false}));

TEST(MenuInput, AckAndNackAreCounted) {
    {
        // Built without the ACK responder, so each block picks its own reply.
        MenuRig rig(false);
        rig.link.set_responder([](FakeLink& l, const SentCommand& c) { l.nack(c); });
        rig.post(cmd_ev("MenuSelect"));
        rig.step();
        // NACK, no reply and a reply naming another command all raise the counter from 2 to 3.
        EXPECT_EQ(rig.nacks(), 3);
    }
    {
        MenuRig rig(false);  // silence
        rig.post(cmd_ev("MenuSelect"));
        rig.step();
        EXPECT_EQ(rig.nacks(), 3);
    }
    {
        MenuRig rig(false);  // an ACK of another command is no ACK
        rig.link.set_responder([](FakeLink& l, const SentCommand& c) { l.reply(c, "OK:MenuSel"); });
        rig.post(cmd_ev("MenuSelect"));
        rig.step();
        EXPECT_EQ(rig.nacks(), 3);
    }
}

// ---- Menu combination save ------------------------------------------------------------

const MenuCombo COMBO{{{"N64", {"A", "B"}}, {"GC", {"X"}}}};

TEST(MenuComboSave, AckedOnTheSecondAttempt) {
    MenuRig rig(false);
    DebugCapture dbg;
    int n = 0;
    // The first attempt gets a reply that is neither ACK nor NACK, the second an ACK; n counts
    // attempts.
    rig.link.set_responder([&n](FakeLink& l, const SentCommand& c) {
        if (++n == 2) l.ack(c);
        else l.reply(c, "?:x\x01");
    });
    rig.post(ev(UiEventKind::menu_combo_save, UiMenuComboSave{COMBO}));
    EXPECT_FALSE(rig.step());
    const auto sent = rig.link.sent();
    ASSERT_EQ(sent.size(), 2u);
    // The retry is a new command with its own sequence id.
    EXPECT_NE(sent[0].seq_id, sent[1].seq_id);
    EXPECT_EQ(sent[0].name, "SetMenuCombo");
    // The wire text lists GC before N64 and joins each system's buttons without separators.
    EXPECT_EQ(std::string(sent[0].params.begin(), sent[0].params.end()), "GC:X,N64:AB");
    rig.with_lock([](SharedState& s) {
        // Only after the ACK does shared state hold the new combination with result "ok".
        EXPECT_EQ(s.menu_combo, COMBO);
        EXPECT_EQ(s.menu_combo_save_result, "ok");
    });
    EXPECT_TRUE(dbg.has("[Logic] SetMenuCombo: ACKed"));
    EXPECT_TRUE(dbg.has("[Logic] SetMenuCombo attempt 1/3: unexpected response type=1 payload=b'?:x\\x01'"));
    // Saving a combination leaves the menu NACK counter untouched.
    EXPECT_EQ(rig.nacks(), 2);
}

TEST(MenuComboSave, ThreeSilentAttemptsFail) {
    MenuRig rig(false);
    DebugCapture dbg;
    // A previous combination that a failed save must leave in place.
    const MenuCombo old{{{"N64", {"L"}}}};
    rig.with_lock([&](SharedState& s) { s.menu_combo = old; });
    rig.post(ev(UiEventKind::menu_combo_save, UiMenuComboSave{COMBO}));
    rig.step();
    // With no responder each of the three attempts times out.
    EXPECT_EQ(rig.link.count("SetMenuCombo"), 3u);
    rig.with_lock([&](SharedState& s) {
        EXPECT_EQ(s.menu_combo, old);
        EXPECT_EQ(s.menu_combo_save_result, "fail");
    });
    EXPECT_TRUE(dbg.has("[Logic] SetMenuCombo attempt 3/3: no response (timeout)"));
    EXPECT_TRUE(dbg.has("[Logic] SetMenuCombo: all retries failed"));
}

TEST(MenuComboSave, EmptyComboSendsNothing) {
    MenuRig rig;
    // A default UiMenuComboSave carries no combination, so nothing is sent and
    // menu_combo_save_result stays unset.
    rig.post(ev(UiEventKind::menu_combo_save, UiMenuComboSave{}));
    rig.step();
    EXPECT_TRUE(rig.link.sent().empty());
    rig.with_lock([](SharedState& s) { EXPECT_FALSE(s.menu_combo_save_result); });
}

}  // namespace
}  // namespace korvi::testing
