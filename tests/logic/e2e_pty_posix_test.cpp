// The logic thread against the fake device over a pseudo-terminal, through
// the real serial thread: every byte crosses the line.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "logic_fixture.h"
#include "support/fake_device.h"
#include "support/oled_encoders.h"

namespace korvi::testing {
namespace {

// A controller frame: cN64 with A (the first bit) held.
const std::string N64_A = std::string("cN64:") + std::string("\x80\x00\x00\x00", 4);

// Builds an Engine whose settings file lives in a fresh temporary directory and whose keybind, UI
// and maintenance hooks are test recorders, scripts the fake device's handshake, then starts the
// engine. Destruction stops the device stream first and then requires the engine to stop within 5
// s.
struct E2eRig {
    explicit E2eRig(HandshakeScript script = {}, std::int64_t watchdog_ns = 2'000'000'000)
        : engine(options(watchdog_ns)) {
        install_handshake(dev, script);
        engine.start();
    }
    ~E2eRig() {
        dev.stop_stream();
        EXPECT_TRUE(engine.stop(std::chrono::seconds(5)));
    }
    EngineOptions options(std::int64_t watchdog_ns) {
        EngineOptions o;
        o.settings_path = (dir / "settings.json").string();
        o.timing.watchdog_ns = watchdog_ns;
        o.keybind_sink = &keys;
        o.ui_handler = &ui;
        o.maintenance_ops = &maint;
        return o;
    }
    std::string neg_state() {
        // The logic thread writes this state at the same time, so it is read only under the shared
        // lock.
        std::lock_guard lk(shared.lock);
        return shared.dbg_neg_state;
    }
    template <class F>
    auto with_lock(F&& f) {
        std::lock_guard lk(shared.lock);
        return f(shared);
    }
    void open_port() { engine.serial().set_port(dev.port_name()); }
    // Opens the port, greets with one frame and waits for the stream loop.
    void connect() {
        open_port();
        // The engine opens the port and enters CONNECTING but stays there until the device speaks;
        // the frame "cNone:", carrying no controller, is what starts the handshake.
        ASSERT_TRUE(wait_until([&] { return neg_state() == "CONNECTING"; }));
        dev.send_stream(as_bytes("cNone:"));
        ASSERT_TRUE(wait_until([&] { return neg_state() == "STREAMING"; }));
    }
    void stream_controller() {
        // Sends the N64 frame with A held again and again, ignoring the counter argument, until
        // stop_stream.
        dev.start_stream([](std::uint64_t) { return to_bytes(N64_A); }, 0.005);
    }

    DebugCapture dbg;
    TempDir dir;
    RecordingKeybinds keys;
    FakeUiHandler ui;
    FakeMaintenance maint;
    FakeDevice dev;
    // Declared after every member options() reads, because members are built in declaration order
    // and the engine copies pointers to them. It is also destroyed before them.
    Engine engine;
    // Refers into the engine, so it has to be declared after it.
    SharedState& shared = engine.shared();
};

TEST(EndToEnd, FullHandshakeAndStreaming) {
    E2eRig rig;
    rig.connect();
    // The default script accepts the first stream-mode request, so exactly one is sent.
    EXPECT_EQ(rig.dev.command_count("SetStreamModeV2"), 1u);
    rig.with_lock([](SharedState& s) {
        EXPECT_TRUE(s.connected);
        EXPECT_TRUE(s.normal_mode);
        EXPECT_TRUE(s.device_supports_cmds);
        EXPECT_EQ(s.device_name, "Korvi Test Adapter");
        EXPECT_EQ(s.device_version, "1.4.2");
        EXPECT_EQ(s.input_types, "N64:1,GC:1,WCC:1");
        EXPECT_TRUE(s.cap_has_menu_combo);
    });
    rig.stream_controller();
    ASSERT_TRUE(wait_until([&] {
        return rig.with_lock([](SharedState& s) { return s.ctrl_type == "n64" && s.ctrl_packet.has_value(); });
    }));
    auto pkt = rig.with_lock([](SharedState& s) { return *s.ctrl_packet; });
    ASSERT_EQ(pkt.size(), 32u);
    // Held A shows as '1' in the first slot of the 32-slot packet, and released buttons as '\0'.
    EXPECT_EQ(pkt[0], '1');
    EXPECT_EQ(pkt[1], '\0');
    ASSERT_TRUE(wait_until([&] { return !rig.keys.updates().empty(); }));
    EXPECT_EQ(rig.keys.updates().back().ctrl_type, "n64");
    // The firmware check runs once after connecting.
    EXPECT_EQ(rig.maint.fw_checks, 1);
}

TEST(EndToEnd, StreamedScreenFramesBuildTheMirrorPicture) {
    E2eRig rig;
    rig.connect();
    // A full frame, then a chain of deltas, as the device streams its menu.
    const test::Frame pictures[] = {test::text_like_picture(), test::checkerboard_picture(),
                                    test::with_pixel_flipped(test::checkerboard_picture(), 5, 7),
                                    test::random_picture(3)};
    const test::OledCodec codecs[] = {test::OledCodec::Rle, test::OledCodec::D8, test::OledCodec::RowI,
                                      test::OledCodec::PageDelta};
    test::Frame prev;
    // Each frame after the first is encoded against the previous picture, so a delta only decodes
    // correctly if the one before it landed exactly.
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        rig.dev.send_stream(test::oled_getdata(codecs[i], prev, pictures[i]));
        const auto& want = pictures[i];
        ASSERT_TRUE(wait_until([&] {
            return rig.with_lock([&](SharedState& s) { return s.menu_pixels && *s.menu_pixels == want; });
        })) << test::oled_name(codecs[i]);
        prev = pictures[i];
    }
    // While the screen is mirrored, the menu counts as open and no controller packet is kept.
    EXPECT_TRUE(rig.with_lock([](SharedState& s) { return s.menu_open && !s.ctrl_packet; }));
}

TEST(EndToEnd, DeviceThatNacksTheFirstStreamModeAttempt) {
    HandshakeScript script;
    script.stream_nacks = 1;
    E2eRig rig(script);
    rig.connect();
    // One nack makes the handshake send stream mode again, so two requests in all.
    EXPECT_EQ(rig.dev.command_count("SetStreamModeV2"), 2u);
    EXPECT_TRUE(rig.with_lock([](SharedState& s) { return s.normal_mode && s.device_supports_cmds; }));
}

TEST(EndToEnd, SilentDeviceStaysConnectingAndNothingIsWritten) {
    E2eRig rig;
    rig.open_port();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    const int drains = rig.ui.drains;
    // Counts UI drains instead of sleeping, so the wait follows the engine's own poll loop.
    ASSERT_TRUE(wait_until([&] { return rig.ui.drains >= drains + 25; }));  // half a second of polls
    EXPECT_EQ(rig.neg_state(), "CONNECTING");
    EXPECT_TRUE(rig.with_lock([](SharedState& s) { return s.connecting && !s.connected; }));
    // A silent device is sent no bytes at all, not even a probe.
    EXPECT_EQ(rig.dev.bytes_received(), 0u);
    EXPECT_EQ(rig.dev.command_count(), 0u);
}

TEST(EndToEnd, LegacyFrameWhileStreamingReinitialises) {
    E2eRig rig;
    rig.connect();
    rig.dev.send_legacy_ctrl(PacketList(8, '\0'));  // what a restarted device sends first
    // A legacy frame while streaming forces a second stream-mode request, that is, a fresh
    // handshake.
    ASSERT_TRUE(rig.dev.wait_for_commands(2, 10.0, CMD_SET_STREAM_V2));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    EXPECT_TRUE(rig.dbg.has("[Logic] Unexpected legacy packet in normal mode – triggering re-init"));
    EXPECT_TRUE(rig.with_lock([](SharedState& s) { return s.connected && s.device_supports_cmds; }));
}

TEST(EndToEnd, DeviceThatStopsStreamingIsReconnectedAfterTheWatchdog) {
    // A watchdog of 300'000'000 ns (0.3 s) keeps the wait short. The logged text is matched as
    // written.
    E2eRig rig({}, 300'000'000);
    rig.connect();
    rig.stream_controller();
    ASSERT_TRUE(wait_until([&] { return !rig.keys.updates().empty(); }));
    rig.dev.stop_stream();
    ASSERT_TRUE(wait_until([&] { return rig.dbg.has("[Logic] No valid packets for >2s; returning to CONNECTING state"); }));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    // Back in CONNECTING nothing is sent until the device speaks again.
    const auto handshakes = rig.dev.command_count(CMD_SET_STREAM_V2);
    rig.dev.send_stream(as_bytes("cNone:"));
    ASSERT_TRUE(rig.dev.wait_for_commands(handshakes + 1, 10.0, CMD_SET_STREAM_V2));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
    EXPECT_EQ(rig.maint.fw_checks, 1);  // once per arming, not per reconnect
}

TEST(EndToEnd, UnplugReturnsToWaitingAndReplugConnectsAgain) {
    E2eRig rig;
    rig.connect();
    rig.stream_controller();
    ASSERT_TRUE(wait_until([&] { return !rig.keys.updates().empty(); }));
    rig.dev.stop_stream();
    // Unplugging has to take the logic back to WAITING_PORT and log a stream summary with a count
    // line for cN64.
    rig.dev.unplug();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "WAITING_PORT"; }));
    EXPECT_TRUE(rig.dbg.has("[Logic] Serial port disconnected"));
    EXPECT_TRUE(rig.dbg.has("[Stream Summary]"));
    EXPECT_TRUE(rig.dbg.has_prefix("  cN64: count="));
    EXPECT_FALSE(rig.with_lock([](SharedState& s) { return s.connected; }));
    // Replugging reaches CONNECTING without a new set_port call, and again waits for a frame
    // before the handshake.
    rig.dev.replug();
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    rig.dev.send_stream(as_bytes("cNone:"));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));
}

}  // namespace
}  // namespace korvi::testing
