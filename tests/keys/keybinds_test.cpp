/*
 * Exercises KeybindEngine, which compiles JSON binding entries into active bindings and, while
 * armed, turns each controller packet into key press and release calls on an injector. A packet is
 * a string indexed by button bit position, and only the character '1' counts as pressed.
 * Parameterised scenarios feed packet sequences and check the key events each packet causes,
 * covering subset suppression, keys shared by several bindings, and event order. Further tests
 * cover compiling entries, arming and disarming, release ordering and use from several threads.
 */
#include "keys/keybinds.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/debug_capture.h"
#include "support/recording_injector.h"

namespace korvi {
namespace {

using Json = nlohmann::ordered_json;
using Events = std::vector<std::string>;
using testing::RecordingInjector;

// n64 positions
constexpr int A = 0, Z = 2, L = 10, R = 11, CUP = 12;

// Builds an n64-sized packet (32 bytes by default) with '1' at each listed position and '\0'
// elsewhere.
PacketList packet(std::initializer_list<int> pressed, std::size_t size = 32) {
    PacketList p(size, '\0');
    for (int i : pressed) p[static_cast<std::size_t>(i)] = '1';
    return p;
}

// Builds one binding entry in the JSON shape that set_bindings accepts.
Json bind(std::string type, std::vector<std::string> buttons, std::string key) {
    return Json{{"ctrl_type", type}, {"buttons", buttons}, {"key", key}};
}

// Fixture with bindings loaded and the engine armed; the recorder is cleared so the arming calls
// do not show up in later checks.
struct Armed {
    RecordingInjector rec;
    KeybindEngine engine{rec};
    explicit Armed(const Json& bindings) {
        engine.set_bindings(bindings);
        engine.set_enabled(true);
        rec.clear();
    }
    // Feeds one packet and gives the key events it caused.
    Events feed(const PacketList& p, std::string_view type = "n64") {
        // Clearing first keeps the result to this packet's events only.
        rec.clear();
        engine.update(type, p);
        return rec.key_events();
    }
};

struct Step {
    std::vector<int> pressed;
    Events expected;
};

struct Scenario {
    const char* name;
    Json bindings;
    std::vector<Step> steps;
};
[[maybe_unused]] void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class EngineScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(EngineScenario, KeyEventsPerPacket) {
    const Scenario& s = GetParam();
    Armed a(s.bindings);
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        // Each step builds a fresh 32-byte n64 packet from its pressed positions and expects
        // exactly the listed events, in order.
        PacketList p(32, '\0');
        for (int b : s.steps[i].pressed) p[static_cast<std::size_t>(b)] = '1';
        EXPECT_EQ(a.feed(p), s.steps[i].expected) << "step " << i;
    }
}

const Json LR_HOME = bind("n64", {"l", "r"}, "home");
const Json LRZ_END = bind("n64", {"l", "r", "z"}, "end");
const Json L_HOME = bind("n64", {"l"}, "home");

// A binding fires while all its buttons are down and no satisfied binding has a strict superset of
// them. Events in a packet follow binding list order, and a key counts its holders: it goes down
// with the first and up with the last. So with the subset listed first, L+R releases then presses
// home; with the superset first, home changes hands silently. Identical button sets both fire, and
// extra pressed buttons do not block a binding.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineScenario,
    ::testing::Values(
        Scenario{"superset_listed_second",
                 Json::array({LR_HOME, LRZ_END}),
                 {{{L, R}, {"press home"}},
                  {{L, R, Z}, {"release home", "press end"}},
                  {{L, R}, {"press home", "release end"}},
                  {{L, R}, {}},
                  {{}, {"release home"}}}},
        Scenario{"superset_listed_first",
                 Json::array({LRZ_END, LR_HOME}),
                 {{{L, R}, {"press home"}},
                  {{L, R, Z}, {"press end", "release home"}},
                  {{L, R}, {"release end", "press home"}}}},
        Scenario{"subset_same_key_subset_first",
                 Json::array({L_HOME, bind("n64", {"l", "r"}, "home")}),
                 {{{L}, {"press home"}}, {{L, R}, {"release home", "press home"}}, {{}, {"release home"}}}},
        Scenario{"subset_same_key_superset_first",
                 Json::array({bind("n64", {"l", "r"}, "home"), L_HOME}),
                 {{{L}, {"press home"}}, {{L, R}, {}}, {{L}, {"release home", "press home"}}, {{}, {"release home"}}}},
        Scenario{"shared_key_held_once",
                 Json::array({L_HOME, bind("n64", {"r"}, "home")}),
                 {{{L}, {"press home"}}, {{L, R}, {}}, {{R}, {}}, {{}, {"release home"}}}},
        Scenario{"same_buttons_different_keys",
                 Json::array({LR_HOME, bind("n64", {"r", "l"}, "end")}),
                 {{{L, R}, {"press home", "press end"}}, {{L}, {"release home", "release end"}}}},
        Scenario{"same_buttons_same_key",
                 Json::array({LR_HOME, LR_HOME}),
                 {{{L, R}, {"press home"}}, {{}, {"release home"}}}},
        Scenario{"suppressed_superset_still_suppresses",
                 Json::array({L_HOME, bind("n64", {"l", "r"}, "end"), bind("n64", {"l", "r", "z"}, "pageup")}),
                 {{{L, R, Z}, {"press pageup"}}, {{L}, {"press home", "release pageup"}}}},
        Scenario{"other_buttons_do_not_matter",
                 Json::array({LR_HOME}),
                 {{{L, R, A, CUP}, {"press home"}}, {{L, R}, {}}, {{R}, {"release home"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8-byte packet cannot reach cup at position 12, so that binding stays off while a at position
// 0 fires; an empty packet then releases it.
TEST(KeybindEngine, PositionBeyondPacketNeverSatisfied) {
    Armed a(Json::array({bind("n64", {"cup"}, "home"), bind("n64", {"a"}, "end")}));
    EXPECT_EQ(a.feed(PacketList(8, '1')), Events({"press end"}));
    EXPECT_EQ(a.feed(PacketList()), Events({"release end"}));
}

// Any byte other than '1' counts as not pressed, including '0', so changing from '1' to 'x'
// releases the key.
TEST(KeybindEngine, OnlyTheCharacterOneCountsAsPressed) {
    Armed a(Json::array({bind("n64", {"a"}, "home")}));
    PacketList p(32, '\0');
    for (char c : {'\0', '0', 'x', '2', ' '}) {
        p[A] = c;
        EXPECT_TRUE(a.feed(p).empty()) << int(c);
    }
    p[A] = '1';
    EXPECT_EQ(a.feed(p), Events({"press home"}));
    p[A] = 'x';
    EXPECT_EQ(a.feed(p), Events({"release home"}));
}

// A packet for a different controller type first releases every held key and only then evaluates
// the new type's bindings.
TEST(KeybindEngine, TypeChangeReleasesEverythingFirst) {
    Armed a(Json::array({L_HOME, bind("n64", {"r"}, "end"), bind("gamecube", {"a"}, "pageup")}));
    a.feed(packet({L, R}));
    // gamecube position 7 is a; n64 keys go up first, in the order they went down.
    EXPECT_EQ(a.feed(packet({7, L, R}), "gamecube"), Events({"release home", "release end", "press pageup"}));
}

// snes has no bindings, so the type change only releases. Returning to n64 with the same buttons
// down presses again, because the held state was cleared.
TEST(KeybindEngine, TypeWithoutBindingsOnlyReleases) {
    Armed a(Json::array({LR_HOME}));
    a.feed(packet({L, R}));
    EXPECT_EQ(a.feed(packet({L, R}), "snes"), Events({"release home"}));
    EXPECT_TRUE(a.feed(packet({L, R}), "snes").empty());
    EXPECT_EQ(a.feed(packet({L, R})), Events({"press home"}));
}

// The type passed to update is not case folded, so "N64" matches no binding and counts as a change
// of type.
TEST(KeybindEngine, TypesAreComparedExactly) {
    Armed a(Json::array({LR_HOME}));
    a.feed(packet({L, R}));
    EXPECT_EQ(a.feed(packet({L, R}), "N64"), Events({"release home"}));
    EXPECT_TRUE(a.feed(packet({L, R}), "N64").empty());
}

// Compiling folds type, buttons and key to lowercase, and a missing name becomes an empty string.
TEST(KeybindEngine, UpperCaseEntryCompilesLikeLowerCase) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    engine.set_bindings(Json::array({bind("N64", {"L", "R"}, "HOME")}));
    EXPECT_EQ(engine.active_bindings(), (std::vector<ActiveBinding>{{"n64", {"l", "r"}, "home", ""}}));
}

using DebugCapture = testing::DebugCapture;

// Non-object entries and entries whose enabled is false or 0 vanish without a log line. Each other
// reject logs one line, in list order: an unknown type, no buttons or an invalid key gets the
// dropping message. Repeated or unknown buttons are removed with a separate message, and the entry
// survives if a known button remains.
TEST(KeybindEngine, InvalidEntriesAreDroppedWithTheirDebugLines) {
    DebugCapture capture;
    RecordingInjector rec;
    KeybindEngine engine(rec);
    Json disabled = LR_HOME;
    disabled["enabled"] = false;
    Json zero_enabled = LR_HOME;
    zero_enabled["enabled"] = 0;
    const Json raw = Json::array({
        "not a map", 5, Json::array({1}), disabled, zero_enabled,   // silent
        bind("psx", {"l"}, "home"),                                 // unknown type
        bind("n64", {}, "home"),                                    // no buttons
        bind("n64", {"l"}, "f16"),                                  // invalid key
        bind("n64", {"l", "l", "x", "r"}, "end"),                   // cleaned to l, r
        bind("n64", {"x", "y"}, "home"),                            // nothing left
    });
    engine.set_bindings(raw);
    EXPECT_EQ(engine.active_bindings(), (std::vector<ActiveBinding>{{"n64", {"l", "r"}, "end", ""}}));
    ASSERT_EQ(capture.lines.size(), 5u);
    EXPECT_EQ(capture.lines[0], "[Keybinds] Dropping binding " + raw[5].dump());
    EXPECT_EQ(capture.lines[1], "[Keybinds] Dropping binding " + raw[6].dump());
    EXPECT_EQ(capture.lines[2], "[Keybinds] Dropping binding " + raw[7].dump());
    EXPECT_EQ(capture.lines[3], "[Keybinds] Unknown/duplicate buttons in " + raw[8].dump());
    EXPECT_EQ(capture.lines[4], "[Keybinds] Unknown/duplicate buttons in " + raw[9].dump());
    // Compiling bindings calls nothing on the injector, not even the support check.
    EXPECT_TRUE(rec.calls().empty());
}

// set_bindings leaves its argument unchanged, and a null JSON value leaves no active bindings.
TEST(KeybindEngine, SetBindingsIgnoresNullAndKeepsInputUnchanged) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    const Json raw = Json::array({bind("n64", {"L", "R"}, "Home")});
    const Json copy = raw;
    engine.set_bindings(raw);
    EXPECT_EQ(raw, copy);
    engine.set_bindings(Json());
    EXPECT_TRUE(engine.active_bindings().empty());
}

// A string name is kept exactly, double space included, and a numeric name is turned into its
// text.
TEST(KeybindEngine, NamesAreKeptAsText) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    Json named = LR_HOME;
    named["name"] = "Split  Timer";
    Json numbered = L_HOME;
    numbered["name"] = 7;
    engine.set_bindings(Json::array({named, numbered}));
    const auto active = engine.active_bindings();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].name, "Split  Timer");
    EXPECT_EQ(active[1].name, "7");
}

// Replacing the bindings releases held keys at once, so buttons that are still held press the key
// again on the next packet.
TEST(KeybindEngine, SetBindingsWhileHeldReleasesAndPressesAgain) {
    Armed a(Json::array({LR_HOME}));
    a.feed(packet({L, R}));
    a.rec.clear();
    a.engine.set_bindings(Json::array({LR_HOME}));
    EXPECT_EQ(a.rec.key_events(), Events({"release home"}));
    EXPECT_EQ(a.feed(packet({L, R})), Events({"press home"}));
}

// release_all goes in key-down order, not binding order: home went down again after end, so end
// comes up first. A second call finds nothing to release.
TEST(KeybindEngine, ReleaseAllFollowsKeyDownOrder) {
    Armed a(Json::array({L_HOME, bind("n64", {"r"}, "end"), bind("n64", {"z"}, "pageup")}));
    a.feed(packet({L}));
    a.feed(packet({L, R}));
    a.feed(packet({R}));     // home up
    a.feed(packet({L, R}));  // home down again: now after end
    a.rec.clear();
    a.engine.release_all();
    EXPECT_EQ(a.rec.key_events(), Events({"release end", "release home"}));
    a.rec.clear();
    a.engine.release_all();
    EXPECT_TRUE(a.rec.calls().empty());
    // Still held buttons go down again on the next packet.
    EXPECT_EQ(a.feed(packet({L, R})), Events({"press home", "press end"}));
}

// home is held by two bindings, yet release_all sends it up once.
TEST(KeybindEngine, SharedKeyReleaseAllSendsOneRelease) {
    Armed a(Json::array({L_HOME, bind("n64", {"r"}, "home")}));
    a.feed(packet({L, R}));
    a.rec.clear();
    a.engine.release_all();
    EXPECT_EQ(a.rec.key_events(), Events({"release home"}));
}

// Bindings do nothing until set_enabled(true), and an armed engine with no bindings stays silent
// too.
TEST(KeybindEngine, DisarmedOrEmptyEngineSendsNothing) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    engine.set_bindings(Json::array({LR_HOME}));
    engine.update("n64", packet({L, R}));
    EXPECT_TRUE(rec.calls().empty());

