// The UI dispatch against the fake device over a pseudo-terminal, through the
// real serial thread: the port is chosen by a UiEvent, and menu commands and
// the menu combination reach the device in the order they were posted.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "support/fake_device.h"
#include "ui_dispatch_fixture.h"

namespace korvi::testing {
namespace {

struct UiE2eRig {
    UiE2eRig() : engine(options()) {
        install_handshake(dev, {});
        for (const char* name : {"MenuUp", "MenuSelect", "MenuCursorXY"}) dev.add_command_name(name);
        engine.set_render(render);
        engine.start();
    }
    ~UiE2eRig() { EXPECT_TRUE(engine.stop(std::chrono::seconds(5))); }
    EngineOptions options() {
        EngineOptions o;
        o.settings_path = (dir / "settings.json").string();
        o.timing.watchdog_ns = 600'000'000'000;  // the test's own pace decides, not the watchdog
        o.dispatch = UiDispatchConfig{dir.path().string(), dir / "firmware"};
        o.keybind_sink = &keys;
        o.maintenance_ops = &maint;
        return o;
    }
    std::string neg_state() {
        std::lock_guard lk(shared.lock);
        return shared.dbg_neg_state;
    }
    template <class F>
    auto with_lock(F&& f) {
        std::lock_guard lk(shared.lock);
        return f(shared);
    }
    // The device's commands of these names, in arrival order.
    std::vector<std::pair<std::string, Bytes>> commands_named(const std::vector<std::string>& names) {
        std::vector<std::pair<std::string, Bytes>> out;
        for (const auto& c : dev.commands())
            if (std::find(names.begin(), names.end(), c.name) != names.end()) out.emplace_back(c.name, c.params);
        return out;
    }

    TempDir dir;
    RecordingKeybinds keys;
    FakeRenderLink render;
    ScriptedMaintenance maint;
    FakeDevice dev;
    Engine engine;  // the real UiDispatch
    SharedState& shared = engine.shared();
    util::Queue<UiEvent>& ui_q = engine.ui_event_queue();
    Settings& settings = engine.settings();
    LogicThread& logic = engine.logic();
};

TEST(UiDispatchEndToEnd, PortChoiceMenuCommandsComboSaveAndClose) {
    UiE2eRig rig;
    rig.ui_q.put(ev(UiEventKind::open_port, UiPort{rig.dev.port_name()}));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "CONNECTING"; }));
    EXPECT_EQ(rig.settings.get_string("port"), rig.dev.port_name());
    rig.dev.send_stream(as_bytes("cNone:"));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() == "STREAMING"; }));

    // While the logic thread waits for MenuUp's ACK, a pointer burst and a click
    // queue up behind it: the burst goes out as one position, then the click.
    rig.dev.on("MenuUp", [&rig](FakeDevice& d, const FakeCommand& c) {
        for (std::uint8_t i = 1; i <= 3; ++i) rig.ui_q.put(cmd_ev("MenuCursorXY", {i, i}));
        rig.ui_q.put(cmd_ev("MenuSelect"));
        d.ack(c);
    });
    rig.dev.ack_on("MenuSelect");
    rig.dev.ack_on("SetMenuCombo");
    rig.ui_q.put(cmd_ev("MenuUp"));
    ASSERT_TRUE(rig.dev.wait_for_commands(1, 10.0, "MenuSelect"));
    EXPECT_EQ(rig.commands_named({"MenuUp", "MenuCursorXY", "MenuSelect"}),
              (std::vector<std::pair<std::string, Bytes>>{
                  {"MenuUp", {}}, {"MenuCursorXY", {3, 3}}, {"MenuSelect", {}}}));

    const MenuCombo combo{{{"N64", {"A", "B"}}, {"GC", {"X"}}}};
    rig.ui_q.put(ev(UiEventKind::menu_combo_save, UiMenuComboSave{combo}));
    ASSERT_TRUE(wait_until([&] {
        return rig.with_lock([](SharedState& s) { return s.menu_combo_save_result.has_value(); });
    }));
    rig.with_lock([&](SharedState& s) {
        EXPECT_EQ(s.menu_combo_save_result, "ok");
        EXPECT_EQ(s.menu_combo, combo);
    });
    const auto saves = rig.commands_named({"SetMenuCombo"});
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(std::string(saves[0].second.begin(), saves[0].second.end()), "GC:X,N64:AB");

    rig.ui_q.put(ev(UiEventKind::close_port));
    ASSERT_TRUE(wait_until([&] { return rig.neg_state() != "STREAMING"; }));
    ASSERT_TRUE(wait_until([&] { return rig.with_lock([](SharedState& s) { return !s.port_open; }); }));
    rig.with_lock([](SharedState& s) { EXPECT_EQ(s.port_name, ""); });
    EXPECT_EQ(rig.settings.get_string("port"), rig.dev.port_name());  // the saved choice stays

    rig.ui_q.put(ev(UiEventKind::exit_app));
    EXPECT_TRUE(rig.logic.join_for(std::chrono::seconds(10)));
    EXPECT_EQ(rig.render.quits(), 1);
}

}  // namespace
}  // namespace korvi::testing
