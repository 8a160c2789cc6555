// The Tk backend's windows and the main window, on an X server with no
// window manager: every dialog window names the main window as its owner
// (WM_TRANSIENT_FOR, read back here with plain Xlib), and the raiser brings
// an open dialog to the front, also while a standard chooser runs its own loop.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <tk.h>

#include "shell/tk_dialogs.h"
#include "shell/window_owner.h"
#include "support/wait.h"

namespace korvi::testing {
namespace {

// A window of another X client, as SDL's main window is.
class ForeignWindow {
public:
    explicit ForeignWindow(owner::ScreenRect at = {10, 10, 400, 300}) : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), at.x, at.y, static_cast<unsigned>(at.w),
                                      static_cast<unsigned>(at.h), 0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~ForeignWindow() {
        if (display_) XCloseDisplay(display_);
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;
    Window id() const { return window_; }

private:
    Display* display_;
    Window window_ = 0;
};

// The least of a window manager, on a connection and a thread of its own: it
// takes the map and configure requests of every top-level (SubstructureRedirect
// on the root), notes what the window held when it asked to be mapped, and
// then lets the request through unchanged. Given a frame, it puts each window
// it maps into a frame of its own with that much around it (a title bar at
// the top), and moves the frame's corner where the window asks to be, as
// window managers do for the usual (north-west) gravity.
class FakeWindowManager {
public:
    struct Requested {
        Window window = 0;
        Window transient_for = 0;  // WM_TRANSIENT_FOR at that moment, 0: none
        owner::ScreenRect at;      // where the window asked to be
    };
    struct Frame {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    explicit FakeWindowManager(std::optional<Frame> frame = std::nullopt)
        : frame_(frame), display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        // Errors on our connection (a window gone in between) are ignored; the
        // others still go to Tk's handler.
        ours_ = display_;
        previous_ = XSetErrorHandler(&FakeWindowManager::on_error);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
        XSync(display_, False);
        thread_ = std::thread([this] { loop(); });
    }
    ~FakeWindowManager() {
        if (!display_) return;
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
        XSetErrorHandler(previous_);
        ours_ = nullptr;
    }
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;
    bool ok() const { return display_ != nullptr; }

    // The map request of `window`, once it came (nothing after a generous wait).
    std::optional<Requested> map_request_of(Window window) {
        std::unique_lock lk(m_);
        std::optional<Requested> found;
        cv_.wait_for(lk, std::chrono::seconds(30), [&] {
            for (const Requested& r : requests_)
                if (r.window == window) found = r;
            return found.has_value();
        });
        return found;
    }

private:
    static int on_error(Display* display, XErrorEvent* error) {
        if (display == ours_) return 0;
        return previous_ ? previous_(display, error) : 0;
    }
    void loop() {
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent ev;
                XNextEvent(display_, &ev);
                handle(ev);
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&fd, 1, 20);  // only to look at stop_ now and then
        }
    }
    void handle(const XEvent& ev) {
        if (ev.type == ConfigureRequest) {
            const XConfigureRequestEvent& c = ev.xconfigurerequest;
            const auto framed = frames_.find(c.window);
            if (framed != frames_.end()) {
                reframe(c, framed->second);
                return;
            }
            XWindowChanges changes{c.x, c.y, c.width, c.height, c.border_width, c.above, c.detail};
            XConfigureWindow(display_, c.window, static_cast<unsigned>(c.value_mask), &changes);
            XFlush(display_);
        } else if (ev.type == MapRequest) {
            Requested r;
            r.window = ev.xmaprequest.window;
            if (!XGetTransientForHint(display_, r.window, &r.transient_for)) r.transient_for = 0;
            XWindowAttributes attrs;
            if (XGetWindowAttributes(display_, r.window, &attrs)) r.at = {attrs.x, attrs.y, attrs.width, attrs.height};
            if (frame_ && !frames_.count(r.window)) {
                const Frame& f = *frame_;
                const Window frame = XCreateSimpleWindow(display_, DefaultRootWindow(display_), r.at.x, r.at.y,
                                                         static_cast<unsigned>(r.at.w + f.left + f.right),
                                                         static_cast<unsigned>(r.at.h + f.top + f.bottom), 0, 0, 0);
                // The window's own requests now go to its new parent.
                XSelectInput(display_, frame, SubstructureRedirectMask);
                XAddToSaveSet(display_, r.window);
                XReparentWindow(display_, r.window, frame, f.left, f.top);
                XMapWindow(display_, frame);
                frames_[r.window] = frame;
            }
            XMapWindow(display_, r.window);
            XFlush(display_);
            {
                std::lock_guard lk(m_);
                requests_.push_back(r);
            }
            cv_.notify_all();
        }
    }

