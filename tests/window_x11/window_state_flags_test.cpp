// The window manager's state as Korvi reads it from the X server: the
// _NET_WM_STATE property set on a real window, as a window manager sets it,
// and the flags and state read back. SDL itself tells neither a fullscreen it
// did not make nor a maximise in one direction.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) after gtest's headers.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "window/native_window.h"

namespace korvi::testing {
namespace {

class WindowStateFlags : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = XOpenDisplay(nullptr);
        if (!x_) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("state", 10, 10, 200, 150, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        xwin_ = info.info.x11.window;
    }
    void TearDown() override {
        if (window_) SDL_DestroyWindow(window_);
        if (x_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            XCloseDisplay(x_);
        }
    }
    // What a window manager does: the property set from its own connection.
    void set_state(const std::vector<std::string>& names) {
        std::vector<Atom> atoms;
        for (const std::string& n : names) atoms.push_back(XInternAtom(x_, n.c_str(), False));
        XChangeProperty(x_, xwin_, XInternAtom(x_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        XSync(x_, False);
    }

    Display* x_ = nullptr;
    SDL_Window* window_ = nullptr;
    Window xwin_ = 0;
};

TEST_F(WindowStateFlags, TheWindowManagersStateIsReadFromTheProperty) {
    struct Case {
        const char* name;
        std::vector<std::string> atoms;
        bool fullscreen_flag;
        window::WmState state;
    };
    const Case cases[] = {
        {"nothing", {}, false, {}},
        {"fullscreen", {"_NET_WM_STATE_FULLSCREEN"}, true, {false, false, true}},
        {"fullscreen among others", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN"}, true, {false, false, true}},
        {"maximised vertically", {"_NET_WM_STATE_MAXIMIZED_VERT"}, false, {false, true, false}},
        {"maximised horizontally", {"_NET_WM_STATE_MAXIMIZED_HORZ"}, false, {true, false, false}},
        {"maximised both ways",
         {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
         false,
         {true, true, false}},
        {"another state only", {"_NET_WM_STATE_ABOVE"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_state(c.atoms);
        SDL_PumpEvents();
        const Uint32 flags = window::window_state_flags(window_);
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, c.fullscreen_flag);
        EXPECT_EQ(window::window_manager_state(window_), c.state);
    }
    // SDL's own flags do not say it: the read above is ours.
    set_state({"_NET_WM_STATE_FULLSCREEN"});
    SDL_PumpEvents();
    EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
}

// The size the window has, as the server tells it, where SDL believes the size it asked for.
TEST_F(WindowStateFlags, TheWindowsSizeIsTheServersAnswer) {
    XResizeWindow(x_, xwin_, 321, 123);
    XSync(x_, False);
    EXPECT_EQ(window::native_window_size(window_), std::optional(std::pair(321, 123)));
    EXPECT_EQ(window::native_window_size(nullptr), std::nullopt);
}

}  // namespace
}  // namespace korvi::testing
