// The program's own request path on an X server: the request a click in the
// window posts goes through the logic thread's dialog guard to the dialog
// loop, which opens the Tk window; that window names the SDL window, found
// here on the screen by its caption, as its owner (WM_TRANSIENT_FOR).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "shell/app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "x11_windows.h"

namespace korvi::testing {
namespace {

// As main does, before any other Xlib call: SDL and Tk both use Xlib, each from its own thread.
const bool x_threads = XInitThreads() != 0;

// What another client (a window manager, the user's tools) sees on the screen.
class Onlooker {
public:
    Onlooker() : display_(XOpenDisplay(nullptr)) {}
    ~Onlooker() {
        if (display_) XCloseDisplay(display_);
    }
    Onlooker(const Onlooker&) = delete;
    Onlooker& operator=(const Onlooker&) = delete;
    bool ok() const { return display_ != nullptr; }

    // The top-level whose _NET_WM_NAME begins with `prefix`.
    std::optional<Window> find(const std::string& prefix) { return x11_find_toplevel(display_, prefix); }
    std::optional<Window> owner_of(Window w) {
        Window owner = 0;
        if (!XGetTransientForHint(display_, w, &owner) || owner == 0) return std::nullopt;
        return owner;
    }

private:
    Display* display_;
};

TEST(ProgramDialogs, ADialogAskedForFromTheWindowBelongsToIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    ASSERT_TRUE(x_threads);
    TempDir dir;
    std::filesystem::create_directories(dir / "skins");
    write_text_file(dir / "settings.json", "{\"disable_update_check\": true, \"show_startup_help\": false}");
    // The program's own parts (Tk, SDL on X11), but for the exit, the folder and the port list.
    AppFactories f = program_factories("korvi_tests_shell_e2e");
    f.exit = [](int) {};
    f.base_dir = dir.path().string();
    f.port_lister = [] { return std::vector<PortInfo>{}; };
    f.render.video_driver = "x11";
    std::optional<Window> main_window, dialog, owner;
    std::optional<std::uint64_t> published;
    std::thread onlooker;
    f.observer = [&](const std::string& step, const AppParts& parts) {
        if (step != "logic_started") return;
        Engine* engine = parts.engine;
        // What the Add button of the skin directories dialog posts.
        engine->ui_event_queue().put(UiEvent{UiEventKind::skin_dirs_add, {}});
        onlooker = std::thread([&, engine] {
            Onlooker screen;
            if (screen.ok()) {
                wait_until([&] { return (dialog = screen.find("Skin Search Directory")).has_value(); }, 60.0);
                main_window = screen.find("Korvi ");
                if (dialog) owner = screen.owner_of(*dialog);
            }
            {
                std::lock_guard lk(engine->shared().lock);
                published = engine->shared().main_window_id;
            }
            engine->ui_event_queue().put(UiEvent{UiEventKind::exit_app, {}});
        });
    };
    EXPECT_EQ(run_app({}, std::move(f)), 0);
    if (onlooker.joinable()) onlooker.join();
    ASSERT_TRUE(main_window) << "the main window never showed";
    ASSERT_TRUE(dialog) << "the skin directory window never showed";
    EXPECT_EQ(owner, main_window);
    EXPECT_EQ(published, main_window);
}

}  // namespace
}  // namespace korvi::testing