    // A framed window asked to move or change its size: its frame goes to the
    // place asked for, and the window is told where it now is on the screen.
    void reframe(const XConfigureRequestEvent& c, Window frame) {
        const Frame& f = *frame_;
        XWindowAttributes inner, outer;
        if (!XGetWindowAttributes(display_, c.window, &inner) || !XGetWindowAttributes(display_, frame, &outer)) return;
        const int w = (c.value_mask & CWWidth) ? c.width : inner.width;
        const int h = (c.value_mask & CWHeight) ? c.height : inner.height;
        const int x = (c.value_mask & CWX) ? c.x : outer.x;
        const int y = (c.value_mask & CWY) ? c.y : outer.y;
        XMoveResizeWindow(display_, frame, x, y, static_cast<unsigned>(w + f.left + f.right),
                          static_cast<unsigned>(h + f.top + f.bottom));
        XResizeWindow(display_, c.window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XEvent notify{};
        notify.xconfigure.type = ConfigureNotify;
        notify.xconfigure.event = c.window;
        notify.xconfigure.window = c.window;
        notify.xconfigure.x = x + f.left;
        notify.xconfigure.y = y + f.top;
        notify.xconfigure.width = w;
        notify.xconfigure.height = h;
        notify.xconfigure.above = None;
        XSendEvent(display_, c.window, False, StructureNotifyMask, &notify);
        XFlush(display_);
    }

    static inline Display* ours_ = nullptr;
    static inline XErrorHandler previous_ = nullptr;
    std::optional<Frame> frame_;
    std::map<Window, Window> frames_;  // framed window -> its frame
    Display* display_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Requested> requests_;
};

bool centred_over(const owner::ScreenRect& d, const owner::ScreenRect& over, int slack) {
    return std::abs((d.x + d.w / 2) - (over.x + over.w / 2)) <= slack &&
           std::abs((d.y + d.h / 2) - (over.y + over.h / 2)) <= slack;
}
bool inside(const owner::ScreenRect& d, const owner::ScreenRect& screen) {
    return d.x >= screen.x && d.y >= screen.y && d.x + d.w <= screen.x + screen.w && d.y + d.h <= screen.y + screen.h;
}
std::string text(const owner::ScreenRect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// The work area a window manager announces on the root (_NET_WORKAREA, one
// desktop), taken away again when it goes.
class AnnouncedWorkArea {
public:
    AnnouncedWorkArea(Display* display, const owner::ScreenRect& area)
        : display_(display), atom_(XInternAtom(display, "_NET_WORKAREA", False)) {
        const long values[] = {area.x, area.y, area.w, area.h};
        XChangeProperty(display_, DefaultRootWindow(display_), atom_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values), 4);
        XSync(display_, False);
    }
    ~AnnouncedWorkArea() {
        XDeleteProperty(display_, DefaultRootWindow(display_), atom_);
        XSync(display_, False);
    }
    AnnouncedWorkArea(const AnnouncedWorkArea&) = delete;
    AnnouncedWorkArea& operator=(const AnnouncedWorkArea&) = delete;

private:
    Display* display_;
    Atom atom_;
};

class TkOwnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        std::string error;
        tk_ = TkDialogs::create("korvi_tests_shell_tk", TkIconFiles{}, &error).release();
        if (!tk_) ADD_FAILURE() << error;
        if (tk_) Tcl_CreateObjCommand(tk_->interp(), "::test::seen", &TkOwnerTest::seen_proc, nullptr, nullptr);
        // A dialog that grows once it has mapped, as a chooser does while it
        // fills itself: 80 px more, laid out by the manager its contents use.
        if (tk_) {
            eval(R"(proc ::test::grow {w} {
                set ::test::grown($w) [winfo reqheight $w]
                frame $w.test_grow -width 1 -height 80
                if {[llength [grid slaves $w]]} {
                    grid $w.test_grow -row 1000 -column 0
                } else {
                    pack $w.test_grow -side bottom
                }
            })");
        }
    }
    static void TearDownTestSuite() {
        delete tk_;
        tk_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
        ASSERT_NE(tk_, nullptr);
        ASSERT_NE(main_.id(), 0u);
        tk_->set_owner(main_.id());
        // A standard dialog, once it has mapped and its <Map> bindings have run,
        // is handed to `inside_` from the idle queue.
        for (const char* cls : kDialogClasses) eval(std::string("bind ") + cls + " <Map> {after idle [list ::test::seen %W]}");
    }
    void TearDown() override {
        inside_ = nullptr;
        if (!tk_) return;
        for (const char* cls : kDialogClasses) eval(std::string("bind ") + cls + " <Map> {}");
        eval("foreach w [winfo children .] { destroy $w }");
        tk_->set_owner(std::nullopt);
    }

    // The skin directory window, its Browse chooser starting at the root.
    static void open_skin_dir_window() {
        ASSERT_FALSE(tk_->open_skin_dir_window("", [](const std::string&) { return std::string("/"); },
                                               [](std::string) {}));
    }
    // That window's directory chooser, shown and closed inside the call.
    static void open_skin_dir_chooser() {
        open_skin_dir_window();
        eval("update");
        eval(tk_->last_window() + ".f.r.browse invoke");
    }

    // Test-side Tcl: scripts written here, never by the program.
    static std::string eval(const std::string& script) {
        if (Tcl_Eval(tk_->interp(), script.c_str()) != TCL_OK) {
            ADD_FAILURE() << "Tcl: " << Tcl_GetStringResult(tk_->interp()) << "\nin: " << script;
        }
        return Tcl_GetStringResult(tk_->interp());
    }
    static Display* display() { return Tk_Display(Tk_MainWindow(tk_->interp())); }

    // The X window the window manager would see for a Tk toplevel: the parent
    // of the toplevel's own window.
    static Window frame_of(const std::string& path) {
        const Window inner = std::strtoul(eval("winfo id " + path).c_str(), nullptr, 0);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display(), inner, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        return parent;
    }
    // Where the window manager would see the top-level, on the screen.
    static owner::ScreenRect placed(const std::string& path) {
        XSync(display(), False);
        Window frame = frame_of(path), child = 0;
        XWindowAttributes attrs;
        int x = 0, y = 0;
        if (!frame || !XGetWindowAttributes(display(), frame, &attrs) ||
            !XTranslateCoordinates(display(), frame, attrs.root, 0, 0, &x, &y, &child)) {
            return {};
        }
        return {x, y, attrs.width, attrs.height};
    }
    static owner::ScreenRect screen() {
        return {0, 0, DisplayWidth(display(), DefaultScreen(display())),
                DisplayHeight(display(), DefaultScreen(display()))};
    }
    static Window owner_of(const std::string& path) {
        Window owner = 0;
        if (!XGetTransientForHint(display(), frame_of(path), &owner)) return 0;
        return owner;
    }
    // The topmost of the mapped Tk toplevels.
    static std::string topmost() { return eval("lindex [wm stackorder .] end"); }

    static int seen_proc(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
        if (objc == 2 && inside_) {
            auto inside = std::exchange(inside_, nullptr);
            inside(Tcl_GetString(objv[1]));
        }
        return TCL_OK;
    }

    static constexpr const char* kDialogClasses[] = {"TkFDialog", "Dialog", "TkColorDialog", "TkChooseDir"};
    static TkDialogs* tk_;
    static std::function<void(const std::string&)> inside_;
    ForeignWindow main_;
};
TkDialogs* TkOwnerTest::tk_ = nullptr;
std::function<void(const std::string&)> TkOwnerTest::inside_;

