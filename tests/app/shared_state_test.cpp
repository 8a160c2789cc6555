/*
 * Checks SharedState, the lock-guarded record that take_intake drains. It covers its starting
 * values, how its one-shot mailbox fields are handed over and emptied, how pending terminal text
 * is capped without splitting a character, and how ManualUpdateResult tells its answers apart.
 */
#include "app/shared_state.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

TEST(SharedState, StartsAtItsDefaults) {
    SharedState s;
    EXPECT_EQ(s.baud_rate, 115200);
    EXPECT_EQ(s.screen_w, 128);
    EXPECT_EQ(s.screen_h, 64);
    EXPECT_EQ(s.rx_stream_pps, 0.0);
    EXPECT_TRUE(s.port_name.empty());
    EXPECT_FALSE(s.port_open || s.connected || s.connecting || s.normal_mode || s.device_supports_cmds);
    EXPECT_FALSE(s.ctrl_packet || s.menu_pixels || s.status || s.progress || s.menu_combo);
    EXPECT_EQ(s.last_valid_pkt_ns, 0);
    EXPECT_EQ(s.dbg_err_pkts, 0);
}

TEST(SharedState, MailboxesAreDeliveredOnceAndTheLaterValueWins) {
    SharedState s;
    {
        std::lock_guard lk(s.lock);
        s.status = StatusMessage{"first", {255, 255, 255}, 1};
        s.status = StatusMessage{"second", {1, 2, 3}, 2};
        s.append_legacy_ascii_locked("a\n");
        s.append_legacy_ascii_locked("b\n");
        s.port_open_error = PortOpenError{"/dev/ttyACM0", "Permission denied"};
        s.menu_combo_save_result = "ok";
        s.connected = true;
    }
    // take_intake hands over each optional mailbox and resets it, so a second call finds them all
    // empty. A mailbox keeps only its latest write, as the two status assignments show, while
    // terminal text is concatenated instead.
    const auto first = take_intake(s);
    ASSERT_TRUE(first.status);
    EXPECT_EQ(first.status->text, "second");
    EXPECT_EQ(first.legacy_ascii_pending, "a\nb\n");
    EXPECT_EQ(first.port_open_error->port, "/dev/ttyACM0");
    EXPECT_EQ(first.menu_combo_save_result, "ok");
    EXPECT_TRUE(first.connected);

    const auto second = take_intake(s);
    EXPECT_FALSE(second.status || second.legacy_ascii_pending || second.port_open_error ||
                 second.menu_combo_save_result);
    EXPECT_TRUE(second.connected);  // plain fields are copied, not emptied
}

TEST(SharedState, UntakenTerminalTextKeepsOnlyItsNewestPart) {
    SharedState s;
    const std::size_t max = SharedState::LEGACY_ASCII_PENDING_MAX;
    std::lock_guard lk(s.lock);
    s.append_legacy_ascii_locked(std::string(10, 'a'));
    EXPECT_EQ(s.legacy_ascii_pending->size(), 10u);
    // Two-byte characters over the limit: the cut falls inside one (byte 15)
    // and moves on to the next character rather than split it.
    for (std::size_t i = 0; i < max / 2; ++i) s.append_legacy_ascii_locked("\xC3\xA9");
    s.append_legacy_ascii_locked("end\nx");
    const std::string& kept = *s.legacy_ascii_pending;
    // Bytes appended: 10 + max (max/2 two-byte characters) + 5 = max + 15, so keeping the newest
    // max would start at byte 15. Bytes 10, 12, 14 … are lead bytes, so byte 15 is a continuation
    // and the cut moves on to 16, leaving max − 1 bytes that begin with 0xC3.
    EXPECT_EQ(kept.size(), max - 1);
    EXPECT_EQ(static_cast<unsigned char>(kept[0]), 0xC3);
    EXPECT_EQ(kept.substr(kept.size() - 5), "end\nx");
}

TEST(SharedState, ManualUpdateAnswersCanBeToldApart) {
    ManualUpdateResult newer = UpdateInfo{"V2.2.0", "u", "d", {}};
    ManualUpdateResult up = UpToDate{};
    // UpToDate also carries failure: its error flag, false when default-built, is what separates a
    // failed check from an up-to-date answer.
    ManualUpdateResult failed = UpToDate{true};
    EXPECT_TRUE(std::holds_alternative<UpdateInfo>(newer));
    EXPECT_FALSE(std::get<UpToDate>(up).error);
    EXPECT_TRUE(std::get<UpToDate>(failed).error);
}

}  // namespace
}  // namespace korvi
