#pragma once
// The program's wiring: start-up in its fixed order (native dialogs, settings,
// skins, engine, serial thread and saved port, render thread, update check,
// logic thread), the dialog loop on the calling thread, and the shutdown with
// its timed waits. main() only parses the command line and calls run_app;
// tests call it with fakes in the factories.
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "device/serial_port.h"
#include "engine/engine.h"
#include "maintenance/http_client.h"
#include "shell/cli.h"
#include "shell/native_dialogs.h"
#include "util/clock.h"
#include "window/render_thread.h"

namespace korvi {

inline constexpr double RENDER_READY_TIMEOUT_S = 5.0;
inline constexpr double RENDER_JOIN_TIMEOUT_S = 0.5;
inline constexpr std::int64_t PORT_CLOSE_TIMEOUT_NS = 1'000'000'000;
inline constexpr std::int64_t PORT_CLOSE_POLL_NS = 1'000'000;

// What run_app has built so far, for the step observer.
struct AppParts {
    std::string base_dir;
    NativeDialogs* dialogs = nullptr;
    Engine* engine = nullptr;
    const SkinCatalog* skins = nullptr;
    RenderThread* render = nullptr;
};

struct AppFactories {
    // The native dialogs; the program's is Tk (nothing when it cannot start,
    // with the reason in *error).
    std::function<std::unique_ptr<NativeDialogs>(std::string* error)> dialogs;
    // The application directory; nothing: app_base_dir().
    std::optional<std::string> base_dir;
    // The port listing for the saved port and the port choice; empty: the system's.
    PortLister port_lister;
    // Last changes to the engine's options (injector, serial opener, timing).
    std::function<void(EngineOptions&)> engine;
    RenderSeams render;
    HttpOptions update_http;  // the start-up update check
    double ready_timeout_s = RENDER_READY_TIMEOUT_S;
    // The clock and the sleep of the port-close wait.
    const util::Clock* clock = nullptr;
    std::function<void(std::int64_t ns)> sleep;
    // Called after each named step of start-up and shutdown (tests record the order).
    std::function<void(const std::string& step, const AppParts& parts)> observer;
    std::ostream* err = nullptr;  // nothing: standard error
    // Ends the process; the default flushes both streams and ends at once,
    // leaving running threads to die with it. A test's hook returns, and
    // run_app then takes everything down and returns the code.
    std::function<void(int code)> exit;
};

// The factories of the real program: Tk dialogs, the system's ports, _Exit.
AppFactories program_factories(const std::string& argv0);

// The port listing named by the environment variable KORVI_PORT_LIST
// (device paths separated by ':'), for ports the system does not list, such
// as pseudo-terminals; nothing when it is not set.
std::optional<PortLister> port_lister_from_environment();

// Runs the program: 0 after a normal shutdown, 1 when a start-up step failed,
// the window never came up or the settings could not be saved at the end (the
// reason on standard error).
int run_app(const AppOptions& options, AppFactories factories);

// Shutdown's port-close wait: tests port_open under the lock every poll_ns
// until it is false or timeout_ns have passed. True when it closed.
bool wait_port_closed(SharedState& shared, const util::Clock& clock, const std::function<void(std::int64_t)>& sleep,
                      std::int64_t timeout_ns = PORT_CLOSE_TIMEOUT_NS, std::int64_t poll_ns = PORT_CLOSE_POLL_NS);

// Start-up's registration of <base_dir>/skins: put "skins" first in
// skins_dirs (and save) when that directory exists and no entry already
// names it. True when it was added.
bool register_default_skins_dir(Settings& settings, const std::string& base_dir);

}  // namespace korvi
