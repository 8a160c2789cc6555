/*
 * Feeds single frames to SerialThread::_process_frame and checks how each is classified: legacy
 * controller bytes, a legacy Wii frame, legacy terminal text, or an encoded packet that goes into
 * the PacketBuffer. The fixture wires the thread to a SharedState, a 16-slot buffer and a manual
 * clock held at 5 s, so timestamps compare exactly, and it collects debug output in lines. Results
 * are read straight from SharedState fields, debug counters and the recording keybinds.
 */
#include <gtest/gtest.h>

#include "device/serial_thread.h"
#include "support/recording_keybinds.h"
#include "util/debug.h"

namespace korvi {
namespace {

using testing::RecordingKeybinds;

// _process_frame expects a frame without its trailing delimiter, so encoded packets built in these
// tests drop their last byte.
Bytes no_delim(Bytes frame) {
    frame.pop_back();
    return frame;
}

struct Fixture : ::testing::Test {
    util::ManualClock clock{5'000'000'000};
    SharedState shared;
    PacketBuffer buf{16, clock};
    TxQueue tx;
    RecordingKeybinds keys;
    SerialThread serial{shared, buf, tx, &keys, SerialThread::Options{{}, &clock, 1.0}};
    std::vector<std::string> lines;

    void SetUp() override {
        util::set_debug(true);
        // Debug output is captured so tests can compare exact messages; TearDown turns it off
        // again so later tests log nothing.
        util::set_debug_sink([this](const std::string& l) { lines.push_back(l); });
    }
    void TearDown() override {
        util::set_debug_sink({});
        util::set_debug(false);
    }
    void command_mode(bool normal, bool cmds) {
        std::lock_guard lk(shared.lock);
        shared.normal_mode = normal;
        shared.device_supports_cmds = cmds;
    }
};

TEST_F(Fixture, LegacyControllerFrameIsApplied) {
    keys.on_update = [this] {
        // Called with SharedState.lock released.
        EXPECT_TRUE(shared.lock.try_lock());
        shared.lock.unlock();
    };
    // Eight 0x31 bytes match the nes legacy length, so this one frame fills the controller fields
    // and both timestamps and forwards the same list to the keybinds.
    serial._process_frame(Bytes(8, 0x31));
    EXPECT_EQ(shared.ctrl_type, "nes");
    EXPECT_EQ(shared.ctrl_packet, PacketList(8, '1'));
    EXPECT_EQ(shared.ctrl_timestamp, clock.now_ns());
    EXPECT_EQ(shared.last_valid_pkt_ns, clock.now_ns());
    EXPECT_EQ(shared.last_stream_pkt_ns, clock.now_ns());
    EXPECT_FALSE(shared.legacy_ascii_live);
    EXPECT_EQ(shared.dbg_legacy_ctrl, 1);
    EXPECT_EQ(keys.updates(), (std::vector<RecordingKeybinds::Update>{{"nes", PacketList(8, '1')}}));
}

TEST_F(Fixture, CommandModeDropRule) {
    struct Case {
        bool normal, cmds, applied;
    };
    // Legacy frames are dropped only when the device is both in normal mode and command-capable;
    // dropped frames are still counted but raise unexpected_legacy_pkt. A fresh state, buffer and
    // thread per case keeps counters from carrying over.
    for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
        SCOPED_TRACE(std::to_string(c.normal) + std::to_string(c.cmds));
        SharedState s;
        RecordingKeybinds k;
        PacketBuffer b{16, clock};
        SerialThread t{s, b, tx, &k, SerialThread::Options{{}, &clock, 1.0}};
        s.normal_mode = c.normal;
        s.device_supports_cmds = c.cmds;
        t._process_frame(Bytes(16, 0x00));
        t._process_frame(to_bytes("hi\r"));
        EXPECT_EQ(s.dbg_legacy_ctrl, 1);
        EXPECT_EQ(s.dbg_legacy_ascii, 1);
        EXPECT_EQ(s.unexpected_legacy_pkt, !c.applied);
        EXPECT_EQ(s.ctrl_type, c.applied ? "snes" : "");
        EXPECT_EQ(s.legacy_ascii_pending.has_value(), c.applied);
        EXPECT_EQ(s.legacy_ascii_live, c.applied);
        EXPECT_EQ(k.updates().size(), c.applied ? 1u : 0u);
    }
}

TEST_F(Fixture, LegacyWiiFrame) {
    Bytes f{0x01, 0xFF};
    f.resize(34, 0);
    // Builds the 46-byte Wii form: kind 1, 0xFF, 32 zero bytes, then each report byte as two bytes
    // carrying one nibble each in their high bits.
    for (const std::uint8_t b : {0xA0, 0x20, 0x10, 0x00, 0xFF, 0xEF}) {
        f.push_back(b & 0xF0);
        f.push_back(static_cast<std::uint8_t>(b << 4));
    }
    serial._process_frame(f);
    EXPECT_EQ(shared.ctrl_type, "classiccontroller");
    ASSERT_TRUE(shared.ctrl_packet);
    // Entry 59 is bit 0x10 of the eighth converted byte, which ends up set when the last report
    // byte is 0xEF.
    EXPECT_EQ((*shared.ctrl_packet)[59], '1');
    EXPECT_EQ(shared.dbg_legacy_ctrl, 1);
    ASSERT_EQ(keys.updates().size(), 1u);

    // Envelope right, byte 1 wrong: falls through to V2 and ends unrecognised.
    f[1] = 0x00;
    serial._process_frame(f);
    EXPECT_EQ(shared.dbg_legacy_ctrl, 1);
    EXPECT_EQ(shared.dbg_err_pkts, 1);
}

TEST_F(Fixture, LegacyAsciiAccumulatesUntilTaken) {
    serial._process_frame(to_bytes("AB\r"));
    serial._process_frame(to_bytes("CD\r"));
    // Each text frame is stored with a \n added after its \r, and the text keeps growing until
    // take_intake empties it.
    EXPECT_EQ(shared.legacy_ascii_pending, "AB\r\nCD\r\n");
    EXPECT_TRUE(shared.legacy_ascii_live);
    EXPECT_EQ(shared.dbg_legacy_ascii, 2);
    EXPECT_TRUE(keys.updates().empty());
    take_intake(shared);
    serial._process_frame(to_bytes("E\r"));
    EXPECT_EQ(shared.legacy_ascii_pending, "E\r\n");
}

TEST_F(Fixture, ValidResponseIsPushed) {
    const Bytes frame = no_delim(encode_for_tx(build_raw_packet(PKT_RESP, 0x00AB, to_bytes("OK:Get'\r\x01"))));
    serial._process_frame(frame);
    EXPECT_EQ(buf.pop_by_seq_id(0xAB, 0), (Packet{PKT_RESP, 0xAB, to_bytes("OK:Get'\r\x01")}));
    EXPECT_EQ(shared.dbg_cmd_recv, 1);
    EXPECT_EQ(shared.last_valid_pkt_ns, clock.now_ns());
    EXPECT_EQ(shared.last_stream_pkt_ns, 0);
    // raw=18 is the nine bytes of packet overhead plus the nine-byte payload; the logged payload
    // escapes non-printing bytes.
    EXPECT_EQ(shared.dbg_last_v2, "ok enc=" + std::to_string(frame.size()) + " raw=18 seq=00AB pay=9");
    EXPECT_EQ(lines, (std::vector<std::string>{"[Serial] Received RESP seq=00AB pay=b\"OK:Get'\\r\\x01\""}));
}

TEST_F(Fixture, ValidStreamPacketIsPushedQuietly) {
    serial._process_frame(no_delim(encode_for_tx(build_raw_packet(PKT_STREAM, 3, to_bytes("data")))));
    EXPECT_TRUE(buf.pop_next_stream());
    EXPECT_EQ(shared.last_stream_pkt_ns, clock.now_ns());
    EXPECT_EQ(shared.last_valid_pkt_ns, clock.now_ns());
    EXPECT_TRUE(lines.empty());
}

TEST_F(Fixture, BadFramesAreCountedAndDropped) {
    Bytes bad_crc = build_raw_packet(PKT_RESP, 1, to_bytes("x"));
    // Byte 6 is the first payload byte, so flipping it keeps the frame decodable but fails the
    // CRC, giving parse_fail with raw=10 (9 + 1).
    bad_crc[6] ^= 1;
    const Bytes crc_frame = no_delim(encode_for_tx(bad_crc));
    serial._process_frame(crc_frame);
    EXPECT_EQ(shared.dbg_last_v2, "parse_fail enc=" + std::to_string(crc_frame.size()) + " raw=10");
    EXPECT_EQ(shared.dbg_err_pkts, 1);

    // The leading 0x04 promises three more bytes but only two follow, so decoding fails before any
    // parsing.
    const Bytes garbage{0x04, 0x11, 0xAB};
    serial._process_frame(garbage);
    EXPECT_EQ(shared.dbg_last_v2, "decode_fail enc_len=3");
    EXPECT_EQ(shared.dbg_err_pkts, 2);
    EXPECT_EQ(buf.size(), 0u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[Serial] Unrecognized frame: 0411ab");
}

TEST_F(Fixture, FrameOfEveryLegacyLengthNeverCrashes) {
    for (std::size_t len = 1; len <= 70; ++len)
        for (const std::uint8_t fill : {0x00, 0x01, 0x31, 0xF0, 0xFF}) {
            Bytes f(len, fill);
            // The first byte cycles through 0–3, so the Wii kind check sees accepted and rejected
            // kinds at every length.
            f[0] = static_cast<std::uint8_t>(len % 4);
            serial._process_frame(f);
        }
    SUCCEED();
}

}  // namespace
}  // namespace korvi
