/*
 * Drives LogicThread's init sequence through LogicThreadTestAccess against a FakeLink whose
 * responder answers from a HandshakeScript, then checks three things: the commands sent, the
 * fields written to SharedState and the debug lines logged. The cases cover the full V2 handshake,
 * a NACK followed by a retry, falling back to legacy after unanswered attempts, and forced legacy
 * mode. They also cover a device that acks only V2, how the screen width reply is parsed, how type
 * lists are normalised, failed menu-combo replies, and the NACK counter being reset. Each test
 * builds its own rig, so no state carries between tests.
 */
#include <gtest/gtest.h>

#include "logic_fixture.h"

namespace korvi::testing {
namespace {

struct HandshakeRig : LogicRig {
    // Plugs the fake link, then installs a script-driven responder. Tests that need other answers
    // call set_responder again, which replaces this one.
    explicit HandshakeRig(const HandshakeScript& script) {
        link.plug();
        link.set_responder(handshake_responder(script));
    }
};

// With the default script every query is answered, so all eleven commands go out in this order
// with V2 first, and each reply lands in SharedState.
TEST(Handshake, FullV2Handshake) {
    HandshakeRig rig{HandshakeScript{}};
    DebugCapture dbg;
    EXPECT_TRUE(LogicThreadTestAccess::run_init_sequence(rig.logic));
    EXPECT_EQ(rig.link.sent_names(),
              (std::vector<std::string>{"SetStreamModeV2", "GetDevice", "GetVersion", "GetOutputTypes",
                                        "GetInputTypes", "GetScreenWidth", "GetScreenHeight", "HasMenu",
                                        "HasVirtualPak", "HasN64Pak", "GetMenuCombo"}));
    rig.with_lock([](SharedState& s) {
        EXPECT_TRUE(s.normal_mode);
        EXPECT_TRUE(s.device_supports_cmds);
        EXPECT_EQ(s.device_name, "Korvi Test Adapter");  // CR LF stripped
        EXPECT_EQ(s.device_version, "1.4.2");
        EXPECT_EQ(s.output_types, "N64:1,GC:1");
        EXPECT_EQ(s.input_types, "N64:1,GC:1,WCC:1");
        EXPECT_TRUE(s.cap_has_menu);
        EXPECT_TRUE(s.cap_has_vpak);
        EXPECT_FALSE(s.cap_has_n64pak);
        EXPECT_TRUE(s.cap_has_menu_combo);
        ASSERT_TRUE(s.menu_combo);
        EXPECT_EQ(*s.menu_combo->find("N64"), (std::vector<std::string>{"A", "B", "C-up"}));
        EXPECT_EQ(*s.menu_combo->find("GC"), (std::vector<std::string>{"A", "X", "Y"}));
        // Even after every later query, the recorded negotiation state is still INIT_GET_DEVICE.
        EXPECT_EQ(s.dbg_neg_state, "INIT_GET_DEVICE");
    });
    // has compares whole lines, so the en dash, spacing and casing must match the logged text
    // exactly.
    EXPECT_TRUE(dbg.has("[Logic] SetStreamModeV2 ACK – entering V2 stream mode"));
    EXPECT_TRUE(dbg.has("[Logic] Device: Korvi Test Adapter"));
    EXPECT_TRUE(dbg.has("[Logic] HasMenu: True"));
    EXPECT_TRUE(dbg.has("[Logic] HasN64Pak: False"));
    EXPECT_TRUE(dbg.has("[Logic] GetMenuCombo: {'N64': ['A', 'B', 'C-up'], 'GC': ['A', 'X', 'Y']}"));
}

// One NACK on SetStreamModeV2 leads straight to a second attempt, which is acked, and then to
// GetDevice.
TEST(Handshake, NackThenAckRetriesAtOnce) {
    HandshakeScript script;
    script.stream_nacks = 1;
    HandshakeRig rig{script};
    std::vector<std::string> states;
    // Wraps a second responder built from the same script, and records the negotiation state just
    // before each command is answered. So states[i] is the state the logic held when it sent its
    // i-th command.
    rig.link.set_responder([&, inner = handshake_responder(script)](FakeLink& l, const SentCommand& c) {
        states.push_back(rig.with_lock([](SharedState& s) { return s.dbg_neg_state; }));
        inner(l, c);
    });
    EXPECT_TRUE(LogicThreadTestAccess::run_init_sequence(rig.logic));
    EXPECT_EQ(rig.link.count("SetStreamModeV2"), 2u);
    // ASSERT rather than EXPECT, so the indexing below never reads past the end of states.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], "INIT_SET_STREAM_1");
    EXPECT_EQ(states[1], "INIT_SET_STREAM_2");
    EXPECT_EQ(states[2], "INIT_GET_DEVICE");
}

// SetStreamModeV2 is never acked: three attempts go out, then nothing else. The result is false
// and normal_mode stays false.
TEST(Handshake, NoAckFallsBackToLegacyAfterThreeAttempts) {
    HandshakeScript script;
    script.stream_ack = false;
    HandshakeRig rig{script};
    DebugCapture dbg;
    EXPECT_FALSE(LogicThreadTestAccess::run_init_sequence(rig.logic));
    EXPECT_EQ(rig.link.sent_names(),
              (std::vector<std::string>{"SetStreamModeV2", "SetStreamModeV2", "SetStreamModeV2"}));
    EXPECT_TRUE(dbg.has("[Logic] SetStreamModeV2 timed out – falling back to legacy mode"));
    EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.normal_mode; }));
}

