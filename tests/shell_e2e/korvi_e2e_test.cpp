// The korvi program under an X server, against the fake device on a
// pseudo-terminal: it connects to the saved port, streams, draws the pressed
// button of the skin on the screen, and ends with code 0 when its window is
// closed. The screen is read back through Xlib.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/skin_fixtures.h"
#include "support/subprocess.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "x11_windows.h"

namespace korvi::testing {
namespace {

// cN64 controller data: four bytes of buttons and sticks, A first.
Bytes n64_frame(bool a_pressed) {
    Bytes b = to_bytes("cN64:");
    for (std::uint8_t v : {std::uint8_t(a_pressed ? 0x80 : 0x00), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
        b.push_back(v);
    return b;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_x_errors); }
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // The viewable top-level window whose title begins with "Korvi ".
    std::optional<Window> find_main_window() { return x11_find_toplevel(display_, "Korvi "); }

    // Pixels of the window near an RGB colour.
    int count_near(Window w, int r, int g, int b, int tolerance) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display_, w, &attrs)) return -1;
        XImage* img = XGetImage(display_, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
        if (!img) return -1;
        int count = 0;
        for (int y = 0; y < img->height; ++y) {
            for (int x = 0; x < img->width; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                const int pr = static_cast<int>((p & img->red_mask) >> 16);
                const int pg = static_cast<int>((p & img->green_mask) >> 8);
                const int pb = static_cast<int>(p & img->blue_mask);
                if (std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance) ++count;
            }
        }
        XDestroyImage(img);
        return count;
    }

    void close(Window w) { x11_send_close(display_, w); }

private:
    Display* display_;
};

TEST(KorviProgram, ConnectsStreamsDrawsAndClosesCleanly) {
    Screen screen;
    ASSERT_TRUE(screen.ok()) << "no X server (run under tests/support/with-xvfb)";
    FakeDevice dev;
    install_handshake(dev, {});
    TempDir config;
    const auto base = config / "korvi";
    write_complete_skin(base / "skins" / "pad", "n64", "Pad");
    write_text_file(base / "settings.json", "{\"disable_update_check\": true, \"show_startup_help\": false, \"port\": \"" +
                                                dev.port_name() + "\", \"skins_dirs\": [\"skins\"]}");

    Subprocess korvi({KORVI_BINARY, "--debug"}, environment_with({{"XDG_CONFIG_HOME", config.path().string()},
                                                       {"KORVI_PORT_LIST", dev.port_name()},
                                                       {"SDL_VIDEODRIVER", "x11"}}));
    auto diagnose = [&] { return "stdout:\n" + korvi.out() + "\nstderr:\n" + korvi.err(); };

    // The device streams from the start; once the saved port is open the
    // program hears it and runs the handshake.
    dev.start_stream([](std::uint64_t) { return n64_frame(false); }, 0.01);
    ASSERT_TRUE(dev.wait_for_commands(1, 60.0, "SetStreamModeV2")) << diagnose();

    std::optional<Window> win;
    ASSERT_TRUE(wait_until([&] { return (win = screen.find_main_window()).has_value(); }, 60.0)) << diagnose();
    // The skin's background (10, 20, 30) fills the window once a controller is seen.
    ASSERT_TRUE(wait_until([&] { return screen.count_near(*win, 10, 20, 30, 3) > 1000; }, 60.0)) << diagnose();
    const int red_released = screen.count_near(*win, 255, 0, 0, 40);

    dev.stop_stream();
    dev.start_stream([](std::uint64_t) { return n64_frame(true); }, 0.01);
    // The pressed button is an 8 x 8 red square in the skin.
    EXPECT_TRUE(wait_until([&] { return screen.count_near(*win, 255, 0, 0, 40) >= red_released + 30; }, 60.0))
        << diagnose();
    dev.stop_stream();
    dev.start_stream([](std::uint64_t) { return n64_frame(false); }, 0.01);
    EXPECT_TRUE(wait_until([&] { return screen.count_near(*win, 255, 0, 0, 40) <= red_released; }, 60.0))
        << diagnose();
    dev.stop_stream();

    screen.close(*win);
    const auto code = korvi.wait(60.0);
    ASSERT_TRUE(code.has_value()) << diagnose();
    EXPECT_EQ(*code, 0) << diagnose();
}

}  // namespace
}  // namespace korvi::testing
