// The Tk backend's windows and the main window, on an X server with no
// window manager: every dialog window names the main window as its owner
// (WM_TRANSIENT_FOR, read back here with plain Xlib), and the raiser brings
// an open dialog to the front, also while a standard chooser runs its own loop.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <tk.h>

#include "shell/tk_dialogs.h"

namespace korvi::testing {
namespace {

// A window of another X client, as SDL's main window is.
class ForeignWindow {
public:
    ForeignWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, 400, 300, 0, 0, 0);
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

class TkOwnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        std::string error;
        tk_ = TkDialogs::create("korvi_tests_shell_tk", TkIconFiles{}, &error).release();
        if (!tk_) ADD_FAILURE() << error;
        if (tk_) Tcl_CreateObjCommand(tk_->interp(), "::test::seen", &TkOwnerTest::seen_proc, nullptr, nullptr);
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
             ASSERT_FALSE(tk_->open_skin_dir_window("", [](const std::string&) { return std::string("/"); },
                                                    [](std::string) {}));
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

// Tk ties a chooser opened from one of our windows to that window; it keeps
// that owner, which itself belongs to the main window.
TEST_F(TkOwnerTest, BrowseChooserStaysWithItsWindow) {
    ASSERT_FALSE(tk_->open_skin_dir_window("", [](const std::string&) { return std::string("/"); }, [](std::string) {}));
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
         [&] {
             ASSERT_FALSE(tk_->open_skin_dir_window("", [](const std::string&) { return std::string("/"); },
                                                    [](std::string) {}));
         }},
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
