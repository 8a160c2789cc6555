/*
 * Checks RxBuffer, which collects appended bytes and returns newline-terminated frames without the
 * newline, keeping any unterminated tail as pending bytes. The tests drive append, next_frame,
 * next_frame_view, size, pending and clear together: frames split across appends, empty frames
 * from leading or doubled newlines, a cap of RX_BUF_MAX that keeps only the newest bytes, and
 * clear discarding a partial frame.
 */
#include "device/rx_buffer.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

// Copies out each complete frame until next_frame returns empty; an unterminated tail stays
// buffered.
std::vector<Bytes> all_frames(RxBuffer& rx) {
    std::vector<Bytes> out;
    while (auto f = rx.next_frame()) out.push_back(*f);
    return out;
}

TEST(RxBuffer, CutsAtDelimitersAcrossAppends) {
    RxBuffer rx;
    rx.append(to_bytes("ab"));
    EXPECT_TRUE(all_frames(rx).empty());
    rx.append(to_bytes("c\nde\n\nf"));
    // "ab" plus "c\nde\n\nf" gives "abc", then "de", then an empty frame from the doubled newline,
    // with "f" left pending, hence size 1.
    EXPECT_EQ(all_frames(rx), (std::vector<Bytes>{to_bytes("abc"), to_bytes("de"), Bytes{}}));
    EXPECT_EQ(rx.size(), 1u);
    rx.append(to_bytes("g\n"));
    EXPECT_EQ(all_frames(rx), (std::vector<Bytes>{to_bytes("fg")}));
    EXPECT_EQ(rx.size(), 0u);
}

TEST(RxBuffer, LeadingDelimiterGivesEmptyFrame) {
    RxBuffer rx;
    rx.append(to_bytes("\nx\n"));
    EXPECT_EQ(all_frames(rx), (std::vector<Bytes>{Bytes{}, to_bytes("x")}));
}

TEST(RxBuffer, KeepsOnlyTheLastBytes) {
    RxBuffer rx;
    Bytes all;
    for (std::size_t sent = 0; sent < 70000;) {
        const std::size_t n = std::min<std::size_t>(4096, 70000 - sent);
        Bytes chunk(n);
        // Values cycle through 50 codes starting at 0x20, so no newline is ever sent and the
        // buffer can only be trimmed, never cut into frames.
        for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<std::uint8_t>(0x20 + (sent + i) % 50);
        all.insert(all.end(), chunk.begin(), chunk.end());
        rx.append(chunk);
        sent += n;
        EXPECT_LE(rx.size(), RX_BUF_MAX);
    }
    ASSERT_EQ(rx.size(), RX_BUF_MAX);
    const auto pending = rx.pending();
    // The pending bytes equal the last RX_BUF_MAX bytes sent, so trimming drops the oldest bytes
    // first.
    EXPECT_TRUE(std::equal(pending.begin(), pending.end(), all.end() - static_cast<std::ptrdiff_t>(RX_BUF_MAX)));
}

TEST(RxBuffer, ClearDropsPartialFrame) {
    RxBuffer rx;
    rx.append(to_bytes("partial"));
    rx.clear();
    rx.append(to_bytes("x\n"));
    EXPECT_EQ(all_frames(rx), (std::vector<Bytes>{to_bytes("x")}));
}

TEST(RxBuffer, FrameViewsSurviveCompactionOfTheConsumedPrefix) {
    // Many frames consumed, then appends: the lazily compacted prefix must
    // never shift bytes under the next view or lose the partial tail.
    RxBuffer rx;
    for (int round = 0; round < 200; ++round) {
        const std::string frame = "frame-" + std::to_string(round);
        rx.append(to_bytes(frame + "\n" + "tail"));
        auto view = rx.next_frame_view();
        ASSERT_TRUE(view);
        EXPECT_EQ(Bytes(view->begin(), view->end()), to_bytes(frame));
        EXPECT_FALSE(rx.next_frame_view());
        rx.append(to_bytes("-" + std::to_string(round) + "\n"));
        auto tail = rx.next_frame_view();
        ASSERT_TRUE(tail);
        EXPECT_EQ(Bytes(tail->begin(), tail->end()), to_bytes("tail-" + std::to_string(round)));
        EXPECT_EQ(rx.size(), 0u);
    }
}

}  // namespace
}  // namespace korvi
