// The program's own request path on an X server: the request a click in the
// window posts goes through the logic thread's dialog guard to the dialog
// loop, which opens the Tk window; that window names the SDL window, found
// here on the screen by its caption, as its owner (WM_TRANSIENT_FOR), and
// opens centred over it, moved no more than needed to stay on the screen; so
// does the directory chooser its Browse button opens, over that window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "x11_windows.h"

namespace korvi::testing {
namespace {

// As main does, before any other Xlib call: SDL and Tk both use Xlib, each from its own thread.
const bool x_threads = XInitThreads() != 0;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};
bool centred(const Rect& d, const Rect& over) {
    return std::abs((d.x + d.w / 2) - (over.x + over.w / 2)) <= 1 &&
           std::abs((d.y + d.h / 2) - (over.y + over.h / 2)) <= 1;
}
bool inside(const Rect& d, const Rect& screen) {
    return d.x >= screen.x && d.y >= screen.y && d.x + d.w <= screen.x + screen.w && d.y + d.h <= screen.y + screen.h;
}
std::string text(const Rect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// What another client (a window manager, the user's tools) sees on the screen.
class Onlooker {
public:
    // Errors on this connection (a window that went while it was looked at)
    // are ignored; the others still go to the handler the program set.
    // The handler runs on whichever thread reads an error (the program's Tk
    // loop among them), so what it reads is atomic.
    Onlooker() : display_(XOpenDisplay(nullptr)) {
        ours_ = display_;
        previous_ = XSetErrorHandler(&Onlooker::on_error);
    }
    ~Onlooker() {
        XSetErrorHandler(previous_.load());
        ours_ = nullptr;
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
    std::optional<Rect> where(Window w) {
        XWindowAttributes attrs;
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display_, w, &attrs) ||
            !XTranslateCoordinates(display_, w, attrs.root, 0, 0, &x, &y, &child)) {
            return std::nullopt;
        }
        return Rect{x, y, attrs.width, attrs.height};
    }
    Rect screen() const {
        const int screen = DefaultScreen(display_);
        return {0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
    }
    // As the user would drag it, with no window manager to ask.
    void move(Window w, int x, int y) {
        XMoveWindow(display_, w, x, y);
        XSync(display_, False);
    }
    // Whether the keyboard's focus is in `w` (on it or a window inside it).
    bool has_focus(Window w) {
        Window at = 0;
        int revert = 0;
        XGetInputFocus(display_, &at, &revert);
        for (int depth = 0; depth < 32 && at != 0 && at != PointerRoot; ++depth) {
            if (at == w) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(display_, at, &root, &parent, &children, &n)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            at = parent;
        }
        return false;
    }
    // A key as the keyboard would send it to the window that has the focus.
    void key(Window w, KeySym sym) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent ev{};
            ev.xkey.type = type;
            ev.xkey.display = display_;
            ev.xkey.window = w;
            ev.xkey.root = DefaultRootWindow(display_);
            ev.xkey.subwindow = None;
            ev.xkey.time = CurrentTime;
            ev.xkey.same_screen = True;
            ev.xkey.keycode = XKeysymToKeycode(display_, sym);
            XSendEvent(display_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
        }
        XSync(display_, False);
    }
    void close(Window w) { x11_send_close(display_, w); }

private:
    static int on_error(Display* display, XErrorEvent* error) {
        if (display == ours_.load()) return 0;
        const XErrorHandler previous = previous_.load();
        return previous ? previous(display, error) : 0;
    }
    static inline std::atomic<Display*> ours_{nullptr};
    static inline std::atomic<XErrorHandler> previous_{nullptr};
    Display* display_;
};

TEST(ProgramDialogs, ADialogAskedForFromTheWindowOpensOverItAndBelongsToIt) {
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
    // Where the user has put the main window before asking for the dialog
    // (its top-left corner; the screen is 1280 x 800).
    struct Place {
        const char* what;
        int x, y;
        bool centred;  // else beside the screen's right edge, centred up and down
    };
    const std::vector<Place> places{
        {"main window mid-screen", 150, 120, true},
        {"main window half off the right edge", 980, 100, false},
    };
    struct Seen {
        std::optional<Rect> main, dialog;
        std::optional<Window> main_window, owner, dialog_window;
        std::optional<Rect> chooser;  // the skin directory window's Browse
        std::optional<Window> chooser_owner;
    };
    std::vector<Seen> seen(places.size());
    std::optional<std::uint64_t> published;
    Rect screen;
    std::thread onlooker;
    f.observer = [&](const std::string& step, const AppParts& parts) {
        if (step != "logic_started") return;
        Engine* engine = parts.engine;
        onlooker = std::thread([&, engine] {
            Onlooker x;
            std::optional<Window> main;
            if (x.ok() && wait_until([&] { return (main = x.find("Korvi ")).has_value(); }, 60.0)) {
                screen = x.screen();
                for (std::size_t i = 0; i < places.size(); ++i) {
                    x.move(*main, places[i].x, places[i].y);
                    wait_until([&] {
                        const auto at = x.where(*main);
                        return at && at->x == places[i].x && at->y == places[i].y;
                    });
                    // What the Add button of the skin directories dialog posts.
                    engine->ui_event_queue().put(UiEvent{UiEventKind::skin_dirs_add, {}});
                    std::optional<Window> dialog;
                    if (!wait_until([&] { return (dialog = x.find("Skin Search Directory")).has_value(); }, 60.0))
                        break;
                    // Placed before it mapped: where it shows first is where it stays.
                    seen[i] = Seen{x.where(*main), x.where(*dialog), main, x.owner_of(*dialog), dialog, {}, {}};
                    // Tab from the entry to Browse, and press it: Tk's directory chooser opens.
                    wait_until([&] { return x.has_focus(*dialog); }, 60.0);
                    x.key(*dialog, XK_Tab);
                    x.key(*dialog, XK_space);
                    std::optional<Window> chooser;
                    if (wait_until([&] { return (chooser = x.find("Select skins search directory")).has_value(); },
                                   60.0)) {
                        // Tk's own: it maps first and is moved once its size has settled.
                        wait_until([&] {
                            seen[i].chooser = x.where(*chooser);
                            return seen[i].chooser && centred(*seen[i].chooser, *seen[i].dialog);
                        });
                        seen[i].chooser_owner = x.owner_of(*chooser);
                        x.close(*chooser);
                        wait_until([&] { return !x.find("Select skins search directory"); }, 60.0);
                    }
                    x.close(*dialog);
                    wait_until([&] { return !x.find("Skin Search Directory"); }, 60.0);
                }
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
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(places[i].what);
        const Seen& s = seen[i];
        ASSERT_TRUE(s.main_window) << "the main window never showed";
        ASSERT_TRUE(s.dialog && s.main) << "the skin directory window never showed";
        EXPECT_EQ(s.owner, s.main_window);
        EXPECT_EQ(published, s.main_window);
        const Rect& d = *s.dialog;
        const Rect& m = *s.main;
        EXPECT_TRUE(inside(d, screen)) << text(d) << " on " << text(screen);
        EXPECT_LE(std::abs((d.y + d.h / 2) - (m.y + m.h / 2)), 1) << text(d) << " over " << text(m);
        if (places[i].centred) {
            EXPECT_LE(std::abs((d.x + d.w / 2) - (m.x + m.w / 2)), 1) << text(d) << " over " << text(m);
        } else {
            EXPECT_EQ(d.x + d.w, screen.w) << text(d) << " over " << text(m);
        }
        // Tk ties the chooser to the window it was opened from, and it opens over that one.
        ASSERT_TRUE(s.chooser) << "the directory chooser never showed";
        EXPECT_TRUE(inside(*s.chooser, screen)) << text(*s.chooser);
        EXPECT_TRUE(centred(*s.chooser, d)) << text(*s.chooser) << " over " << text(d);
        EXPECT_EQ(s.chooser_owner, s.dialog_window);
    }
}

}  // namespace
}  // namespace korvi::testing