TEST(Handshake, ForcedLegacyModeUsesV1AndQueriesNothing) {
    // Runs once with a device that acks and once with one that never answers. The rig lives inside
    // the loop, so each pass starts fresh.
    for (bool ack : {true, false}) {
        HandshakeScript script;
        script.stream_ack = ack;
        HandshakeRig rig{script};
        // Set after the rig is built but before the sequence runs, which is when the setting takes
        // effect.
        rig.settings.set("force_legacy_mode", 1);
        DebugCapture dbg;
        EXPECT_FALSE(LogicThreadTestAccess::run_init_sequence(rig.logic));
        // Sent size equals the V1 count, so forced legacy sends only SetStreamModeV1: once if
        // acked, three times if not.
        EXPECT_EQ(rig.link.count("SetStreamModeV1"), ack ? 1u : 3u);
        EXPECT_EQ(rig.link.sent().size(), ack ? 1u : 3u);
        EXPECT_EQ(dbg.has("[Logic] SetStreamModeV1 ACK – device acknowledged legacy mode"), ack);
        if (!ack) {
            // Unlike the unforced V2 timeout, an unanswered forced-legacy run logs no
            // SetStreamMode line at all.
            EXPECT_FALSE(dbg.has_prefix("[Logic] SetStreamMode"));
        }
        EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.normal_mode; }));
    }
}

TEST(Handshake, DeviceThatOnlyAcksV2) {
    HandshakeScript script;
    script.device = script.version = script.output_types = script.input_types = std::nullopt;
    script.screen_w = script.screen_h = std::nullopt;
    script.has_menu = script.has_vpak = script.has_n64pak = false;
    HandshakeRig rig{script};
    // Replaces the script responder: only SetStreamModeV2 is acked, and every other command gets
    // no reply and waits out the rig's short command timeout.
    rig.link.set_responder([](FakeLink& l, const SentCommand& c) {
        if (c.name == "SetStreamModeV2") l.ack(c);
    });
    EXPECT_TRUE(LogicThreadTestAccess::run_init_sequence(rig.logic));
    // V2 plus nine queries. GetMenuCombo is skipped because HasMenu went unanswered.
    EXPECT_EQ(rig.link.sent().size(), 10u);  // no GetMenuCombo
    EXPECT_EQ(rig.link.count("GetMenuCombo"), 0u);
    rig.with_lock([](SharedState& s) {
        EXPECT_TRUE(s.normal_mode);
        EXPECT_TRUE(s.device_supports_cmds);
        EXPECT_FALSE(s.cap_has_menu || s.cap_has_vpak || s.cap_has_n64pak);
        // With nothing answered the name stays empty, and the width stays at 128 because no reply
        // replaced it.
        EXPECT_EQ(s.device_name, "");
        EXPECT_EQ(s.screen_w, 128);
    });
}

struct ScreenCase {
    std::string reply;
    std::int64_t want;
};
// gtest finds this by argument lookup and uses it to name a failing parameter. Only the reply is
// printed.
[[maybe_unused]] void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << "reply " << ::testing::PrintToString(c.reply);
}

class HandshakeScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(HandshakeScreen, WidthReply) {
    HandshakeScript script;
    script.screen_w = GetParam().reply;
    HandshakeRig rig{script};
    // Seeds a width of 96, so a rejected reply shows up as the old width instead of a default.
    rig.with_lock([](SharedState& s) { return s.screen_w = 96; });
    LogicThreadTestAccess::run_init_sequence(rig.logic);
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.screen_w; }), GetParam().want) << GetParam().reply;
}

