// X errors on SDL's display as a window manager starting just after Korvi
// causes them: SDL focuses its window itself while the window manager has it
// unmapped for a moment, and the server refuses. Korvi must go on; every
// other error keeps the handler it had before.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) after gtest's headers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/debug_capture.h"
#include "window/native_window.h"
#include "window/render_fixture.h"

namespace korvi::testing {
namespace {

// What reached the handler that was installed before Korvi's.
struct PassedOn {
    Display* display = nullptr;
    int request = 0;
    int error = 0;
};
std::vector<PassedOn>& passed_on() {
    static std::vector<PassedOn> seen;
    return seen;
}
int record_passed_on(Display* display, XErrorEvent* e) {
    passed_on().push_back({display, e->request_code, e->error_code});
    return 0;
}

class RefusedRequests : public RenderCore {
protected:
    void SetUp() override {
        RenderCore::SetUp();
        x_ = XOpenDisplay(nullptr);
    }
    void TearDown() override {
        RenderCore::TearDown();  // SDL's video ends, and with it SDL's handler
        if (recording_) XSetErrorHandler(before_test_);
        if (x_) XCloseDisplay(x_);
    }

    // The core started on the X server, as the program starts it.
    void start_on_x11() {
        RenderSeams seams;
        seams.video_driver = "x11";
        start(catalog(), std::move(seams));
    }
    Display* sdl_display() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(screen().window(), &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
        return info.info.x11.display;
    }
    // A window that was never mapped: the server refuses to focus it.
    static Window unmapped_window(Display* display) {
        return XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    }

    // What reaches the handler before Korvi's is recorded, until the test ends.
    void record_what_is_passed_on() {
        before_test_ = XSetErrorHandler(record_passed_on);
        recording_ = true;
    }

    Display* x_ = nullptr;
    XErrorHandler before_test_ = nullptr;
    bool recording_ = false;
};

// Xlib's own handler is the one Korvi has (Tk's passes SDL's errors on to it),
// and it ends the process: a process of its own, so that the end shows.
TEST_F(RefusedRequests, ARefusedFocusOnSdlsDisplayIsLoggedAndTheWindowGoesOnDrawing) {
    if (!x_) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            XSetErrorHandler(nullptr);
            DebugCapture log;
            start_on_x11();
            Display* const sdl = sdl_display();
            if (!sdl) std::exit(3);
            const Window unmapped = unmapped_window(sdl);
            XSetInputFocus(sdl, unmapped, RevertToNone, CurrentTime);
            XSync(sdl, False);
            RenderThreadTestApi(*rt).mark_frame_dirty();
            rt->pass();
            XSync(sdl, False);
            const bool drawn = RenderThreadTestApi(*rt).pass_stats().last != RenderThreadTestApi::PassKind::skipped;
            XDestroyWindow(sdl, unmapped);
            rt.reset();
            for (const std::string& line : log.lines) std::fprintf(stderr, "%s\n", line.c_str());
            std::exit(drawn ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "refused.*SetInputFocus.*BadMatch");
}

// Which errors are taken as a refusal and which still go to the handler that
// was there before; SDL's own handler passes them on to it in turn.
TEST_F(RefusedRequests, OnlyARefusedFocusOrConfigureOnSdlsDisplayStopsThere) {
    if (!x_) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    record_what_is_passed_on();
    start_on_x11();
    Display* const sdl = sdl_display();
    ASSERT_NE(sdl, nullptr);

    struct Case {
        const char* name;
        bool on_sdls_display;
        std::function<void(Display*)> provoke;
        int request;
        int error;
        bool passed_on;
    };
    const Case cases[] = {
        {"focus on an unmapped window", true,
         [](Display* d) { XSetInputFocus(d, unmapped_window(d), RevertToNone, CurrentTime); }, X_SetInputFocus,
         BadMatch, false},
        {"focus on a window that is gone", true,
         [](Display* d) {
             const Window w = unmapped_window(d);
             XDestroyWindow(d, w);
             XSetInputFocus(d, w, RevertToNone, CurrentTime);
         },
         X_SetInputFocus, BadWindow, false},
        {"a stacking sibling that is not one", true,
         [](Display* d) {
             const Window parent = unmapped_window(d);
             const Window child = XCreateSimpleWindow(d, parent, 0, 0, 5, 5, 0, 0, 0);
             XWindowChanges ch{};
             ch.sibling = unmapped_window(d);
             ch.stack_mode = Above;
             XConfigureWindow(d, child, CWSibling | CWStackMode, &ch);
         },
         X_ConfigureWindow, BadMatch, false},
        {"a move of a window that is gone", true,
         [](Display* d) {
             const Window w = unmapped_window(d);
             XDestroyWindow(d, w);
             XMoveWindow(d, w, 5, 5);
         },
         X_ConfigureWindow, BadWindow, false},
        {"a configure with a size of nothing", true,
         [](Display* d) {
             XWindowChanges ch{};
             ch.width = 0;
             XConfigureWindow(d, unmapped_window(d), CWWidth, &ch);
         },
         X_ConfigureWindow, BadValue, true},
        {"a map of a window that is gone", true,
         [](Display* d) {
             const Window w = unmapped_window(d);
             XDestroyWindow(d, w);
             XMapWindow(d, w);
         },
         X_MapWindow, BadWindow, true},
        {"focus on an unmapped window of another display", false,
         [](Display* d) { XSetInputFocus(d, unmapped_window(d), RevertToNone, CurrentTime); }, X_SetInputFocus,
         BadMatch, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display* const d = c.on_sdls_display ? sdl : x_;
        passed_on().clear();
        DebugCapture log;
        c.provoke(d);
        XSync(d, False);
        if (c.passed_on) {
            EXPECT_EQ(passed_on().size(), 1u);
            if (passed_on().empty()) continue;
            EXPECT_EQ(passed_on()[0].display, d);
            EXPECT_EQ(passed_on()[0].request, c.request);
            EXPECT_EQ(passed_on()[0].error, c.error);
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_TRUE(passed_on().empty());
            EXPECT_EQ(log.lines.size(), 1u);
            if (log.lines.empty()) continue;
            EXPECT_NE(log.lines[0].find("refused"), std::string::npos) << log.lines[0];
        }
    }
    // The window goes on drawing after all of them.
    RenderThreadTestApi(*rt).mark_frame_dirty();
    rt->pass();
    EXPECT_NE(RenderThreadTestApi(*rt).pass_stats().last, RenderThreadTestApi::PassKind::skipped);
}

// Installed a second time on the same video start (a second window), ours
// must not take itself for the handler before it, or an error it does not
// take goes round in it until the stack runs out.
TEST_F(RefusedRequests, ASecondInstallStillPassesAnErrorOnOnce) {
    if (!x_) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    record_what_is_passed_on();
    start_on_x11();
    Display* const sdl = sdl_display();
    ASSERT_NE(sdl, nullptr);
    window::go_on_after_refused_requests(screen().window());

    // The configure with a size of nothing, as in the table above.
    DebugCapture log;
    passed_on().clear();
    XWindowChanges ch{};
    ch.width = 0;
    XConfigureWindow(sdl, unmapped_window(sdl), CWWidth, &ch);
    XSync(sdl, False);
    ASSERT_EQ(passed_on().size(), 1u);
    EXPECT_EQ(passed_on()[0].display, sdl);
    EXPECT_EQ(passed_on()[0].request, X_ConfigureWindow);
    EXPECT_EQ(passed_on()[0].error, BadValue);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace korvi::testing
