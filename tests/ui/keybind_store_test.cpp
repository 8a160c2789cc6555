/*
 * Tests how the host stores keybinding records and drives the engine. Incoming records are
 * normalised and filtered before being stored, and only enabled ones reach the engine. The master
 * switch is applied on an engine worker, and its answer is taken later by settle_keybinds or
 * keybind_switch.poll. A gated injector holds the backend inside open_backend, so tests can
 * inspect the state before the engine answers and see which threads did the work. The last tests
 * cover the per-type row lookup and the choice of active controller type.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "editors_fixture.h"
#include "keys/keybinds.h"
#include "ui/dialogs/keybind_store.h"
#include "util/event.h"

namespace korvi::ui {
namespace {

using editors_testing::bind;
using editors_testing::EditorsRig;
using Json = nlohmann::ordered_json;

using KeybindStore = EditorsRig;

TEST_F(KeybindStore, EngineGetsTheNormalisedReadBackOfMessyRecords) {
    testing::RecordingInjector injector;
    KeybindEngine engine(injector);
    host.keybinds = &engine;
    // Values are trimmed and lower-cased: " N64 " becomes n64, " A " becomes a and the empty
    // button is dropped, " F5 " becomes f5, the name loses its outer spaces, and enabled 1 reads
    // as true. A record with no enabled field, like the NES one, is stored as enabled.
    const Json messy = Json::parse(R"([
        {"ctrl_type": " N64 ", "buttons": [" A ", "", "Z"], "key": " F5 ", "name": "  Split  ", "enabled": 1},
        "not a record",
        {"ctrl_type": "gamecube", "buttons": [], "key": "f6"},
        {"ctrl_type": "snes", "buttons": ["l", "r"], "key": "home", "enabled": false},
        {"ctrl_type": "nes", "buttons": ["start"], "key": "enter"}
    ])");
    host.apply_keybinds(messy);

    const Json stored = binds();
    ASSERT_EQ(stored.size(), 3u);  // the string and the buttonless record are dropped
    EXPECT_EQ(stored[0], bind("n64", {"a", "z"}, "f5", "Split", true));
    EXPECT_EQ(stored[1]["enabled"], false);
    EXPECT_EQ(stored[2]["enabled"], true);
    // Disabled records stay in the store but not in the engine.
    EXPECT_EQ(engine.active_bindings(),
              (std::vector<ActiveBinding>{{"n64", {"a", "z"}, "f5", "Split"}, {"nes", {"start"}, "enter", ""}}));
}

TEST_F(KeybindStore, WithoutAnEngineOnlyTheSettingsChange) {
    // With host.keybinds null, the records and the switch still go into settings, and no toast
    // appears because nothing tries to arm.
    host.apply_keybinds(Json::array({bind("n64", {"a"}, "f1")}));
    host.set_keybinds_enabled(true);
    EXPECT_EQ(binds().size(), 1u);
    EXPECT_TRUE(host.settings().get_bool("keybinds_enabled"));
    EXPECT_TRUE(host.toasts.empty());
}

TEST_F(KeybindStore, MasterSwitchIsStoredAndAFailedArmingIsToldWithThePlatformNote) {
    struct Row {
        const char* what;
        bool open_ok;
        bool on;
        std::string note;
        bool armed;
        std::string toast;  // "" for none
    };
    // The toast is the fixed sentence plus a space and the injector's platform note, or the
    // sentence alone when the note is empty. Switching off gives no toast, even with a failing
    // backend and a note.
    const Row rows[] = {
        {"arms", true, true, "", true, ""},
        {"cannot arm", false, true, "Korvi is not allowed to open /dev/uinput.", false,
         "Keybindings are on, but no keys can be sent. Korvi is not allowed to open /dev/uinput."},
        {"cannot arm, nothing known", false, true, "", false, "Keybindings are on, but no keys can be sent."},
        {"switching off", false, false, "whatever", false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        testing::RecordingInjector injector;
        injector.open_ok = r.open_ok;
        injector.note = r.note;
        KeybindEngine engine(injector);
        host.keybinds = &engine;
        host.toasts.clear();
        // The stored flag starts opposite to the request, so every row is a real change.
        host.settings().set("keybinds_enabled", !r.on);
        host.set_keybinds_enabled(r.on);
        ASSERT_TRUE(host.settle_keybinds());
        EXPECT_EQ(host.settings().get("keybinds_enabled"), Json(r.on));  // stored as a flag, armed or not
        EXPECT_EQ(engine.is_enabled(), r.armed);
        if (r.toast.empty()) {
            EXPECT_TRUE(host.toasts.empty());
        } else {
            ASSERT_EQ(host.toasts.size(), 1u);
            EXPECT_EQ(host.toasts[0].text, r.toast);
        }
        // The engine lives only in this iteration, so the host pointer is cleared before the
        // engine is destroyed.
        host.keybinds = nullptr;
    }
}

// A backend whose bringing up and down waits at a gate the test opens, and
// which notes the thread that called it.
class GatedInjector final : public Injector {
public:
    bool is_supported() override { return true; }
    // Records the calling thread, signals entered, then blocks on gate for up to 10 seconds, so
    // the test decides when the backend counts as up.
    bool open_backend() override {
        note_thread();
        entered.set();
        gate.wait_seconds(10.0);
        return true;
    }
    void close_backend() override { note_thread(); }
    bool press(std::string_view) override { return true; }
    bool release(std::string_view) override { return true; }
    std::string backend_label() override { return {}; }
    std::string platform_overview() override { return {}; }
    std::string platform_note() override { return {}; }
    HintLines platform_hint_lines() override { return {}; }

    // Returns a copy under the lock, since the worker may still be appending.
    std::vector<std::thread::id> threads() {
        std::lock_guard lk(lock_);
        return threads_;
    }
    util::Event entered;
    util::Event gate;

private:
    void note_thread() {
        std::lock_guard lk(lock_);
        threads_.push_back(std::this_thread::get_id());
    }
    // Guards threads_, which the engine's worker writes and the test thread reads.
    std::mutex lock_;
    std::vector<std::thread::id> threads_;
};

// The switch stored off, then turned on over an engine whose backend is held
// coming up until the test opens the gate.
struct GatedKeybindStore : EditorsRig {
    GatedInjector injector;
    // Declared after the injector it uses, so it is built after it and destroyed before it.
    KeybindEngine engine{injector};
    void SetUp() override {
        EditorsRig::SetUp();
        host.keybinds = &engine;
        host.settings().set("keybinds_enabled", false);
        host.set_keybinds_enabled(true);
        // Waits until the worker is inside open_backend, so each test starts with the request in
        // flight.
        ASSERT_TRUE(injector.entered.wait_seconds(10.0));
    }
    void TearDown() override {
        injector.gate.set();  // a test that stopped early must not leave the worker held
        host.settle_keybinds();
        host.keybinds = nullptr;
        EditorsRig::TearDown();
    }
};

TEST_F(GatedKeybindStore, TheBackendComesUpAndGoesDownOffTheCallingThread) {
    // Back at once, while the backend is still coming up.
    EXPECT_FALSE(injector.gate.is_set());
    // The set call has already returned while the backend is still held. Until the gate opens,
    // poll has nothing to take, the stored flag is still false and the engine is off.
    EXPECT_FALSE(host.keybind_switch.poll(host)) << "nothing to show before the engine answered";
    EXPECT_FALSE(host.settings().get_bool("keybinds_enabled"));
    EXPECT_FALSE(engine.is_enabled());

    injector.gate.set();
    ASSERT_TRUE(host.settle_keybinds());
    EXPECT_TRUE(engine.is_enabled());
    EXPECT_TRUE(host.settings().get_bool("keybinds_enabled")) << "shown once the backend is up";
    EXPECT_TRUE(host.toasts.empty());

    host.set_keybinds_enabled(false);
    ASSERT_TRUE(host.settle_keybinds());
    EXPECT_FALSE(engine.is_enabled());
    // The true default makes the check fail if the flag is missing rather than stored as false.
    EXPECT_FALSE(host.settings().get_bool("keybinds_enabled", true));

    const auto threads = injector.threads();
    ASSERT_EQ(threads.size(), 2u);  // up, then down
    // Both the bring-up and the shut-down ran on a thread other than the test's.
    for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(GatedKeybindStore, OnlyTheLatestRequestIsShown) {
    // Toggled again while the backend is still coming up.
    host.set_keybinds_enabled(false);
    host.set_keybinds_enabled(true);
    host.set_keybinds_enabled(false);
    injector.gate.set();
    ASSERT_TRUE(host.settle_keybinds());
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_FALSE(host.settings().get_bool("keybinds_enabled", true));
    EXPECT_FALSE(host.keybind_switch.poll(host)) << "one answer, taken once";
}

TEST_F(KeybindStore, RowsOfATypeCarryTheirPositionInTheWholeList) {
    set_binds(Json::array({bind("n64", {"a"}, "f1"), bind("nes", {"a"}, "f2"), bind("n64", {"b"}, "f3"),
                           bind("snes", {"x"}, "f4"), bind("n64", {"z"}, "f5")}));
    // Each pair holds the record's position in the whole list and the record itself. Types match
    // exactly, so "N64" finds nothing.
    const auto rows = _keybinds_for_type(host.settings(), "n64");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, 0);
    EXPECT_EQ(rows[1].first, 2);
    EXPECT_EQ(rows[2].first, 4);
    EXPECT_EQ(rows[2].second["key"], "f5");
    EXPECT_TRUE(_keybinds_for_type(host.settings(), "gamecube").empty());
    EXPECT_TRUE(_keybinds_for_type(host.settings(), "N64").empty());
}

TEST_F(KeybindStore, ActiveTypeIsTheLiveControllerThenTheShownSkin) {
    // With no live controller and no skin, the active type is empty. A skin supplies its type, and
    // last_ctrl takes over once it is set.
    EXPECT_EQ(_active_ctrl_type(host), "");
    host.skin = skin_of("gamecube");
    ASSERT_EQ(host.skin->type, "gamecube");
    EXPECT_EQ(_active_ctrl_type(host), "gamecube");
    host.last_ctrl = "snes";
    EXPECT_EQ(_active_ctrl_type(host), "snes");
}

}  // namespace
}  // namespace korvi::ui
