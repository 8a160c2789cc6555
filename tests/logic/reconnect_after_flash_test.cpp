// The reconnect after a flash: the device sits in its bootloader for a while
// after the last page and NACKs every command, then reboots as a normal
// device. The wait for its first frame must not count the last page's reply,
// and must count a frame that arrives while it resets the connection state.
#include <gtest/gtest.h>

#include <atomic>

#include "device/serial_thread.h"
#include "logic_fixture.h"

namespace korvi::testing {
namespace {

// The frame bytes of one packet as the port gives them to the serial thread.
Bytes wire(std::uint8_t type, std::uint16_t seq, std::string_view payload) {
    Bytes f = encode_for_tx(build_raw_packet(type, seq, to_bytes(payload)));
    f.pop_back();  // the delimiter is cut off before classification
    return f;
}

TEST(ReconnectAfterFlash, WaitsForTheRebootedDeviceNotTheBootloader) {
    LogicRig rig;
    TxQueue tx;
    // Only its frame classification is used: it counts frames as the running thread does.
    SerialThread serial(rig.shared, rig.rx, tx);
    std::atomic<bool> in_bootloader{true};
    std::atomic<int> nacked{0};
    auto normal = handshake_responder({});
    rig.link.set_responder([&](FakeLink& link, const SentCommand& cmd) {
        if (in_bootloader.load()) {
            nacked.fetch_add(1);
            link.nack(cmd);
            return;
        }
        normal(link, cmd);
    });
    // The last page's reply was read before the reconnect's wait began.
    serial._process_frame(wire(PKT_RESP, 0x0101, "\x12\x34"));
    // The device reboots exactly while the wait resets the connection state,
    // the window in which a frame used to be lost.
    std::atomic<int> releases{0};
    rig.keys.on_release = [&] {
        if (releases.fetch_add(1) != 0) return;
        EXPECT_EQ(rig.link.sent().size(), 0u);  // nothing was asked of the bootloader
        in_bootloader.store(false);
        serial._process_frame(wire(PKT_STREAM, 0, "cNone"));
    };
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; })) << rig.neg_state();
    rig.logic.stop();
    ASSERT_TRUE(rig.logic.join_for(std::chrono::seconds(10)));
    EXPECT_EQ(nacked.load(), 0);
    EXPECT_TRUE(rig.with_lock([](SharedState& s) { return s.normal_mode && s.device_supports_cmds; }));
    EXPECT_EQ(rig.link.sent().front().name, "SetStreamModeV2");
}

TEST(ReconnectAfterFlash, AFrameCountedBeforeTheWaitDoesNotEndIt) {
    LogicRig rig;
    TxQueue tx;
    SerialThread serial(rig.shared, rig.rx, tx);
    serial._process_frame(wire(PKT_RESP, 0x0101, "\x12\x34"));
    {
        std::lock_guard lk(rig.shared.lock);
        EXPECT_EQ(rig.shared.valid_pkt_count, 1u);
    }
    rig.link.plug();
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    const int drains = rig.ui.drains;
    ASSERT_TRUE(wait_until([&] { return rig.ui.drains >= drains + 10; }));
    EXPECT_EQ(rig.neg_state(), "CONNECTING");
    EXPECT_TRUE(rig.link.sent().empty());
    rig.logic.stop();
    ASSERT_TRUE(rig.logic.join_for(std::chrono::seconds(10)));
}

// A reader woken by a packet finds it counted already.
TEST(ReconnectAfterFlash, APacketIsCountedBeforeItCanBeTaken) {
    SharedState shared;
    PacketBuffer rx{16};
    TxQueue tx;
    SerialThread serial(shared, rx, tx);
    std::uint64_t count_seen = 0;
    std::thread reader([&] {
        if (rx.pop_by_seq_id(7, 30.0)) {
            std::lock_guard lk(shared.lock);
            count_seen = shared.valid_pkt_count;
        }
    });
    serial._process_frame(wire(PKT_RESP, 7, "OK:FlashUpdate"));
    reader.join();
    EXPECT_EQ(count_seen, 1u);
}

}  // namespace
}  // namespace korvi::testing
