/*
 * Checks the code that loads keybindings and their master switch from a settings file into a
 * KeybindEngine and later shuts the engine down; the recording injector shows which backend calls
 * each step causes.
 */
#include "keys/keybind_settings.h"

#include <gtest/gtest.h>

#include "support/recording_injector.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

using testing::RecordingInjector;
using testing::TempDir;

TEST(KeybindSettings, StartUpLoadsBindingsThenArms) {
    TempDir dir;
    testing::write_text_file(dir / "settings.json",
                             R"({"keybindings": [{"ctrl_type": "n64", "buttons": ["l", "r"], "key": "home"}],)"
                             R"( "keybinds_enabled": true})");
    Settings settings((dir / "settings.json").string());
    RecordingInjector rec;
    KeybindEngine engine(rec);
    load_keybind_settings(engine, settings);
    EXPECT_TRUE(engine.is_enabled());
    ASSERT_EQ(engine.active_bindings().size(), 1u);
    // Loading with the switch on arms the engine, which queries support and opens the backend but
    // sends no key events.
    EXPECT_EQ(rec.calls(), std::vector<std::string>({"is_supported", "open_backend"}));

    // shutdown_keybinds disarms the engine and closes the backend exactly once.
    shutdown_keybinds(engine);
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(rec.count("close_backend"), 1);
}

TEST(KeybindSettings, DefaultsLeaveTheEngineEmptyAndDisarmed) {
    TempDir dir;
    // No settings file is written here, so defaults apply: no bindings, switch off, and the
    // injector is never called.
    Settings settings((dir / "settings.json").string());
    RecordingInjector rec;
    KeybindEngine engine(rec);
    load_keybind_settings(engine, settings);
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_TRUE(engine.active_bindings().empty());
    EXPECT_TRUE(rec.calls().empty());
}

}  // namespace
}  // namespace korvi
