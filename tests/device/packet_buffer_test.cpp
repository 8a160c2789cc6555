/*
 * Exercises PacketBuffer, a bounded store of received packets read either by sequence id (replies
 * and commands) or in arrival order (stream packets). A manual clock and an injected pause
 * function make waiting deterministic: each pause advances the clock, so elapsed time and pause
 * counts can be checked exactly. Entries older than SLOT_TIMEOUT_NS are dropped by pops and
 * pushes, but not by size or snapshot.
 */
#include "device/packet_buffer.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

Packet resp(std::uint16_t seq, std::uint8_t tag = 0) { return Packet{PKT_RESP, seq, {tag}}; }
Packet stream(std::uint16_t seq, std::uint8_t tag = 0) { return Packet{PKT_STREAM, seq, {tag}}; }

struct BufferRig {
    util::ManualClock clock{1'000'000'000};
    int pauses = 0;
    // Each pause advances the manual clock by the requested sleep, so a waiting pop progresses
    // without real time passing.
    PacketBuffer buf{16, clock, [this](std::chrono::nanoseconds d) {
                         ++pauses;
                         clock.advance(d);
                     }};
};

TEST(PacketBuffer, EmptyPopsReturnAtOnce) {
    BufferRig f;
    EXPECT_FALSE(f.buf.pop_by_seq_id(1, 0));
    EXPECT_FALSE(f.buf.pop_by_seq_id(1, -1));
    EXPECT_FALSE(f.buf.pop_next_stream());
    EXPECT_EQ(f.pauses, 0);
}

TEST(PacketBuffer, WaitingPopGivesUpAtTheDeadline) {
    BufferRig f;
    const auto start = f.clock.now_ns();
    EXPECT_FALSE(f.buf.pop_by_seq_id(1, 0.3));
    EXPECT_EQ(f.clock.now_ns() - start, 300'000'000);
    // 300 pauses over 0.3 s means the wait polls in 1 ms steps.
    EXPECT_EQ(f.pauses, 300);
}

TEST(PacketBuffer, ReplyArrivingDuringTheWaitIsTaken) {
    util::ManualClock clock;
    int pauses = 0;
    PacketBuffer* self = nullptr;
    PacketBuffer buf(16, clock, [&](std::chrono::nanoseconds d) {
        clock.advance(d);
        if (++pauses == 100) self->push(resp(9));  // 0.1 s into the wait
    });
    // self is assigned after construction because the pause callback must push into the very
    // buffer it belongs to.
    self = &buf;
    const auto start = clock.now_ns();
    // The push happens at the 100th 1 ms pause, so the pop returns after exactly 0.1 s instead of
    // waiting out its 0.3 s.
    EXPECT_EQ(buf.pop_by_seq_id(9, 0.3), resp(9));
    EXPECT_EQ(clock.now_ns() - start, 100'000'000);
}

TEST(PacketBuffer, ExpiryAtExactlyHalfASecond) {
    BufferRig f;
    f.buf.push(resp(1));
    f.clock.advance_ns(SLOT_TIMEOUT_NS);
    EXPECT_EQ(f.buf.pop_by_seq_id(1, 0), resp(1));  // exactly 0.5 s old: stays

    f.buf.push(resp(2));
    f.clock.advance_ns(SLOT_TIMEOUT_NS + 1);
    EXPECT_FALSE(f.buf.pop_by_seq_id(2, 0));  // one nanosecond older: dropped
    EXPECT_EQ(f.buf.size(), 0u);
}

TEST(PacketBuffer, ExpiredReplyIsNotReturned) {
    BufferRig f;
    f.buf.push(resp(3));
    f.clock.advance_ns(600'000'000);
    EXPECT_EQ(f.buf.size(), 1u);  // counting expires nothing
    EXPECT_FALSE(f.buf.pop_by_seq_id(3, 0));
    EXPECT_EQ(f.buf.size(), 0u);
}

TEST(PacketBuffer, SelectionByTypeAndAge) {
    BufferRig f;
    f.buf.push(stream(5, 1));
    f.buf.push(resp(5, 2));
    f.buf.push(resp(5, 3));
    f.buf.push(Packet{PKT_CMD, 6, {4}});
    f.buf.push(stream(7, 5));
    EXPECT_EQ(f.buf.pop_by_seq_id(5, 0), resp(5, 2));  // older stream packet skipped, older reply first
    EXPECT_EQ(f.buf.pop_by_seq_id(6, 0), (Packet{PKT_CMD, 6, {4}}));
    EXPECT_EQ(f.buf.pop_next_stream(), stream(5, 1));
    EXPECT_EQ(f.buf.pop_next_stream(), stream(7, 5));  // order kept after a removal from the middle
    EXPECT_FALSE(f.buf.pop_next_stream());
    EXPECT_FALSE(f.buf.pop_by_seq_id(7, 0));  // a stream packet is never a reply
    EXPECT_EQ(f.buf.pop_by_seq_id(5, 0), resp(5, 3));
}

TEST(PacketBuffer, FullBufferEvictsOldest) {
    BufferRig f;
    // resp(0) is the oldest of the 16 entries, so the 17th push evicts it and the size stays at
    // 16.
    for (std::uint16_t i = 0; i < 16; ++i) f.buf.push(i % 2 ? stream(i) : resp(i));
    f.buf.push(stream(100));
    EXPECT_EQ(f.buf.size(), 16u);
    EXPECT_FALSE(f.buf.pop_by_seq_id(0, 0));  // the untaken reply went first
    EXPECT_EQ(f.buf.pop_by_seq_id(2, 0), resp(2));
}

TEST(PacketBuffer, FullBufferWithOldEntriesExpiresInsteadOfEvicting) {
    BufferRig f;
    for (std::uint16_t i = 0; i < 4; ++i) f.buf.push(resp(i));
    f.clock.advance_ns(SLOT_TIMEOUT_NS + 1);
    for (std::uint16_t i = 4; i < 16; ++i) f.buf.push(resp(i));
    // Each push first drops expired entries: the four aged replies go when resp(4) is pushed, so
    // 12 entries precede resp(16) and 13 follow, with nothing evicted.
    f.buf.push(resp(16));
    EXPECT_EQ(f.buf.size(), 13u);
    EXPECT_EQ(f.buf.pop_by_seq_id(4, 0), resp(4));
}

TEST(PacketBuffer, SnapshotShowsAgesAndExpiresNothing) {
    BufferRig f;
    f.buf.push(resp(1));
    f.clock.advance_ns(250'000'000);
    f.buf.push(stream(2));
    f.clock.advance_ns(1'000'000'000);
    const auto snap = f.buf.snapshot();
    ASSERT_EQ(snap.size(), 2u);
    EXPECT_EQ(snap[0].first, resp(1));
    // Ages are seconds from the clock: resp(1) was pushed 0.25 s before stream(2), and both then
    // aged another 1 s.
    EXPECT_DOUBLE_EQ(snap[0].second, 1.25);
    EXPECT_DOUBLE_EQ(snap[1].second, 1.0);
    EXPECT_EQ(f.buf.size(), 2u);
    f.buf.push(resp(3));
    // Both entries are past 0.5 s, so this push expires them and only resp(3) remains.
    EXPECT_EQ(f.buf.size(), 1u);
}

TEST(PacketBuffer, CapacityAtLeastOne) {
    util::ManualClock clock;
    // A capacity of 0 is raised to 1, so each push evicts the entry before it.
    PacketBuffer buf(0, clock);
    buf.push(resp(1));
    buf.push(resp(2));
    EXPECT_EQ(buf.size(), 1u);
    EXPECT_EQ(buf.pop_by_seq_id(2, 0), resp(2));
}

}  // namespace
}  // namespace korvi