    KeybindEngine empty(rec);
    empty.set_enabled(true);
    rec.clear();
    empty.update("n64", packet({L, R}));
    EXPECT_TRUE(rec.calls().empty());
}

// When is_supported reports false, arming stops after that query and never opens the backend.
TEST(KeybindEngine, UnsupportedSystemNeverOpens) {
    RecordingInjector rec;
    rec.supported = false;
    KeybindEngine engine(rec);
    engine.set_enabled(true);
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(rec.calls(), Events({"is_supported"}));
}

// A failed open leaves the engine disarmed, and because nothing was opened, no close is sent.
TEST(KeybindEngine, FailedOpenLeavesDisarmedWithoutClose) {
    RecordingInjector rec;
    rec.open_ok = false;
    KeybindEngine engine(rec);
    engine.set_enabled(true);
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(rec.calls(), Events({"is_supported", "open_backend"}));
}

// Arming an already armed engine opens again; if that open fails, held keys are released before
// the backend is closed.
TEST(KeybindEngine, FailedReopenDisarmsReleasingFirst) {
    Armed a(Json::array({LR_HOME}));
    a.feed(packet({L, R}));
    a.rec.clear();
    a.rec.open_ok = false;
    a.engine.set_enabled(true);
    EXPECT_FALSE(a.engine.is_enabled());
    EXPECT_EQ(a.rec.calls(), Events({"is_supported", "open_backend", "release home", "close_backend"}));
}