TEST_F(TkOwnerTest, EveryDialogWindowBelongsToTheMainWindow) {
    struct Case {
        const char* what;
        std::function<void()> show;  // returns once the dialog is shown (small windows) or closed (standard ones)
    };
    std::map<std::string, Window> owners;  // dialog window -> its owner
    // A standard dialog is looked at while it is open, then closed as its window manager's close would.
    inside_ = nullptr;
    auto look_and_close = [&] {
        inside_ = [&](const std::string& w) {
            owners[w] = owner_of(w);
            eval("destroy " + w);
        };
    };
    auto look_at_window = [&] {
        eval("update");
        owners[tk_->last_window()] = owner_of(tk_->last_window());
    };
    const std::vector<Case> cases{
        {"name window",
         [&] {
             ASSERT_FALSE(tk_->open_name_window("", [](bool, std::string) {}));
             look_at_window();
         }},
        {"skin dir window",
         [&] {
             open_skin_dir_window();
             look_at_window();
         }},
        {"open chooser", [&] { look_and_close(), tk_->open_file("Select MemPak File", {{"N64 Memory Pak", "*.mpk"}}); }},
        {"save chooser", [&] { look_and_close(), tk_->save_file("Save MemPak Dump", ".mpk", {}); }},
        {"question", [&] { look_and_close(), tk_->ask_yes_no("Confirm Write", "Continue?"); }},
        {"message", [&] { look_and_close(), tk_->show_info("About Korvi", "Korvi"); }},
        {"colour chooser",
         [&] { look_and_close(), tk_->choose_color("Background Color", Rgb{1, 2, 3}, [] { return false; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owners.clear();
        c.show();
        ASSERT_EQ(owners.size(), 1u) << "the dialog never mapped";
        EXPECT_EQ(owners.begin()->second, main_.id()) << owners.begin()->first;
        eval("foreach w [winfo children .] { destroy $w }");
    }
}

// Our own windows carry their owner and their place before the window
// manager first sees them: it centres a transient window on its owner as it
// maps it, and moving it afterwards would be too late.
TEST_F(TkOwnerTest, OwnWindowsBelongToTheMainWindowBeforeTheyFirstMap) {
    const owner::ScreenRect main_at{300, 200, 400, 300};
    ForeignWindow main(main_at);
    tk_->set_owner(main.id());
    FakeWindowManager wm;
    ASSERT_TRUE(wm.ok());
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const std::vector<Case> cases{
        {"name window", [&] { ASSERT_FALSE(tk_->open_name_window("", [](bool, std::string) {})); }},
        {"skin dir window",
         [] { open_skin_dir_window(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        eval("update");
        const auto request = wm.map_request_of(frame_of(tk_->last_window()));
        ASSERT_TRUE(request) << "the window never asked to be mapped";
        EXPECT_EQ(request->transient_for, main.id());
        EXPECT_TRUE(centred_over(request->at, main_at, 1)) << text(request->at);
        eval("foreach w [winfo children .] { destroy $w }");
    }
}

// Each dialog opens centred over the main window, or as near as the screen
// allows; Tk's own choosers are moved there once they map.
TEST_F(TkOwnerTest, EveryDialogOpensOverTheMainWindowOnTheScreen) {
    const owner::ScreenRect s = screen();
    struct Place {
        const char* what;
        owner::ScreenRect main;
        bool centred;  // else kept on the screen, beside the edge
    };
    const std::vector<Place> places{
        {"main window mid-screen", {200, 150, 500, 400}, true},
        {"main window half off the bottom right", {s.w - 150, s.h - 100, 500, 400}, false},
        {"main window half off the top left", {-300, -250, 500, 400}, false},
    };
    struct Case {
        const char* what;
        bool standard;  // Tk's own: shown and closed inside the call
        std::function<void()> show;
    };
    const std::vector<Case> cases{
        {"name window", false, [&] { ASSERT_FALSE(tk_->open_name_window("", [](bool, std::string) {})); }},
        {"skin dir window", false,
         [] { open_skin_dir_window(); }},
        {"open chooser", true, [&] { tk_->open_file("Select MemPak File", {{"N64 Memory Pak", "*.mpk"}}); }},
        {"save chooser", true, [&] { tk_->save_file("Save MemPak Dump", ".mpk", {}); }},
        {"question", true, [&] { tk_->ask_yes_no("Confirm Write", "Continue?"); }},
        {"message", true, [&] { tk_->show_info("About Korvi", "Korvi"); }},
        {"colour chooser", true, [&] { tk_->choose_color("Background Color", Rgb{1, 2, 3}, [] { return false; }); }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        ForeignWindow main(p.main);
        tk_->set_owner(main.id());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::optional<owner::ScreenRect> at;
            if (c.standard) {
                inside_ = [&](const std::string& w) {
                    // The move is queued for idle time, and Tk's own geometry step after it.
                    eval("update idletasks; update idletasks");
                    at = placed(w);
                    eval("destroy " + w);
                };
            }
            c.show();
            if (!c.standard) {
                eval("update");
                at = placed(tk_->last_window());
            }
            ASSERT_TRUE(at) << "the dialog never mapped";
            EXPECT_TRUE(inside(*at, s)) << text(*at);
            if (p.centred) {
                EXPECT_TRUE(centred_over(*at, p.main, 1)) << text(*at);
            } else {
                EXPECT_TRUE(at->x == 0 || at->x + at->w == s.w) << text(*at);
            }
            eval("foreach w [winfo children .] { destroy $w }");
        }
    }
}

// A top-level that a window manager put in a frame of its own, at an offset
// inside it: it lies where the frame is plus that offset, and its outer frame
// is the frame with its border.
TEST_F(TkOwnerTest, FramesAreOnTheScreenAlsoInsideAWindowManagersFrame) {
    Display* d = display();
    const Window root = DefaultRootWindow(d);
    const Window frame = XCreateSimpleWindow(d, root, 300, 200, 500, 400, 2, 0, 0);
    const Window client = XCreateSimpleWindow(d, root, 40, 40, 200, 100, 0, 0, 0);
    const Window gone = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XReparentWindow(d, client, frame, 7, 23);
    XMapWindow(d, client);
    XMapWindow(d, frame);
    XDestroyWindow(d, gone);
    XSync(d, False);
    struct Case {
        const char* what;
        Window window;
        std::optional<owner::ScreenRect> inner, outer;
    };
    const std::vector<Case> cases{
        {"the frame: inside its border", frame, owner::ScreenRect{302, 202, 500, 400},
         owner::ScreenRect{300, 200, 504, 404}},
        {"the window in it", client, owner::ScreenRect{309, 225, 200, 100}, owner::ScreenRect{300, 200, 504, 404}},
        {"a window that is gone", gone, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(owner::frame_of(d, c.window), c.inner);
        EXPECT_EQ(owner::outer_frame_of(d, c.window), c.outer);
    }
    XDestroyWindow(d, frame);
    XSync(d, False);
}

TEST_F(TkOwnerTest, TheWorkAreaIsTheOneTheWindowManagerAnnounces) {
    EXPECT_EQ(owner::work_area(display(), main_.id()), std::nullopt) << "none announced";
    const owner::ScreenRect s = screen();
    AnnouncedWorkArea announced(display(), {0, 24, s.w, s.h - 44});
    EXPECT_EQ(owner::work_area(display(), main_.id()), (owner::ScreenRect{0, 24, s.w, s.h - 44}));
}

// A chooser grows once it has mapped (it fills itself from idle work); it is
// placed once it has, centred over the window it belongs to and inside the
// work area the window manager leaves, here between a panel at the top and
// one at the foot.
TEST_F(TkOwnerTest, ChoosersArePlacedInsideTheWorkAreaOnceTheyHaveGrown) {
    const owner::ScreenRect s = screen();
    const owner::ScreenRect area{0, 24, s.w, s.h - 44};
    AnnouncedWorkArea announced(display(), area);
    struct Place {
        const char* what;
        owner::ScreenRect main;
        bool centred;  // else only kept inside the work area
    };
    const std::vector<Place> places{
        {"main window mid-screen", {200, 150, 500, 400}, true},
        {"main window at the bottom right", {s.w - 520, s.h - 330, 500, 300}, false},
        {"main window at the top left", {0, 0, 500, 300}, false},
    };
    struct Case {
        const char* what;
        std::function<void()> show;  // returns once the chooser has closed
    };
    const std::vector<Case> cases{
        {"directory chooser of the skin dir window",
         [] { open_skin_dir_chooser(); }},
        {"open chooser", [&] { tk_->open_file("Select MemPak File", {{"N64 Memory Pak", "*.mpk"}}); }},
        {"question", [&] { tk_->ask_yes_no("Confirm Write", "Continue?"); }},
    };
    for (const char* cls : kDialogClasses) {
        eval(std::string("bind ") + cls +
             " <Map> {after idle [list ::test::grow %W]; after idle [list ::test::seen %W]}");
    }
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        ForeignWindow main(p.main);
        tk_->set_owner(main.id());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::optional<owner::ScreenRect> at;
            int before = 0;
            inside_ = [&](const std::string& w) {
                eval("update idletasks; update idletasks");
                at = placed(w);
                before = std::atoi(eval("set ::test::grown(" + w + ")").c_str());
                eval("destroy " + w);
            };
            c.show();
            ASSERT_TRUE(at) << "the chooser never mapped";
            EXPECT_GE(at->h, before + 80) << "it did not grow: " << text(*at);
            EXPECT_TRUE(inside(*at, area)) << text(*at);
            if (p.centred) {
                EXPECT_TRUE(centred_over(*at, p.main, 1)) << text(*at);
            }
            eval("foreach w [winfo children .] { destroy $w }");
        }
    }
}

// Under a window manager that frames its windows (a title bar of 20 px, as
// fluxbox draws it), a dialog's frame is what goes over the frame of the
// window it belongs to and inside the work area, not the window inside it.
// Ours are placed before they have a frame: they count on one like the main
// window's.
TEST_F(TkOwnerTest, ADialogsFrameIsPlacedInsideTheWorkArea) {
    const owner::ScreenRect s = screen();
    const owner::ScreenRect area{0, 0, s.w, s.h - 20};
    AnnouncedWorkArea announced(display(), area);
    struct Place {
        const char* what;
        owner::ScreenRect main;  // where the main window asks to be
        bool centred;            // else only kept inside the work area
    };
    const std::vector<Place> places{
        {"main window mid-screen", {200, 150, 500, 400}, true},
        {"main window at the bottom right", {s.w - 520, s.h - 330, 500, 300}, false},
    };
    struct Case {
        const char* what;
        bool chooser;          // Tk's own: shown and closed inside the call
        bool over_its_window;  // over the skin dir window's frame, else the main window's
        std::function<void()> show;
    };
    auto skin_dir_window = [] {
        open_skin_dir_window();
        eval("update");
    };
    const std::vector<Case> cases{
        {"skin dir window", false, false, skin_dir_window},
        {"directory chooser of the skin dir window", true, true,
         [] { open_skin_dir_chooser(); }},
        {"open chooser", true, false, [&] { tk_->open_file("Select MemPak File", {{"N64 Memory Pak", "*.mpk"}}); }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        FakeWindowManager wm(FakeWindowManager::Frame{1, 20, 1, 4});
        ASSERT_TRUE(wm.ok());
        ForeignWindow main(p.main);
        // The window manager frames it on its own thread.
        std::optional<owner::ScreenRect> main_frame;
        ASSERT_TRUE(wait_until([&] {
            main_frame = owner::outer_frame_of(display(), main.id());
            return main_frame && main_frame->h == p.main.h + 24;
        })) << "the main window was never framed";
        tk_->set_owner(main.id());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::optional<owner::ScreenRect> frame, over = main_frame;
            auto placed_well = [&] {
                return frame && over && inside(*frame, area) && (!p.centred || centred_over(*frame, *over, 1));
            };
            // The window manager moves the frame on its own thread.
            auto look = [&](const std::string& w) {
                if (c.over_its_window) over = owner::outer_frame_of(display(), frame_of(tk_->last_window()));
                wait_until([&] {
                    frame = owner::outer_frame_of(display(), frame_of(w));
                    return placed_well();
                });
            };
            inside_ = [&](const std::string& w) {
                eval("update idletasks; update idletasks");
                look(w);
                eval("destroy " + w);
            };
            c.show();
            if (!c.chooser) look(tk_->last_window());
            ASSERT_TRUE(frame) << "the dialog never mapped";
            ASSERT_TRUE(over);
            EXPECT_TRUE(placed_well()) << text(*frame) << " over " << text(*over);
            eval("foreach w [winfo children .] { destroy $w }");
        }
    }
}

// The user moved a chooser, then put it away and back (an icon, another
// desktop): it comes back where they left it; it is placed once per showing.
TEST_F(TkOwnerTest, AChooserTheUserMovedStaysWhereTheyLeftIt) {
    const owner::ScreenRect main_at{200, 150, 500, 400};
    ForeignWindow main(main_at);
    tk_->set_owner(main.id());
    struct Case {
        const char* what;
        std::function<void()> show;  // returns once the chooser has closed
    };
    const std::vector<Case> cases{
        {"directory chooser of the skin dir window",
         [] { open_skin_dir_chooser(); }},
        {"open chooser", [&] { tk_->open_file("Select MemPak File", {{"N64 Memory Pak", "*.mpk"}}); }},
        {"colour chooser", [&] { tk_->choose_color("Background Color", Rgb{1, 2, 3}, [] { return false; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<owner::ScreenRect> first, moved, again;
        inside_ = [&](const std::string& w) {
            eval("update idletasks; update idletasks");
            first = placed(w);
            eval("wm geometry " + w + " +40+50; update idletasks");
            moved = placed(w);
            eval("wm withdraw " + w + "; update; wm deiconify " + w + "; update; update idletasks");
            again = placed(w);
            eval("destroy " + w);
        };
        c.show();
        ASSERT_TRUE(first && moved && again) << "the chooser never mapped";
        EXPECT_TRUE(centred_over(*first, main_at, 1)) << text(*first);
        EXPECT_EQ(moved->x, 40) << text(*moved);
        EXPECT_EQ(again->x, moved->x) << text(*again);
        EXPECT_EQ(again->y, moved->y) << text(*again);
        eval("foreach w [winfo children .] { destroy $w }");
    }
}

// Tk ties a chooser opened from one of our windows to that window; it keeps
// that owner, which itself belongs to the main window.
TEST_F(TkOwnerTest, BrowseChooserStaysWithItsWindow) {
    open_skin_dir_window();
    const std::string w = tk_->last_window();
    eval("update");
    std::optional<Window> chooser_owner;
    inside_ = [&](const std::string& chooser) {
        chooser_owner = owner_of(chooser);
        eval("destroy " + chooser);
    };
    eval(w + ".f.r.browse invoke");
    ASSERT_TRUE(chooser_owner);
    EXPECT_EQ(*chooser_owner, frame_of(w));
    EXPECT_EQ(owner_of(w), main_.id());
}

TEST_F(TkOwnerTest, WithoutAnOwnerNothingIsSet) {
    tk_->set_owner(std::nullopt);
    ASSERT_FALSE(tk_->open_name_window("", [](bool, std::string) {}));
    eval("update");
    EXPECT_EQ(owner_of(tk_->last_window()), 0u);
}

// Another window covers the dialog; a raise from another thread brings the
// dialog back on top with the focus in it.
TEST_F(TkOwnerTest, RaiseBringsTheOpenDialogToTheFront) {
    struct Case {
        const char* what;
        bool blocks;  // a standard dialog: the raise arrives inside its own loop
        std::function<void()> show;
    };
    const std::vector<Case> cases{
        {"skin dir window", false,
         [] { open_skin_dir_window(); }},
        {"name window", false, [&] { ASSERT_FALSE(tk_->open_name_window("", [](bool, std::string) {})); }},
        {"open chooser", true, [&] { tk_->open_file("Select MemPak File", {{"N64 Memory Pak", "*.mpk"}}); }},
        {"colour chooser", true, [&] { tk_->choose_color("Background Color", Rgb{}, [] { return false; }); }},
    };
    auto raise = tk_->raiser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eval("toplevel .cover; wm geometry .cover 900x700+0+0; update");
        std::string dialog, before, after, focus;  // focus: the toplevel holding it
        // Covers the dialog, rings from another thread and looks once the ring is served.
        auto cover_and_ring = [&](const std::string& w) {
            dialog = w;
            eval("raise .cover; focus -force .cover; update");
            before = topmost();
            std::thread other(raise);
            other.join();
        };
        auto look = [&] {
            after = topmost();
            focus = eval("set f [focus]; expr {$f eq {} ? {} : [winfo toplevel $f]}");
        };
        if (c.blocks) {
            inside_ = [&](const std::string& w) {
                cover_and_ring(w);
                // Queued behind the raise: this runs once the chooser's loop has served it.
                inside_ = [&](const std::string&) {
                    look();
                    eval("destroy " + dialog);
                };
                eval("after idle [list after idle [list ::test::seen " + w + "]]");
            };
            c.show();
        } else {
            c.show();
            eval("update");
            cover_and_ring(tk_->last_window());
            tk_->process_events(false);
            look();
        }
        EXPECT_EQ(before, ".cover");
        EXPECT_EQ(after, dialog);
        EXPECT_EQ(focus, dialog);
        eval("foreach w [winfo children .] { destroy $w }");
    }
}

TEST_F(TkOwnerTest, RaiseWithNothingOpenOrNoBackendDoesNothing) {
    tk_->raiser()();
    tk_->process_events(false);
    // A second backend on this thread: its ring, still queued when it goes,
    // never reaches it.
    std::string error;
    auto other = TkDialogs::create("korvi_tests_shell_tk", TkIconFiles{}, &error);
    ASSERT_TRUE(other) << error;
    auto ring = other->raiser();
    ring();
    other.reset();
    ring();
    tk_->process_events(false);
}

}  // namespace
}  // namespace korvi::testing
