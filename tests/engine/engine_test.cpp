// The engine as the program builds it, every part its own (only the key
// injector, the port and the device are stand-ins): a port chosen by a
// UiEvent reaches the stream loop, and exit_app ends the logic thread so
// that stop() takes everything down in order.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/recording_injector.h"
#include "support/test_paths.h"
#include "support/wait.h"

namespace korvi::testing {
namespace {

struct EngineRig {
    EngineRig() : engine(options()) { install_handshake(dev, {}); }
    EngineOptions options() {
        EngineOptions o;
        o.settings_path = (dir / "settings.json").string();
        o.injector = &injector;
        o.port_lister = [] { return std::vector<PortInfo>{}; };
        o.dispatch = UiDispatchConfig{dir.path().string(), dir / "firmware"};
        o.maintenance.download_dir = dir / "firmware";
        return o;
    }
    std::string neg_state() {
        std::lock_guard lk(engine.shared().lock);
        return engine.shared().dbg_neg_state;
    }

    TempDir dir;
    RecordingInjector injector;
    FakeDevice dev;
    Engine engine;
};

TEST(Engine, BuildsEveryPartItself) {
    EngineRig rig;
    EXPECT_NE(rig.engine.keybinds(), nullptr);
    EXPECT_NE(rig.engine.dispatch(), nullptr);
    EXPECT_NE(rig.engine.maintenance(), nullptr);
    EXPECT_TRUE(rig.engine.port_lister()().empty());
    EXPECT_EQ(rig.engine.rx_pkt_buf().size(), 0u);
    EXPECT_TRUE(rig.engine.stop());  // never started: nothing to wait for
    EXPECT_TRUE(rig.engine.stop());  // and a second stop is harmless
}

TEST(Engine, PortChoiceStreamsAndExitEndsTheLogicThread) {
    EngineRig rig;
    rig.engine.start();
    rig.engine.ui_event_queue().put(UiEvent{UiEventKind::open_port, UiPort{rig.dev.port_name()}});
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    EXPECT_EQ(rig.engine.settings().get_string("port"), rig.dev.port_name());
    rig.dev.send_stream(as_bytes("cNone:"));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));

    rig.engine.ui_event_queue().put(UiEvent{UiEventKind::exit_app, {}});
    EXPECT_TRUE(rig.engine.logic().join_for(std::chrono::seconds(10)));
    EXPECT_TRUE(rig.engine.stop());
}

}  // namespace
}  // namespace korvi::testing
