// The SDL window's number as the window system knows it, on a real X server.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include <filesystem>
#include <optional>

#include "support/test_paths.h"
#include "window/native_window.h"
#include "window/render_thread.h"

namespace korvi::testing {
namespace {

std::string x11_name(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "";
    char* name = nullptr;
    std::string out;
    if (XFetchName(display, window, &name) && name) out = name;
    if (name) XFree(name);
    XCloseDisplay(display);
    return out;
}

TEST(NativeWindowId, NamesTheX11WindowAndNothingOnOtherDrivers) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    for (const bool x11 : {true, false}) {
        SCOPED_TRACE(x11 ? "x11" : "dummy");
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "dummy", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* w = SDL_CreateWindow("Korvi id test", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(w, nullptr) << SDL_GetError();
        const auto id = window::native_window_id(w);
        if (x11) {
            ASSERT_TRUE(id);
            EXPECT_EQ(x11_name(static_cast<unsigned long>(*id)), "Korvi id test");
        } else {
            EXPECT_FALSE(id);
        }
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    EXPECT_FALSE(window::native_window_id(nullptr));
    SDL_Quit();
}

// The dialogs name the main window as their owner through SharedState: the
// render thread puts its window there once it is shown, and takes it back
// before the window goes.
TEST(RenderThreadOnX11, PublishesItsWindowForTheDialogsAndTakesItBack) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through CTest, which starts Xvfb)";
    TempDir tmp;
    std::filesystem::create_directories(tmp / "skins");  // keeps the first-run wizard away
    Settings settings((tmp / "settings.json").string());
    settings.set("show_startup_help", false);
    SharedState shared;
    util::Queue<UiEvent> ui_q;
    RenderSeams seams;
    seams.video_driver = "x11";
    seams.app_base_dir = tmp.path().string();
    RenderThread rt(shared, settings, ui_q, {}, "V9.9.9", nullptr, util::steady_clock(), seams);
    auto published = [&] {
        std::lock_guard lk(shared.lock);
        return shared.main_window_id;
    };
    ASSERT_TRUE(rt.startup()) << rt.startup_failure();
    const auto id = published();
    ASSERT_TRUE(id) << "the window's id never reached SharedState";
    EXPECT_EQ(x11_name(static_cast<unsigned long>(*id)).rfind("Korvi V9.9.9", 0), 0u) << x11_name(*id);
    rt.shutdown();
    EXPECT_FALSE(published());
    SDL_Quit();
}

}  // namespace
}  // namespace korvi::testing
