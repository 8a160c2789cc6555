// run_app with a scripted dialog backend, the render thread on SDL's dummy
// driver and the pty fake device: start-up and shutdown in their order, the
// saved port, the first start's import, and a window that never comes up.
#include "shell/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/fake_native_dialogs.h"
#include "support/recording_injector.h"
#include "support/render_thread_test_api.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"
#include "util/debug.h"
#include "util/path_text.h"

namespace korvi::testing {
namespace {

// Debug lines of the run, captured instead of printed.
class DebugLines {
public:
    // Debug lines go into lines_ rather than to output. The mutex covers writes by whichever
    // thread logs while the test thread reads.
    DebugLines() {
        util::set_debug_sink([this](const std::string& line) {
            std::lock_guard lk(mu_);
            lines_.push_back(line);
        });
    }
    // Undoes both global settings, so later tests start with no sink and debug off.
    ~DebugLines() {
        util::set_debug_sink({});
        util::set_debug(false);
    }
    // Matches whole lines only; a partial line does not count.
    bool has(const std::string& line) const {
        std::lock_guard lk(mu_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

// A rig for run_app: a temporary base directory, a FakeDevice with the handshake installed, a
// recording injector and a scripted port list. factories() wires all of these into AppFactories.
// It also records every step run_app reports and samples state at the steps the tests check.
struct AppRig {
    AppRig() { install_handshake(dev, {}); }

    // settings.json before the start; nothing: no file.
    void write_settings(const std::string& json) { write_text_file(dir / "settings.json", json); }
    // Turns off the update check and start-up help so a run goes straight through, and saves the
    // given port.
    static std::string quiet_settings(const std::string& port) {
        return "{\"disable_update_check\": true, \"show_startup_help\": false, \"port\": \"" + port + "\"}";
    }

    AppFactories factories() {
        AppFactories f;
        // Each run gets a fresh fake backend; the out-parameter for a failure reason is left
        // untouched.
        f.dialogs = [](std::string*) -> std::unique_ptr<NativeDialogs> {
            return std::make_unique<FakeNativeDialogs>();
        };
        f.base_dir = dir.path().string();
        // Counts calls so tests can check how often ports were listed. It can also be made to
        // throw, to stand for an enumeration that fails.
        f.port_lister = [this] {
            ++listings;
            if (listing_fails) throw std::runtime_error("enumeration failed");
            return ports;
        };
        // The engine's input goes to the RecordingInjector.
        f.engine = [this](EngineOptions& o) { o.injector = &injector; };
        f.render.video_driver = video_driver;
        // Called by run_app at each named step with the parts built so far. Engine shared state is
        // read only under its lock.
        f.observer = [this](const std::string& step, const AppParts& parts) {
            steps.push_back(step);
            if (step == "port_selected") {
                // At port selection, records the chosen port and whether the render part already
                // exists.
                std::lock_guard lk(parts.engine->shared().lock);
                port_at_selection = parts.engine->shared().port_name;
                render_built_before_port = parts.render != nullptr;
            }
            if (step == "render_ready") ready_after_wait = parts.render->ready();
            // What the menu's Exit does.
            if (step == "logic_started") parts.engine->ui_event_queue().put(UiEvent{UiEventKind::exit_app, {}});
            // Records whether the port is still open once the app has waited for it to close.
            if (step == "port_closed") {
                std::lock_guard lk(parts.engine->shared().lock);
                port_open_after_wait = parts.engine->shared().port_open;
            }
        };
        f.err = &err;
        // The exit code is captured instead of ending the test process; exit_code stays empty if
        // exit is never called.
        f.exit = [this](int code) { exit_code = code; };
        return f;
    }
    int run(AppOptions options = {}) { return run_app(options, factories()); }

    TempDir dir;
    FakeDevice dev;
    RecordingInjector injector;
    std::vector<PortInfo> ports;
    bool listing_fails = false;
    std::string video_driver = "dummy";
    // Atomic so the count reads correctly whichever thread ran the lister.
    std::atomic<int> listings{0};
    std::vector<std::string> steps;
    // "unset" tells a run that never reached port_selected apart from one that selected no port,
    // which gives an empty name.
    std::string port_at_selection = "unset";
    // These flags start at the opposite of the expected result, so a test passes only if the
    // observer really set them.
    bool render_built_before_port = true;
    bool ready_after_wait = false;
    bool port_open_after_wait = true;
    std::ostringstream err;
    std::optional<int> exit_code;
};

// A full run with one skin and the saved port listed second. The steps must come in exactly this
// order: the port is picked before render exists, render is ready by render_ready, and the port is
// closed by port_closed. Ports are listed once, and the debug log reports the skins directory and
// the auto-connect.
TEST(RunApp, StartsAndShutsDownInOrder) {
    AppRig rig;
    write_complete_skin(rig.dir / "skins" / "pad", "n64", "Pad");
    rig.ports = {{"/dev/ttyS0", ""}, {rig.dev.port_name(), ""}};
    rig.write_settings(AppRig::quiet_settings(rig.dev.port_name()));
    DebugLines dbg;
    AppOptions options;
    options.debug = true;

    EXPECT_EQ(rig.run(options), 0) << rig.err.str();
    EXPECT_EQ(rig.exit_code, 0);
    const std::vector<std::string> order{"dialogs",        "settings",     "skins",         "serial_started",
                                         "port_selected",  "render_started", "render_ready", "update_check",
                                         "logic_started",  "loop_ended",   "dialogs_destroyed", "keybinds_off",
                                         "port_closed",    "joined",       "settings_flushed"};
    EXPECT_EQ(rig.steps, order);
    EXPECT_EQ(rig.port_at_selection, rig.dev.port_name());
    EXPECT_FALSE(rig.render_built_before_port);
    EXPECT_TRUE(rig.ready_after_wait);
    EXPECT_FALSE(rig.port_open_after_wait);
    EXPECT_EQ(rig.listings.load(), 1);
    EXPECT_TRUE(dbg.has("[Main] Auto-registered default \"skins\" directory"));
    EXPECT_TRUE(dbg.has("[Main] Loading skins\u2026"));
    EXPECT_TRUE(dbg.has("[Main] Loaded 1 skins"));
    EXPECT_TRUE(dbg.has("[Main] Auto-connecting to saved port: " + rig.dev.port_name()));
    EXPECT_EQ(rig.err.str(), "");
}

// The saved port is taken only on an exact, case-sensitive match. With nothing saved, no listing
// happens at all. A listing that throws counts as not available and is logged, and the run still
// exits with 0.
TEST(RunApp, SavedPortIsTakenOnlyWhenListedExactly) {
    struct Case {
        std::string saved;
        std::vector<std::string> listed;
        bool listing_fails;
        int listings;
        bool selected;
    };
    const std::vector<Case> cases{
        {"", {"/dev/ttyUSB0"}, false, 0, false},            // nothing saved: no listing
        {"/dev/ttyUSB0", {"/dev/ttyusb0"}, false, 1, false},  // case counts
        {"/dev/ttyUSB0", {}, false, 1, false},
        {"/dev/ttyUSB0", {}, true, 1, false},  // a failing listing: not available, not an error
        {"/dev/ttyUSB0", {"/dev/ttyS1", "/dev/ttyUSB0"}, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved + (c.listing_fails ? " (listing fails)" : ""));
        AppRig rig;
        for (const auto& p : c.listed) rig.ports.push_back({p, ""});
        rig.listing_fails = c.listing_fails;
        rig.write_settings(AppRig::quiet_settings(c.saved));
        DebugLines dbg;
        AppOptions options;
        options.debug = true;
        EXPECT_EQ(rig.run(options), 0) << rig.err.str();
        EXPECT_EQ(rig.listings.load(), c.listings);
        // An empty name at port_selected means no port was taken, even though that step ran.
        EXPECT_EQ(rig.port_at_selection, c.selected ? c.saved : "");
        if (!c.saved.empty() && !c.selected) {
            EXPECT_TRUE(dbg.has("[Main] Saved port " + c.saved + " not available, staying disconnected"));
        }
    }
}

// config.txt is imported and deleted only when no settings.json exists. When one does exist, the
// old file stays and its port is never written.
TEST(RunApp, FirstStartImportsTheOldSettingsOnce) {
    for (const bool had_settings : {false, true}) {
        SCOPED_TRACE(had_settings ? "settings.json present" : "first start");
        AppRig rig;
        write_text_file(rig.dir / "config.txt", "port=/dev/ttyUSB7\n");
        if (had_settings) rig.write_settings(AppRig::quiet_settings(""));
        EXPECT_EQ(rig.run(), 0) << rig.err.str();
        const std::string saved = read_text_file(rig.dir / "settings.json");
        EXPECT_EQ(saved.find("/dev/ttyUSB7") != std::string::npos, !had_settings) << saved;
        EXPECT_EQ(std::filesystem::exists(rig.dir / "config.txt"), had_settings);
    }
}

// A settings file that cannot be read: the start that finds it says so in a
// toast and keeps the file; the start after it, on the defaults, says nothing.
TEST(RunApp, UnreadableSettingsAreToldOnTheStartThatFindsThem) {
    const std::string told =
        "Settings could not be read; they were kept as settings.json.bad and the defaults are in use.";
    // The double comma makes this invalid JSON.
    const std::string broken = R"({"port": "",, "show_counters": 1})";
    AppRig rig;
    rig.write_settings(broken);
    // One rig serves both runs: the first run finds the bad file and sets it aside, and the second
    // starts from the settings written by the first.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the start that finds it" : "the next start");
        AppFactories f = rig.factories();
        const auto observe = f.observer;
        std::string toast = "unset";
        f.observer = [&](const std::string& step, const AppParts& parts) {
            observe(step, parts);
            // The render thread has ended: its parts can be read.
            if (step == "joined") toast = RenderThreadTestApi(*parts.render).displays().toast()._status_msg;
        };
        EXPECT_EQ(run_app({}, std::move(f)), 0) << rig.err.str();
        EXPECT_EQ(toast == told, first) << toast;
        // The bad file is kept exactly once, not copied to a second name on the next start, and
        // the settings.json in its place is valid JSON.
        EXPECT_EQ(read_text_file(rig.dir / "settings.json.bad"), broken);
        EXPECT_FALSE(std::filesystem::exists(rig.dir / "settings.json.bad.1"));
        EXPECT_TRUE(Json::accept(read_text_file(rig.dir / "settings.json")));
    }
}

// The program ends with _Exit: a change the threads stored last is on disk by then.
TEST(RunApp, TheLastStoredChangeIsOnDiskAtExit) {
    AppRig rig;
    rig.write_settings(AppRig::quiet_settings(""));
    AppFactories f = rig.factories();
    const auto observe = f.observer;
    f.observer = [&](const std::string& step, const AppParts& parts) {
        observe(step, parts);
        // A change made after the render thread has joined must still be written by the final
        // flush.
        if (step == "joined") parts.engine->settings().set("n64_dz", 33);
    };
    std::string at_exit;
    // Reading the file inside exit shows what is on disk at the moment the program would end.
    f.exit = [&](int code) {
        rig.exit_code = code;
        at_exit = read_text_file(rig.dir / "settings.json");
    };
    EXPECT_EQ(run_app({}, std::move(f)), 0) << rig.err.str();
    EXPECT_NE(at_exit.find("\"n64_dz\": 33,"), std::string::npos) << at_exit;
}

// A change that cannot be written at quit is told: no later save runs after
// the program's _Exit, so the flush's answer is the last word on it.
TEST(RunApp, ALastSaveThatFailsIsToldAndEndsWithCodeOne) {
    AppRig rig;
    rig.write_settings(AppRig::quiet_settings(""));
    AppFactories f = rig.factories();
    const auto engine = f.engine;
    f.engine = [&](EngineOptions& o) {
        engine(o);
        // Every write fails with the reason "disk full".
        o.settings_writer = [](const std::filesystem::path&, std::string_view) {
            return util::FileResult{false, "disk full"};
        };
    };
    const auto observe = f.observer;
    f.observer = [&](const std::string& step, const AppParts& parts) {
        observe(step, parts);
        if (step == "joined") parts.engine->settings().set("n64_dz", 33);
    };
    // The failed flush turns the exit code into 1. The message names the absolute path of
    // settings.json and the writer's reason, and the file keeps its old content.
    EXPECT_EQ(run_app({}, std::move(f)), 1);
    EXPECT_EQ(rig.exit_code, 1);
    const std::string file = util::u8_text(std::filesystem::absolute(rig.dir / "settings.json"));
    EXPECT_EQ(rig.err.str(), "korvi: settings could not be saved: " + file + ": disk full\n");
    EXPECT_EQ(read_text_file(rig.dir / "settings.json").find("n64_dz\": 33"), std::string::npos);
}

// The logic thread's refusal reaches the dialog backend's raiser: the
// second request while the first dialog is open brings that one forward, and
// so does a click on a control whose own dialog that is.
TEST(RunApp, ARefusedDialogRequestRaisesTheOpenDialog) {
    // The first skin_dirs_add opens a dialog, so the second event is refused. Each kind of refusal
    // must raise the open dialog exactly once.
    struct Case {
        const char* what;
        UiEvent second;
    };
    const std::vector<Case> cases{
        {"a second request", UiEvent{UiEventKind::skin_dirs_add, {}}},
        {"the name button", UiEvent{UiEventKind::raise_dialog, UiRaiseDialog{UiRaiseDialog::Refusal::said}}},
        {"the colour swatch", UiEvent{UiEventKind::raise_dialog, UiRaiseDialog{UiRaiseDialog::Refusal::silent}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppRig rig;
        rig.write_settings(AppRig::quiet_settings(""));
        AppFactories f = rig.factories();
        // Kept so the observer can read the fake before run_app destroys the backend.
        FakeNativeDialogs* fake = nullptr;
        f.dialogs = [&](std::string*) -> std::unique_ptr<NativeDialogs> {
            auto d = std::make_unique<FakeNativeDialogs>();
            fake = d.get();
            return d;
        };
        // -1 shows whether loop_ended was reached at all.
        int raises = -1;
        // This replaces the rig's observer entirely: steps are still recorded, and the three
        // events are queued here instead.
        f.observer = [&](const std::string& step, const AppParts& parts) {
            rig.steps.push_back(step);
            if (step == "logic_started") {
                parts.engine->ui_event_queue().put(UiEvent{UiEventKind::skin_dirs_add, {}});
                parts.engine->ui_event_queue().put(c.second);
                parts.engine->ui_event_queue().put(UiEvent{UiEventKind::exit_app, {}});
            }
            if (step == "loop_ended") raises = fake->raises();
        };
        EXPECT_EQ(run_app({}, std::move(f)), 0) << rig.err.str();
        EXPECT_EQ(raises, 1);
    }
}

// The dialog loop asks for the window the render thread published: the
// dialog shown for a request belongs to it.
TEST(RunApp, DialogsBelongToTheMainWindow) {
    AppRig rig;
    rig.write_settings(AppRig::quiet_settings(""));
    AppFactories f = rig.factories();
    FakeNativeDialogs* fake = nullptr;
    f.dialogs = [&](std::string*) -> std::unique_ptr<NativeDialogs> {
        auto d = std::make_unique<FakeNativeDialogs>();
        fake = d.get();
        return d;
    };
    // An arbitrary id; the test checks only that the dialog is given exactly this value as its
    // owner.
    constexpr NativeWindowId kWindow = 0x2a00007;
    std::vector<FakeNativeDialogs::Call> calls;  // the backend goes with run_app: copied at the loop's end
    std::vector<std::optional<NativeWindowId>> owners;
    f.observer = [&](const std::string& step, const AppParts& parts) {
        rig.steps.push_back(step);
        if (step == "loop_ended") calls = fake->calls, owners = fake->owners;
        if (step != "logic_started") return;
        {
            // What the render thread publishes on a window system with ids (SDL's dummy driver has none).
            std::lock_guard lk(parts.engine->shared().lock);
            parts.engine->shared().main_window_id = kWindow;
        }
        Engine* engine = parts.engine;
        // The first dialog call queues exit, so the run ends after a single dialog.
        fake->on_call = [&, engine] { engine->ui_event_queue().put(UiEvent{UiEventKind::exit_app, {}}); };
        engine->ui_event_queue().put(UiEvent{UiEventKind::skin_dirs_add, {}});
    };
    EXPECT_EQ(run_app({}, std::move(f)), 0) << rig.err.str();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "skin_dir_window");
    EXPECT_EQ(owners[0], kWindow);
}

// An unknown video driver keeps the window from opening. The run exits with 1 and the SDL error on
// err, and shutdown still reaches its last step.
TEST(RunApp, WindowThatNeverComesUpEndsWithCodeOne) {
    AppRig rig;
    rig.video_driver = "korvi-no-such-driver";
    rig.write_settings(AppRig::quiet_settings(""));
    EXPECT_EQ(rig.run(), 1);
    EXPECT_EQ(rig.exit_code, 1);
    EXPECT_NE(rig.err.str().find("korvi: the window could not be opened: SDL:"), std::string::npos) << rig.err.str();
    EXPECT_EQ(rig.steps.back(), "settings_flushed");  // the whole shutdown ran
}

// A backend factory that returns null with a reason stops run_app before its first step. The run
// exits with 1, the reason goes to err, and no settings.json is written.
TEST(RunApp, DialogBackendThatCannotStartStartsNothing) {
    AppRig rig;
    AppFactories f = rig.factories();
    f.dialogs = [](std::string* why) -> std::unique_ptr<NativeDialogs> {
        *why = "no display";
        return nullptr;
    };
    EXPECT_EQ(run_app({}, std::move(f)), 1);
    EXPECT_EQ(rig.exit_code, 1);
    EXPECT_EQ(rig.err.str(), "korvi: the native dialogs cannot start: no display\n");
    EXPECT_TRUE(rig.steps.empty());
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "settings.json"));
}

// wait_port_closed checks shared.port_open and sleeps PORT_CLOSE_POLL_NS on the given clock
// between checks. Already closed: no sleep. Closed on the third sleep: three sleeps. Never closed:
// it gives up after 1000 sleeps, which together make up the one-second limit.
TEST(PortCloseWait, SleepsBetweenTestsAndGivesUpAfterOneSecond) {
    struct Case {
        int closes_after_sleeps;  // -1: never
        bool closed;
        int sleeps;
    };
    for (const Case& c : std::vector<Case>{{0, true, 0}, {3, true, 3}, {-1, false, 1000}}) {
        SCOPED_TRACE(c.closes_after_sleeps);
        SharedState shared;
        // The port starts closed only in the case that expects no sleep at all.
        shared.port_open = c.closes_after_sleeps != 0;
        util::ManualClock clock;
        int sleeps = 0;
        auto sleep = [&](std::int64_t ns) {
            EXPECT_EQ(ns, PORT_CLOSE_POLL_NS);
            clock.advance_ns(ns);
            if (++sleeps == c.closes_after_sleeps) {
                std::lock_guard lk(shared.lock);
                shared.port_open = false;
            }
        };
        EXPECT_EQ(wait_port_closed(shared, clock, sleep), c.closed);
        EXPECT_EQ(sleeps, c.sleeps);
    }
}

// "skins" is added at the front of skins_dirs only if base/skins exists and no entry names that
// directory, whether as ./skins, skins/ or its absolute path. "Skins" is compared as a different
// name. A second call adds nothing.
TEST(DefaultSkinsDir, RegisteredOnlyWhenNoEntryNamesIt) {
    struct Case {
        bool dir_exists;
        std::string before;  // skins_dirs as JSON
        bool added;
    };
    TempDir probe;
    const std::string abs = (probe / "skins").string();
    const std::vector<Case> cases{
        {true, "[]", true},
        {true, "[\"./skins\"]", false},
        {true, "[\"skins/\"]", false},
        {true, "[\"" + abs + "\"]", false},
        {true, "[\"other\"]", true},
        {true, "[\"Skins\"]", true},  // another directory on Linux
        {false, "[]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + (c.dir_exists ? "" : " (no skins directory)"));
        TempDir dir;
        // The absolute case uses probe as the base, so the stored path names the directory being
        // checked.
        const bool absolute = c.before.find(abs) != std::string::npos;
        const std::filesystem::path base = absolute ? probe.path() : dir.path();
        if (c.dir_exists) std::filesystem::create_directories(base / "skins");
        write_text_file(dir / "settings.json", "{\"skins_dirs\": " + c.before + "}");
        Settings settings((dir / "settings.json").string());
        Json expected = settings.get("skins_dirs");
        if (c.added) expected.insert(expected.begin(), "skins");
        EXPECT_EQ(register_default_skins_dir(settings, base.string()), c.added);
        EXPECT_EQ(settings.get("skins_dirs"), expected);
        EXPECT_FALSE(register_default_skins_dir(settings, base.string()));  // the next start adds nothing
        if (c.added) {
            // flush writes the addition to disk, and a fresh Settings reads it back.
            ASSERT_TRUE(settings.flush());
            Settings reread((dir / "settings.json").string());
            EXPECT_EQ(reread.get("skins_dirs"), expected);
        }
    }
}

// The variable is removed before the lister is called, so the list is fixed when the lister is
// made. Empty parts between colons are dropped. With the variable unset, no lister is given.
TEST(PortListFromEnvironment, SplitsOnColons) {
    ::setenv("KORVI_PORT_LIST", "/tmp/a::/dev/ttyUSB0:", 1);
    auto lister = port_lister_from_environment();
    ::unsetenv("KORVI_PORT_LIST");
    ASSERT_TRUE(lister.has_value());
    const auto ports = (*lister)();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, "/tmp/a");
    EXPECT_EQ(ports[1].device, "/dev/ttyUSB0");
    EXPECT_FALSE(port_lister_from_environment().has_value());
}

}  // namespace
}  // namespace korvi::testing
