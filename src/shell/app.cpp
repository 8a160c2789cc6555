/*
 * Builds the program's parts in a fixed order, runs the dialog loop on the calling thread, and
 * takes the parts down again. run_app creates an App, and App::run brings up the native dialogs,
 * the settings engine, the skins, the serial thread with the saved port, the render thread, the
 * update check and the logic thread, calling the observer after each named step with the parts
 * built so far. When the loop ends, shutdown closes the port with a timed wait, joins the threads
 * with limits and flushes the settings. The exit hook then ends the process, and the App
 * destructor runs only when that hook returns.
 */
#include "shell/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>

#include "app/constants.h"
#include "app/first_gen_import.h"
#include "app/paths.h"
#include "keys/keybind_settings.h"
#include "logic/skin_edits.h"
#include "maintenance/update_checks.h"
#include "maintenance/worker.h"
#include "shell/dialog_loop.h"
#include "shell/log_tag.h"
#include "shell/tk_dialogs.h"
#include "skins/catalog.h"
#include "util/debug.h"
#include "util/path_text.h"

namespace korvi {

namespace {

// A settings entry that is not a string is kept as its JSON text, so the number 3 becomes "3"
// rather than being dropped.
std::string entry_text(const Json& entry) { return entry.is_string() ? entry.get<std::string>() : entry.dump(); }

// A value that is not an array gives no directories; every element of an array gives one string
// through entry_text.
std::vector<std::string> dir_entries(const Json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const Json& e : value) out.push_back(entry_text(e));
    return out;
}

void real_sleep(std::int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

// Everything run_app builds, in construction order; torn down in the order
// the threads need when a test's exit hook lets run_app return.
class App {
public:
    // f_ is a reference, so the factories must outlive the App, as they do in run_app; err_ is the
    // injected stream, or std::cerr when none is given.
    explicit App(AppFactories& f) : f_(f), err_(f.err ? *f.err : std::cerr) {}
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    int run(const AppOptions& options);
    std::ostream& err() { return err_; }

private:
    void step(const std::string& name) {
        if (f_.observer) f_.observer(name, parts_);
    }
    void select_saved_port();
    int shutdown();

    AppFactories& f_;
    std::ostream& err_;
    AppParts parts_;
    std::unique_ptr<NativeDialogs> dialogs_;
    std::unique_ptr<Engine> engine_;
    SkinCatalog skins_;
    std::unique_ptr<RenderThread> render_;
    std::unique_ptr<WorkerSet> workers_;
    std::unique_ptr<DialogLoop> loop_;
};

// The loop goes first, which removes its listeners from the queues and the quit event. Workers are
// then cancelled and joined before the render thread is told to quit, and the remaining parts are
// reset explicitly in this order rather than in reverse declaration order.
App::~App() {
    loop_.reset();
    if (workers_) workers_->cancel_and_join();
    // The logic thread calls into the render thread: it goes first.
    if (engine_ && !engine_->stop(std::chrono::seconds(30))) _dbg("logic thread still running at teardown");
    if (render_) render_->set_quit();
    render_.reset();
    workers_.reset();
    engine_.reset();
    dialogs_.reset();
}

int App::run(const AppOptions& options) {
    util::set_debug(options.debug);

    std::string why;
    // A missing dialog factory is reported the same way as a backend that failed with no reason:
    // "no backend".
    dialogs_ = f_.dialogs ? f_.dialogs(&why) : nullptr;
    if (!dialogs_) {
        err_ << "korvi: the native dialogs cannot start: " << (why.empty() ? "no backend" : why) << "\n";
        return 1;
    }
    parts_.dialogs = dialogs_.get();
    step("dialogs");

    const PathFlavor flavor = native_path_flavor();
    parts_.base_dir = f_.base_dir ? *f_.base_dir : app_base_dir();
    const std::string& base_dir = parts_.base_dir;
    const std::string settings_path = join_path(base_dir, "settings.json", flavor);
    std::error_code ec;
    // The check runs before the Engine is built from this path, so the v1 migration happens only
    // when no settings file existed at start.
    const bool settings_existed = std::filesystem::exists(util::u8_path(settings_path), ec);

    EngineOptions eo;
    eo.settings_path = settings_path;
    eo.port_lister = f_.port_lister;
    eo.dispatch = UiDispatchConfig{base_dir, util::u8_path(base_dir) / "firmware"};
    eo.maintenance.download_dir = util::u8_path(base_dir) / "firmware";
    // The engine hook runs after every option above is filled in, so a test can replace any of
    // them.
    if (f_.engine) f_.engine(eo);
    engine_ = std::make_unique<Engine>(std::move(eo));
    parts_.engine = engine_.get();
    Settings& settings = engine_->settings();
    if (!settings_existed) _migrate_v1_settings_if_needed(settings, base_dir);
    step("settings");

    // The default skins directory is registered before loading, so a newly found skins folder is
    // loaded in this same start.
    register_default_skins_dir(settings, base_dir);
    _dbg("Loading skins\u2026");
    skins_ = load_skins(_dedupe_skin_dirs_for_use(dir_entries(settings["skins_dirs"])), base_dir);
    _dbg("Loaded " + std::to_string(skins_.size()) + " skins");
    parts_.skins = &skins_;
    step("skins");

    if (KeybindEngine* keybinds = engine_->keybinds()) load_keybind_settings(*keybinds, settings);
    // Only the serial side starts here, so the saved port is chosen before the render and logic
    // threads exist; the logic thread starts later, once the dialog loop is built.
    engine_->start(EngineStart::serial_only);
    step("serial_started");
    select_saved_port();
    step("port_selected");

    const util::Clock& clock = f_.clock ? *f_.clock : util::steady_clock();
    RenderSeams render_seams = f_.render;
    // The port widget lists what the serial side would open.
    if (!render_seams.port_lister) render_seams.port_lister = engine_->port_lister();
    render_ = std::make_unique<RenderThread>(engine_->shared(), settings, engine_->ui_event_queue(), skins_,
                                             std::string(VERSION), engine_->keybinds(), clock,
                                             std::move(render_seams));
    parts_.render = render_.get();
    engine_->set_render(*render_);
    render_->start();
    step("render_started");
    // Not examined: a slow window only delays what follows.
    render_->wait_ready(f_.ready_timeout_s);
    step("render_ready");

    workers_ = std::make_unique<WorkerSet>();
    _start_update_check(*workers_, engine_->shared(), settings, f_.update_http);
    step("update_check");

    // The loop's wake-ups are installed before the logic thread can post.
    DialogLoopLinks links;
    links.raise_request = &engine_->dialog_raise_request();
    // The window id is read under shared.lock on every call, because the render thread may set it
    // after the loop starts.
    links.main_window = [&shared = engine_->shared()] {
        std::lock_guard lk(shared.lock);
        return shared.main_window_id;
    };
    loop_ = std::make_unique<DialogLoop>(*dialogs_, engine_->ui_main_queue(), engine_->ui_event_queue(),
                                         render_->quit_signal(), base_dir, std::move(links));
    // The logic thread starts only after loop_ has installed its wakers, so its first dialog
    // request already wakes the loop.
    engine_->logic().start();
    step("logic_started");

    // Blocks on this thread until the render side's quit signal is set.
    loop_->run();
    step("loop_ended");
    return shutdown();
}

// shared.port_name always ends up written under the lock. For example, a saved "/dev/ttyUSB0" that
// appears in the listing is opened and stored; a port that is not listed, or an empty saved port,
// leaves the serial side untouched and stores "".
void App::select_saved_port() {
    SharedState& shared = engine_->shared();
    const Json port = engine_->settings()["port"];
    const std::string saved = port.is_string() ? port.get<std::string>() : std::string();
    std::string selected;
    if (!saved.empty()) {
        std::vector<PortInfo> ports;
        try {
            ports = engine_->port_lister()();
        } catch (...) {
            // A listing that fails leaves the port unavailable, like one that is not listed.
            _dbg("Port listing failed: " + util::current_exception_text());
        }
        const bool listed =
            std::any_of(ports.begin(), ports.end(), [&](const PortInfo& p) { return p.device == saved; });
        if (listed) {
            _dbg("Auto-connecting to saved port: " + saved);
            engine_->serial().set_port(saved);
            selected = saved;
        } else {
            _dbg("Saved port " + saved + " not available, staying disconnected");
        }
    }
    std::lock_guard lk(shared.lock);
    shared.port_name = selected;
}

// The order matters: the root dialog is destroyed, keybinds are shut down, the logic thread is
// stopped, the port is closed, the render thread is quit and joined, the logic thread is joined,
// and the settings are flushed. Every exception on the way is swallowed so the later steps still
// run.
int App::shutdown() {
    try {
        dialogs_->destroy_root();
    } catch (...) {
    }
    step("dialogs_destroyed");
    if (KeybindEngine* keybinds = engine_->keybinds()) shutdown_keybinds(*keybinds);
    step("keybinds_off");

    SharedState& shared = engine_->shared();
    // The logic thread is stopped first; the port is then released by setting an empty port and
    // clearing port_name. The port-close wait that follows returns a result that is not examined,
    // so a port still open after the timeout does not stop the shutdown.
    engine_->logic().stop();
    engine_->serial().set_port("");
    {
        std::lock_guard lk(shared.lock);
        shared.port_name.clear();
    }
    const util::Clock& clock = f_.clock ? *f_.clock : util::steady_clock();
    wait_port_closed(shared, clock, f_.sleep ? f_.sleep : std::function<void(std::int64_t)>(real_sleep));
    step("port_closed");
    // Both joins have limits, so a thread that hangs cannot keep the process from ending.
    render_->set_quit();
    try {
        render_->join(RENDER_JOIN_TIMEOUT_S);
    } catch (...) {
    }
    try {
        engine_->logic().join_for(LOGIC_JOIN_TIMEOUT);
    } catch (...) {
    }
    step("joined");
    // The program ends with _Exit: what the threads stored last must be on disk
    // first, and no later try (the store's destructor) ever runs.
    int code = 0;
    Settings& settings = engine_->settings();
    if (!settings.flush()) {
        err_ << "korvi: settings could not be saved: " << settings.write_failure().value_or("unknown error") << "\n";
        code = 1;
    }
    step("settings_flushed");

    // A window that never opened makes the exit code 1 even when everything else succeeded.
    if (!render_->window_came_up()) {
        err_ << "korvi: the window could not be opened: " << render_->startup_failure() << "\n";
        code = 1;
    }
    return code;
}

// Both the C++ streams and the C stdio buffers are flushed, because std::_Exit runs no atexit
// handlers or static destructors, and whether it flushes open streams is left to the
// implementation.
void end_process(int code) {
    try {
        std::cout.flush();
        std::cerr.flush();
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace

// port_open is tested before the deadline, so a port that is already closed returns true even with
// a zero timeout. With the defaults of 1e9 ns and 1e6 ns polls, this makes about a thousand checks
// at most.
bool wait_port_closed(SharedState& shared, const util::Clock& clock, const std::function<void(std::int64_t)>& sleep,
                      std::int64_t timeout_ns, std::int64_t poll_ns) {
    const std::int64_t t0 = clock.now_ns();
    for (;;) {
        {
            std::lock_guard lk(shared.lock);
            if (!shared.port_open) return true;
        }
        if (clock.now_ns() - t0 >= timeout_ns) return false;
        // A short sleep, so the serial thread gets the lock it needs to close.
        sleep(poll_ns);
    }
}

// Each existing entry is made absolute against base_dir before it is keyed, so both "skins" and
// the full "<base>/skins" count as already naming the directory. The new entry is the relative
// "skins", inserted at the front.
bool register_default_skins_dir(Settings& settings, const std::string& base_dir) {
    const PathFlavor flavor = native_path_flavor();
    const std::string dir = join_path(base_dir, "skins", flavor);
    std::error_code ec;
    if (!std::filesystem::is_directory(util::u8_path(dir), ec)) return false;
    Json copy = settings.get("skins_dirs", Json::array());
    // A skins_dirs value that is not an array is replaced by the new one-entry array once it is
    // saved.
    if (!copy.is_array()) copy = Json::array();
    std::set<std::string> keys;
    for (const Json& e : copy) {
        const std::string text = entry_text(e);
        keys.insert(skin_dir_path_key(is_absolute_path(text, flavor) ? text : join_path(base_dir, text, flavor), flavor));
    }
    if (keys.count(skin_dir_path_key(dir, flavor))) return false;
    copy.insert(copy.begin(), "skins");
    settings.set_no_save("skins_dirs", copy);
    settings.save();
    _dbg("Auto-registered default \"skins\" directory");
    return true;
}

// Empty segments are skipped: "/dev/pts/3::/dev/pts/4" gives two ports, and a set but empty
// variable gives a lister of no ports rather than nothing. When start reaches the end, end equals
// start, nothing is added, and start passes the size, which ends the loop.
std::optional<PortLister> port_lister_from_environment() {
    const char* value = std::getenv("KORVI_PORT_LIST");
    if (!value) return std::nullopt;
    std::vector<PortInfo> ports;
    std::string text(value);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start) ports.push_back(PortInfo{text.substr(start, end - start), ""});
        start = end + 1;
    }
    // Every call returns a copy of the fixed list, with an empty description for each port.
    return PortLister([ports] { return ports; });
}

AppFactories program_factories(const std::string& argv0) {
    AppFactories f;
    f.dialogs = [argv0](std::string* error) -> std::unique_ptr<NativeDialogs> {
        return TkDialogs::create(argv0, default_icon_files(), error);
    };
    if (auto lister = port_lister_from_environment()) f.port_lister = std::move(*lister);
    f.exit = end_process;
    return f;
}

// An exception escaping run still yields code 1 with the reason. The default exit never returns,
// so the App is never destroyed; a test hook returns, and app.reset then runs the teardown.
int run_app(const AppOptions& options, AppFactories factories) {
    auto app = std::make_unique<App>(factories);
    int code = 1;
    try {
        code = app->run(options);
    } catch (...) {
        app->err() << "korvi: start-up failed: " << util::current_exception_text() << "\n";
        code = 1;
    }
    // The program ends here; threads still running go with the process.
    if (factories.exit) factories.exit(code);
    app.reset();
    return code;
}

}  // namespace korvi
