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

TEST(KorviProgram, ConnectsStreamsDrawsAndClosesCleanly) {
    X11Screen screen;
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
    ASSERT_TRUE(wait_until([&] { return (win = screen.find("Korvi ")).has_value(); }, 60.0)) << diagnose();
    // The skin's background (10, 20, 30) fills the window once a controller is seen.
    const Rgba background{10, 20, 30, 255}, red{255, 0, 0, 255};
    ASSERT_TRUE(wait_until([&] { return screen.count_near(*win, background, 3) > 1000; }, 60.0)) << diagnose();
    const int red_released = screen.count_near(*win, red, 40);

    dev.stop_stream();
    dev.start_stream([](std::uint64_t) { return n64_frame(true); }, 0.01);
    // The pressed button is an 8 x 8 red square in the skin.
    EXPECT_TRUE(wait_until([&] { return screen.count_near(*win, red, 40) >= red_released + 30; }, 60.0))
        << diagnose();
    dev.stop_stream();
    dev.start_stream([](std::uint64_t) { return n64_frame(false); }, 0.01);
    EXPECT_TRUE(wait_until([&] { return screen.count_near(*win, red, 40) <= red_released; }, 60.0))
        << diagnose();
    dev.stop_stream();

    screen.close(*win);
    const auto code = korvi.wait(60.0);
    ASSERT_TRUE(code.has_value()) << diagnose();
    EXPECT_EQ(*code, 0) << diagnose();
}

}  // namespace
}  // namespace korvi::testing