// Traced cases: spaces and CR LF around the digits are trimmed (128). An inner space is refused. A
// leading plus is accepted (64). The bounds 1 and 1024 pass, while 0, -128 and 1025 keep 96. A
// number too long to fit is refused rather than wrapped. An empty reply and a NACK echo keep 96.
INSTANTIATE_TEST_SUITE_P(Cases, HandshakeScreen,
                         ::testing::Values(ScreenCase{"  128 \r\n", 128}, ScreenCase{"12 8", 96},
                                           ScreenCase{"\xff\xfe", 96}, ScreenCase{"", 96},
                                           ScreenCase{"?:GetScreenWidth", 96}, ScreenCase{"1", 1},
                                           ScreenCase{"1024", 1024}, ScreenCase{"+64", 64},
                                           // outside 1..1024 keeps the old width
                                           ScreenCase{"0", 96}, ScreenCase{"-128", 96}, ScreenCase{"1025", 96},
                                           ScreenCase{"99999999999999999999999", 96}));

// "wcc,gc:2" becomes "GC:2,WCC:1": names are upper-cased, a missing count is taken as 1, and the
// pairs come out GC first.
TEST(Handshake, TypeCountsAreNormalised) {
    HandshakeScript script;
    script.output_types = "wcc,gc:2";
    HandshakeRig rig{script};
    LogicThreadTestAccess::run_init_sequence(rig.logic);
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.output_types; }), "GC:2,WCC:1");
}

// When HasMenu is not acked, GetMenuCombo is never sent and cap_has_menu stays false.
TEST(Handshake, MenuCapNotAckedSkipsMenuCombo) {
    HandshakeScript script;
    script.has_menu = false;
    HandshakeRig rig{script};
    LogicThreadTestAccess::run_init_sequence(rig.logic);
    EXPECT_EQ(rig.link.count("GetMenuCombo"), 0u);
    EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.cap_has_menu; }));
}

struct ComboReplyCase {
    // std::nullopt means the device sends no reply at all, as opposed to an empty payload.
    std::optional<std::string> reply;
    std::string debug_line;
};
[[maybe_unused]] void PrintTo(const ComboReplyCase& c, std::ostream* os) {
    *os << "reply " << ::testing::PrintToString(c.reply);
}

class HandshakeMenuCombo : public ::testing::TestWithParam<ComboReplyCase> {};

// Seeds an old combo with the flag set. Each unusable reply must clear the flag but leave the old
// combo in place.
TEST_P(HandshakeMenuCombo, UnusableReplyKeepsTheOldCombo) {
    HandshakeScript script;
    script.menu_combo = GetParam().reply;
    HandshakeRig rig{script};
    DebugCapture dbg;
    const MenuCombo old{{{"N64", {"Start"}}}};
    rig.with_lock([&](SharedState& s) {
        s.menu_combo = old;
        s.cap_has_menu_combo = true;
    });
    LogicThreadTestAccess::run_init_sequence(rig.logic);
    rig.with_lock([&](SharedState& s) {
        EXPECT_FALSE(s.cap_has_menu_combo);
        EXPECT_EQ(s.menu_combo, old);
    });
    EXPECT_TRUE(dbg.has(GetParam().debug_line)) << GetParam().debug_line;
}

// An empty payload and an unparsable entry both log a parse error. No reply logs a timeout. A NACK
// echo logs its response type and payload. A payload that is not UTF-8 logs its own error.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandshakeMenuCombo,
    ::testing::Values(ComboReplyCase{"", "[Logic] GetMenuCombo: parse error"},
                      ComboReplyCase{"N64:Q", "[Logic] GetMenuCombo: parse error"},
                      ComboReplyCase{std::nullopt, "[Logic] GetMenuCombo: no response (timeout)"},
                      ComboReplyCase{"?:GetMenuCombo",
                                     "[Logic] GetMenuCombo: NACK/invalid resp type=1 payload=b'?:GetMenuCombo'"},
                      ComboReplyCase{"N64:A\xff", "[Logic] GetMenuCombo error: payload is not valid UTF-8"}));

// Seeds four consecutive NACKs. The default script answers GetDevice, and that answer must bring
// the count back to zero.
TEST(Handshake, GetDeviceAnswerClearsTheNackCount) {
    HandshakeRig rig{HandshakeScript{}};
    rig.with_lock([](SharedState& s) { return s.dbg_consec_nacks = 4; });
    LogicThreadTestAccess::run_init_sequence(rig.logic);
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.dbg_consec_nacks; }), 0);
}

}  // namespace
}  // namespace korvi::testing