// Every set_enabled(true) calls open_backend, but close is sent only on the change from armed to
// disarmed.
TEST(KeybindEngine, ArmingTwiceOpensTwiceDisarmingTwiceClosesOnce) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    engine.set_enabled(true);
    engine.set_enabled(true);
    EXPECT_TRUE(engine.is_enabled());
    EXPECT_EQ(rec.count("open_backend"), 2);
    engine.set_enabled(false);
    engine.set_enabled(false);
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(rec.count("close_backend"), 1);
}

// Disarming releases held keys in key-down order, then closes, and packets after that are ignored.
TEST(KeybindEngine, DisarmingReleasesThenCloses) {
    Armed a(Json::array({LR_HOME, bind("n64", {"z"}, "end")}));
    a.feed(packet({L, R, Z}));
    a.rec.clear();
    a.engine.set_enabled(false);
    EXPECT_EQ(a.rec.calls(), Events({"release home", "release end", "close_backend"}));
    EXPECT_TRUE(a.feed(packet({L, R, Z})).empty());
}

// active_bindings lists compiled entries in input order whether or not the engine is armed.
TEST(KeybindEngine, ActiveBindingsIgnoreTheSwitchAndKeepOrder) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    engine.set_bindings(Json::array({bind("snes", {"start"}, "f1"), LR_HOME, bind("snes", {"select"}, "f2")}));
    EXPECT_EQ(engine.active_bindings(), (std::vector<ActiveBinding>{{"snes", {"start"}, "f1", ""},
                                                                     {"n64", {"l", "r"}, "home", ""},
                                                                     {"snes", {"select"}, "f2", ""}}));
}

// Two threads feed packets and call release_all while a third toggles arming. After a final
// disarm, the recorder must show no key left down, so no interleaving of these calls may strand a
// press.
TEST(KeybindEngine, ProducersAndSwitchOnSeveralThreadsLeaveNoKeyDown) {
    RecordingInjector rec;
    KeybindEngine engine(rec);
    engine.set_bindings(Json::array({LR_HOME, LRZ_END, L_HOME}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&engine, t] {
            for (int i = 0; i < 2000; ++i) {
                engine.update("n64", (i + t) % 3 == 0 ? packet({L, R, Z}) : packet({L}));
                if (i % 500 == 0) engine.release_all();
            }
        });
    }
    threads.emplace_back([&engine] {
        for (int i = 0; i < 200; ++i) engine.set_enabled(i % 2 == 0);
    });
    for (auto& th : threads) th.join();
    engine.set_enabled(false);
    EXPECT_TRUE(rec.keys_down().empty());
    EXPECT_FALSE(engine.is_enabled());
}

}  // namespace
}  // namespace korvi
