/*
 * Exercises the command channel through LogicRig: sequence-id allocation, framing of sent commands
 * onto the fake link, waiting for the reply whose id matches, ack recognition, nack counting, and
 * the status and negotiation text written into shared state. Replies come from a responder
 * installed on the fake link or are pushed by the test. Shared state is read back under its lock
 * through with_lock.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "logic_fixture.h"

namespace korvi::testing {
namespace {

TEST(CommandChannel, SequenceIdsStartAtOneAndWrap) {
    LogicRig rig;
    CommandChannel& channel = rig.ctx.channel();
    EXPECT_EQ(channel._next_seq(), 1);
    EXPECT_EQ(channel._next_seq(), 2);
    // Ids run through the whole 16-bit range. After 65535 the counter wraps to 0 and then 1, so 0
    // is handed out once per cycle, not skipped.
    for (int id = 3; id <= 65534; ++id) ASSERT_EQ(channel._next_seq(), id);
    EXPECT_EQ(channel._next_seq(), 65535);
    EXPECT_EQ(channel._next_seq(), 0);
    EXPECT_EQ(channel._next_seq(), 1);
}

TEST(CommandChannel, SendFramesTheCommandAndCountsIt) {
    LogicRig rig;
    // _send returns the sequence id it used. The four parameter bytes must reach the link
    // unchanged, and dbg_cmd_sent counts both sends.
    EXPECT_EQ(rig.ctx.channel()._send(CMD_SET_BAUD, {0x00, 0x0F, 0x42, 0x40}), 1);
    EXPECT_EQ(rig.ctx.channel()._send(CMD_GET_DEVICE), 2);
    auto sent = rig.link.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "SetBaud");
    EXPECT_EQ(sent[0].params, (Bytes{0x00, 0x0F, 0x42, 0x40}));
    EXPECT_EQ(sent[0].seq_id, 1);
    EXPECT_EQ(sent[1].name, "GetDevice");
    EXPECT_TRUE(sent[1].params.empty());
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.dbg_cmd_sent; }), 2);
}

TEST(CommandChannel, SendAwaitReturnsTheReplyWithItsOwnId) {
    LogicRig rig;
    DebugCapture dbg;
    rig.link.plug();
    // The responder first answers with id seq_id+100, which _send_await has to pass over, then
    // with the caller's own id.
    rig.link.set_responder([](FakeLink& l, const SentCommand& c) {
        l.reply(SentCommand{static_cast<std::uint16_t>(c.seq_id + 100), c.name, {}}, "other");  // someone else's
        l.reply(c, "Adapter");
    });
    auto r = rig.ctx.channel()._send_await(CMD_GET_DEVICE);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, to_bytes("Adapter"));
    EXPECT_TRUE(dbg.has("Awaiting response for cmd GetDevice (seq_id=1)"));
    EXPECT_TRUE(dbg.has("Got response for cmd GetDevice: Packet(type=1, seq_id=1, payload=b'Adapter')"));
}

TEST(CommandChannel, UnansweredCommandGivesNothingAndALateReplyIsNotTakenLater) {
    LogicRig rig;
    DebugCapture dbg;
    rig.link.plug();
    EXPECT_FALSE(rig.ctx.channel()._send_await(CMD_GET_DEVICE));
    // A timed-out wait is logged with None in place of a packet.
    EXPECT_TRUE(dbg.has("Got response for cmd GetDevice: None"));
    // The late reply to id 1 stays for id 1; the next command (id 2) does not get it.
    rig.link.reply(SentCommand{1, "GetDevice", {}}, "late");
    // If replies were matched by arrival order and not by id, command 2 would take "late" and this
    // would succeed.
    EXPECT_FALSE(rig.ctx.channel()._send_await(CMD_GET_VERSION));
}

TEST(CommandChannel, TwoThreadsGetDistinctIdsAndTheirOwnReplies) {
    LogicRig rig;
    rig.link.plug();
    // Each payload carries the id it answers, so a reply handed to the wrong caller would show up
    // as a duplicate string below.
    rig.link.set_responder([](FakeLink& l, const SentCommand& c) { l.reply(c, "r" + std::to_string(c.seq_id)); });
    std::vector<std::string> results[2];
    auto worker = [&](int t) {
        for (int i = 0; i < 200; ++i) {
            auto r = rig.ctx.channel()._send_await(t ? CMD_GET_VERSION : CMD_GET_DEVICE, {}, 1.0);
            results[t].push_back(r ? std::string(r->payload.begin(), r->payload.end()) : "none");
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    std::set<std::uint16_t> ids;
    for (const auto& c : rig.link.sent()) ids.insert(c.seq_id);
    // 400 distinct ids for 2 × 200 sends show the threads never drew the same id.
    EXPECT_EQ(ids.size(), 400u);
    std::set<std::string> all;
    for (auto& v : results)
        for (auto& s : v) {
            EXPECT_NE(s, "none");
            all.insert(s);
        }
    EXPECT_EQ(all.size(), 400u);  // every reply went to exactly one caller
}

TEST(CommandChannel, IsAck) {
    struct Case {
        std::optional<Packet> pkt;
        bool want;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {Packet{PKT_RESP, 1, to_bytes("OK:HasMenu")}, true},
        {Packet{PKT_RESP, 1, to_bytes("OK:HasMenuX")}, false},
        {Packet{PKT_RESP, 1, to_bytes("OK:HasVirtualPak")}, false},
        {Packet{PKT_RESP, 1, to_bytes("?:HasMenu")}, false},
        {Packet{PKT_RESP, 1, to_bytes("data")}, false},
        {Packet{PKT_STREAM, 1, to_bytes("OK:HasMenu")}, false},
    };
    // Only a response packet whose payload is exactly "OK:" plus this command's name counts. A
    // longer name, another command's name, another prefix or a stream packet does not.
    for (const auto& c : cases) EXPECT_EQ(CommandChannel::_is_ack(c.pkt, CMD_HAS_MENU), c.want);
}

TEST(CommandChannel, NackCountingAndAckReset) {
    LogicRig rig;
    // Each nack returns the running count. An ack resets it, so the next nack counts from 1 again.
    EXPECT_EQ(rig.ctx.channel()._record_nack(), 1);
    EXPECT_EQ(rig.ctx.channel()._record_nack(), 2);
    EXPECT_EQ(rig.ctx.channel()._record_nack(), 3);
    rig.ctx.channel()._record_ack();
    EXPECT_EQ(rig.ctx.channel()._record_nack(), 1);
}

TEST(CommandChannel, StatusDefaultsAndReplacement) {
    util::ManualClock clock(5'000'000'000);
    LogicRig rig(fast_timing(&clock));
    rig.ctx.status()._set_status("hello");
    auto s = rig.with_lock([](SharedState& st) { return st.status; });
    ASSERT_TRUE(s);
    // The clock starts at 5'000'000'000 ns. With no colour or lifetime given, the message is white
    // and expires at 9'000'000'000, which is 4 s later.
    EXPECT_EQ(*s, (StatusMessage{"hello", Rgb{255, 255, 255}, 9'000'000'000}));
    rig.ctx.status()._set_status("second", Rgb{220, 200, 120}, 2.5);
    s = rig.with_lock([](SharedState& st) { return st.status; });
    // An explicit 2.5 gives expiry 5'000'000'000 + 2'500'000'000 = 7'500'000'000, so the lifetime
    // is in seconds.
    EXPECT_EQ(*s, (StatusMessage{"second", Rgb{220, 200, 120}, 7'500'000'000}));
}

TEST(CommandChannel, NegStateIsPublished) {
    LogicRig rig;
    rig.ctx.status()._set_neg_state("INIT");
    EXPECT_EQ(rig.with_lock([](SharedState& s) { return s.dbg_neg_state; }), "INIT");
}

}  // namespace
}  // namespace korvi::testing
