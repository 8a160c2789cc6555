// korvi.exe from the unzipped Windows package, under Wine on an X server,
// against the fake device on a pseudo-terminal that Wine maps as COM7: it
// connects, draws the pad's input live, opens a native Tk window owned by its
// own window, and ends with code 0 when the window manager closes it.
//
// Run by scripts/windows/e2e, which unzips the package and names it in
// KORVI_WINDOWS_PACKAGE_DIR, with WINEPREFIX, KORVI_WINE (the wine program)
// and KORVI_WINDOW_OWNER_EXE (win32/window_owner.cpp, built for Windows) set.
// Clicks go through xdotool (XTEST): Wine reads real input only.
// Pictures: KORVI_E2E_SHOT (the window with A pressed), KORVI_E2E_DIALOG_SHOT
// (the Tk window), KORVI_E2E_CHOOSER_SHOT (the screen with the MemPak save
// chooser open over the window), KORVI_E2E_SKINS_CHOOSER_SHOT (the screen with
// the skins folder chooser open over the Skin Search Directory window),
// KORVI_E2E_STEPS (a folder: the window after each click).
#include <gtest/gtest.h>

#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "shell_e2e/x11_windows.h"
#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/skin_fixtures.h"
#include "support/subprocess.h"
#include "support/test_paths.h"
#include "support/wait.h"

namespace korvi::testing {
namespace {

namespace fs = std::filesystem;

using Screen = X11Screen;

// The x and width of the MemPak and Settings tabs: Device comes first, then
// MemPak and Skin.
struct TabSpans {
    int mempak_x = 0, mempak_w = 0;
    int settings_x = 0, settings_w = 0;
};
TabSpans menu_tabs(const fs::path& font_path) {
    TabSpans out;
    if (!TTF_WasInit() && TTF_Init() != 0) return out;
    TTF_Font* font = TTF_OpenFont(font_path.string().c_str(), 13);
    if (!font) return out;
    auto tab_w = [&](const char* label) {
        int w = 0, h = 0;
        TTF_SizeUTF8(font, label, &w, &h);
        return w + 2 * 12;
    };
    out.mempak_x = tab_w("Device");
    out.mempak_w = tab_w("MemPak");
    out.settings_x = tab_w("Device") + tab_w("MemPak") + tab_w("Skin");
    out.settings_w = tab_w("Settings");
    TTF_CloseFont(font);
    return out;
}

// A pointer move and, when `click`, a left click, at a point of the window.
bool pointer(Screen& screen, Window w, int x, int y, bool click) {
    const auto at = screen.origin(w);
    if (!at) return false;
    static const std::string xdotool = [] {
        const char* v = std::getenv("KORVI_XDOTOOL");
        return std::string(v ? v : "/usr/bin/xdotool");
    }();
    std::vector<std::string> argv{xdotool, "mousemove", std::to_string(at->first + x), std::to_string(at->second + y)};
    if (click) argv.insert(argv.end(), {"click", "1"});
    const RunResult r = run_program(argv, environment_with({}), 30.0);
    return r.code == 0;
}

// A 640 x 360 N64 skin: a pad body on the (10, 20, 30) background, and the
// A button as a red disc, B green, Start yellow, shown while pressed. Large
// enough that the window shows the menu bar at its own size.
void write_pad_skin(const fs::path& dir) {
    auto disc = [](Rgba color) {
        return [color](int x, int y) {
            const int dx = x - 24, dy = y - 24;
            return dx * dx + dy * dy <= 22 * 22 ? color : Rgba{0, 0, 0, 0};
        };
    };
    write_png(dir / "bg.png", 640, 360, [](int x, int y) {
        const bool body = x >= 120 && x < 520 && y >= 90 && y < 300;
        return body ? Rgba{40, 44, 52, 255} : Rgba{10, 20, 30, 255};
    });
    write_png(dir / "a.png", 48, 48, disc(Rgba{255, 0, 0, 255}));
    write_png(dir / "b.png", 48, 48, disc(Rgba{0, 200, 0, 255}));
    write_png(dir / "start.png", 48, 48, disc(Rgba{230, 200, 0, 255}));
    write_skin_xml(dir, R"(<?xml version="1.0"?>
<skin name="Pad" type="n64" author="Tests">
  <background name="Default" image="bg.png"/>
  <button name="a" image="a.png" x="400" y="170"/>
  <button name="b" image="b.png" x="340" y="210"/>
  <button name="start" image="start.png" x="296" y="120"/>
</skin>
)");
}

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Each test runs korvi.exe from a copy of the package of its own: the program
// keeps its settings and skins beside the executable, so what one test leaves
// there, or takes away, never reaches another, whatever the order.
class KorviOnWine : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path package = env_or_empty("KORVI_WINDOWS_PACKAGE_DIR");
        wine_ = env_or_empty("KORVI_WINE");
        owner_probe_ = env_or_empty("KORVI_WINDOW_OWNER_EXE");
        if (package.empty() || wine_.empty() || owner_probe_.empty())
            GTEST_SKIP() << "needs KORVI_WINDOWS_PACKAGE_DIR, KORVI_WINE and KORVI_WINDOW_OWNER_EXE "
                            "(run scripts/windows/e2e)";
        ASSERT_TRUE(fs::is_regular_file(package / "bin" / "korvi.exe")) << package;
        fs::copy(package, scratch_.path(), fs::copy_options::recursive);
        bin_ = scratch_.path() / "bin";
        exe_ = bin_ / "korvi.exe";
        // The X server resets when the last client of a test before this one has gone: it takes a moment.
        wait_until([&] { return (screen_ = std::make_unique<Screen>())->ok(); }, 30.0);
        ASSERT_TRUE(screen_->ok()) << "no X server";
    }

    TempDir scratch_;
    std::string wine_, owner_probe_;
    fs::path bin_, exe_;
    std::unique_ptr<Screen> screen_;
};

TEST_F(KorviOnWine, ConnectsOnComDrawsInputOpensAnOwnedTkWindowAndClosesCleanly) {
    const fs::path wineprefix = env_or_empty("WINEPREFIX");
    if (wineprefix.empty()) GTEST_SKIP() << "needs WINEPREFIX (run scripts/windows/e2e)";
    const std::string& wine = wine_;
    const std::string& owner_probe = owner_probe_;
    const fs::path& exe = exe_;
    Screen& screen = *screen_;

    FakeDevice dev;
    install_handshake(dev, {});
    // Wine opens COMn through dosdevices/comn; a link it did not make itself
    // is not in its port list, hence KORVI_PORT_LIST.
    const fs::path com = wineprefix / "dosdevices" / "com7";
    std::error_code ec;
    fs::remove(com, ec);
    fs::create_symlink(dev.port_name(), com);

    // On Windows the program keeps its settings and skins beside the executable.
    const fs::path& bin = bin_;
    write_pad_skin(bin / "skins" / "pad");
    write_text_file(bin / "settings.json",
                    "{\"disable_update_check\": true, \"show_startup_help\": false, \"port\": \"COM7\", "
                    "\"skins_dirs\": [\"skins\"]}");

    Subprocess korvi({wine, exe.string(), "--debug"},
                     environment_with({{"KORVI_PORT_LIST", "COM7"}, {"WINEDEBUG", "-all"},
                                      // scripts/test runs the other tests on SDL's dummy driver
                                      {"SDL_VIDEODRIVER", "windows"}}));
    auto diagnose = [&] { return "stdout:\n" + korvi.out() + "\nstderr:\n" + korvi.err(); };

    dev.start_stream([](std::uint64_t) { return n64_frame(false); }, 0.01);
    ASSERT_TRUE(dev.wait_for_commands(1, 180.0, "SetStreamModeV2")) << diagnose();

    std::optional<Window> win;
    ASSERT_TRUE(wait_until([&] { return (win = screen.find("Korvi ")).has_value(); }, 120.0)) << diagnose();
    // The skin's background (10, 20, 30) fills the window once a controller is seen.
    const Rgba background{10, 20, 30, 255}, red{255, 0, 0, 255};
    ASSERT_TRUE(wait_until([&] { return screen.count_near(*win, background, 3) > 1000; }, 120.0)) << diagnose();
    const int red_released = screen.count_near(*win, red, 40);

    // The pressed button is an 8 x 8 red square in the skin.
    dev.stop_stream();
    dev.start_stream([](std::uint64_t) { return n64_frame(true); }, 0.01);
    EXPECT_TRUE(wait_until([&] { return screen.count_near(*win, red, 40) >= red_released + 30; }, 60.0)) << diagnose();
    if (const std::string shot = env_or_empty("KORVI_E2E_SHOT"); !shot.empty()) screen.save_png(*win, shot);
    dev.stop_stream();
    dev.start_stream([](std::uint64_t) { return n64_frame(false); }, 0.01);
    EXPECT_TRUE(wait_until([&] { return screen.count_near(*win, red, 40) <= red_released; }, 60.0)) << diagnose();

    // Settings > Skin Search Dirs > Add opens the Tk entry window. The menu bar
    // shows while the pointer is near the top; its tabs are laid out from the
    // program's font as the menu bar does (13 points, 12 pixels either side).
    const TabSpans tabs = menu_tabs(bin / "font.ttf");
    ASSERT_TRUE(tabs.settings_w > 0) << "cannot measure the menu font";
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(screen.display(), *win, &attrs));
    const int drop_x = std::min(tabs.settings_x, attrs.width - 200);
    const Rgba primary{70, 110, 180, 255};  // the fill of the dialogs' primary buttons
    // KORVI_E2E_STEPS: a folder for a picture of the window after each step.
    const std::string steps = env_or_empty("KORVI_E2E_STEPS");
    int step = 0;
    auto picture = [&](const char* what) {
        if (!steps.empty()) screen.save_png(*win, fs::path(steps) / (std::to_string(++step) + "-" + what + ".png"));
    };
    // The middle of the rightmost primary button on the topmost (or the
    // bottom-most) row of them: the modal's buttons sit right of its list.
    auto primary_button = [&](bool topmost) -> std::optional<std::pair<int, int>> {
        int top = -1, bottom = -1;
        screen.scan(*win, [&](int, int py, const Rgba& p) {
            if (!Screen::near(p, primary, 6)) return;
            if (top < 0) top = py;
            bottom = py;
        });
        if (top < 0) return std::nullopt;
        const int row = topmost ? top + 10 : bottom - 10;
        int run_start = -1, last_start = -1, last_end = -1, prev = -10;
        screen.scan(*win, [&](int px, int py, const Rgba& p) {
            if (py != row || !Screen::near(p, primary, 6)) return;
            if (px > prev + 3) run_start = px;
            last_start = run_start;
            last_end = px;
            prev = px;
        });
        if (last_start < 0) return std::nullopt;
        return std::make_pair((last_start + last_end) / 2, row);
    };
    std::optional<Window> tk;
    for (int attempt = 0; attempt < 3 && !tk; ++attempt) {
        ASSERT_TRUE(pointer(screen, *win, 5, 8, false));
        picture("hover");
        ASSERT_TRUE(pointer(screen, *win, tabs.settings_x + tabs.settings_w / 2, 11, true));
        picture("tab");
        // "Skin Search Dirs", the first item: below the bar (22) and the drop's padding (4).
        ASSERT_TRUE(pointer(screen, *win, drop_x + 60, 22 + 4 + 11, true));
        picture("item");
        // The Add button: the topmost of the modal's primary buttons, right of
        // the list (whose selected row has a like colour).
        std::optional<std::pair<int, int>> add;
        wait_until([&] { return (add = primary_button(true)).has_value(); }, 20.0);
        picture("modal");
        if (!add) continue;
        ASSERT_TRUE(pointer(screen, *win, add->first, add->second, true));
        wait_until([&] { return (tk = screen.find("Skin Search Directory")).has_value(); }, 30.0);
    }
    ASSERT_TRUE(tk) << "the Skin Search Directory window never showed\n" << diagnose();
    // Its owner as Windows sees it (Wine sets WM_TRANSIENT_FOR only from an
    // owner the window had when it was first shown).
    const RunResult owner = run_program({wine, owner_probe, "Skin Search Directory"},
                                        environment_with({{"WINEDEBUG", "-all"}}), 60.0);
    EXPECT_EQ(owner.code, 0) << "no owner (1: no window, 2: no owner)\n" << owner.err;
    EXPECT_EQ(owner.out.rfind("Korvi ", 0), 0u) << "owned by \"" << owner.out << "\"";
    if (const std::string shot = env_or_empty("KORVI_E2E_DIALOG_SHOT"); !shot.empty()) screen.save_png(*tk, shot);
    screen.close(*tk);
    EXPECT_TRUE(wait_until([&] { return !screen.find("Skin Search Directory").has_value(); }, 30.0));
    // The modal's OK, its bottom-most button, closes it.
    const auto ok = primary_button(false);
    ASSERT_TRUE(ok) << "the Skin Search Directories modal is gone before its OK";
    ASSERT_TRUE(pointer(screen, *win, ok->first, ok->second, true));
    EXPECT_TRUE(wait_until([&] { return !primary_button(true).has_value(); }, 30.0)) << "the modal stayed open";

    // MemPak > Read Virtual MemPak: the system's own save chooser, owned by
    // the Korvi window and centred over it, as Tk's own chooser is on X11.
    // The item lies below two items and a separator.
    const int pak_item_y = 22 + 4 + 2 * 22 + 9 + 11;
    std::optional<Window> chooser;
    for (int attempt = 0; attempt < 3 && !chooser; ++attempt) {
        ASSERT_TRUE(pointer(screen, *win, 5, 8, false));
        ASSERT_TRUE(pointer(screen, *win, tabs.mempak_x + tabs.mempak_w / 2, 11, true));
        ASSERT_TRUE(pointer(screen, *win, tabs.mempak_x + 60, pak_item_y, true));
        picture("mempak");
        wait_until([&] { return (chooser = screen.find("Save MemPak Dump")).has_value(); }, 30.0);
    }
    ASSERT_TRUE(chooser) << "the MemPak save chooser never showed\n" << diagnose();
    const RunResult chooser_owner = run_program({wine, owner_probe, "Save MemPak Dump"},
                                                environment_with({{"WINEDEBUG", "-all"}}), 60.0);
    EXPECT_EQ(chooser_owner.code, 0) << "no owner (1: no window, 2: no owner)\n" << chooser_owner.err;
    EXPECT_EQ(chooser_owner.out.rfind("Korvi ", 0), 0u) << "owned by \"" << chooser_owner.out << "\"";
    // Centred over the window, unless the screen's edge pushed it (a few pixels of frame either way).
    XWindowAttributes chooser_attrs;
    const auto main_at = screen.origin(*win);
    const auto chooser_at = screen.origin(*chooser);
    ASSERT_TRUE(main_at && chooser_at && XGetWindowAttributes(screen.display(), *chooser, &chooser_attrs));
    const int main_centre_x = main_at->first + attrs.width / 2;
    const int chooser_centre_x = chooser_at->first + chooser_attrs.width / 2;
    EXPECT_NEAR(chooser_centre_x, main_centre_x, 16) << "chooser at " << chooser_at->first << "," << chooser_at->second;
    if (chooser_attrs.height < attrs.height) {
        EXPECT_NEAR(chooser_at->second + chooser_attrs.height / 2, main_at->second + attrs.height / 2, 40);
    }
    if (const std::string shot = env_or_empty("KORVI_E2E_CHOOSER_SHOT"); !shot.empty()) {
        screen.save_png(DefaultRootWindow(screen.display()), shot);
    }
    screen.close(*chooser);
    EXPECT_TRUE(wait_until([&] { return !screen.find("Save MemPak Dump").has_value(); }, 30.0));

    dev.stop_stream();
    screen.close(*win);
    const auto code = korvi.wait(120.0);
    ASSERT_TRUE(code.has_value()) << diagnose();
    EXPECT_EQ(*code, 0) << diagnose();
}

// A first start (no skins anywhere): the wizard's "Browse for an Existing
// Skins Directory" opens the Skin Search Directory window, whose Browse opens
// the system's folder chooser, owned by that window and centred over it.
TEST_F(KorviOnWine, TheWizardsSkinsFolderChooserIsOwnedByItsWindowAndCentredOverIt) {
    const std::string& wine = wine_;
    const std::string& owner_probe = owner_probe_;
    const fs::path& exe = exe_;
    Screen& screen = *screen_;
    // No skins folder beside the program, and none in its settings.
    write_text_file(bin_ / "settings.json", "{\"disable_update_check\": true, \"show_startup_help\": false}");

    Subprocess korvi({wine, exe.string(), "--debug"},
                     environment_with({{"KORVI_PORT_LIST", ""}, {"WINEDEBUG", "-all"}, {"SDL_VIDEODRIVER", "windows"}}));
    auto diagnose = [&] { return "stdout:\n" + korvi.out() + "\nstderr:\n" + korvi.err(); };
    std::optional<Window> win;
    ASSERT_TRUE(wait_until([&] { return (win = screen.find("Korvi ")).has_value(); }, 120.0)) << diagnose();

    // The wizard's first choice, found by its fill.
    const Rgba browse_fill{55, 85, 145, 255};
    auto browse_button = [&]() -> std::optional<std::pair<int, int>> {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        screen.scan(*win, [&](int px, int py, const Rgba& p) {
            if (!Screen::near(p, browse_fill, 4)) return;
            x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
        });
        if (x1 - x0 < 100 || y1 - y0 < 10) return std::nullopt;
        return std::make_pair((x0 + x1) / 2, (y0 + y1) / 2);
    };
    std::optional<std::pair<int, int>> browse;
    ASSERT_TRUE(wait_until([&] { return (browse = browse_button()).has_value(); }, 120.0))
        << "the first-start wizard never showed\n" << diagnose();
    std::optional<Window> tk;
    for (int attempt = 0; attempt < 3 && !tk; ++attempt) {
        ASSERT_TRUE(pointer(screen, *win, browse->first, browse->second, true));
        wait_until([&] { return (tk = screen.find("Skin Search Directory")).has_value(); }, 30.0);
    }
    ASSERT_TRUE(tk) << "the Skin Search Directory window never showed\n" << diagnose();

    // Its Browse: the left button of the bottom row, inside the window's 12 px padding.
    XWindowAttributes tk_attrs;
    ASSERT_TRUE(XGetWindowAttributes(screen.display(), *tk, &tk_attrs));
    std::optional<Window> chooser;
    for (int attempt = 0; attempt < 3 && !chooser; ++attempt) {
        ASSERT_TRUE(pointer(screen, *tk, 12 + 30, tk_attrs.height - 12 - 10, true));
        wait_until([&] { return (chooser = screen.find("Select skins search directory")).has_value(); }, 30.0);
    }
    ASSERT_TRUE(chooser) << "the skins folder chooser never showed\n" << diagnose();
    const RunResult owner = run_program({wine, owner_probe, "Select skins search directory"},
                                        environment_with({{"WINEDEBUG", "-all"}}), 60.0);
    EXPECT_EQ(owner.code, 0) << "no owner (1: no window, 2: no owner)\n" << owner.err;
    EXPECT_EQ(owner.out.rfind("Skin Search Directory", 0), 0u) << "owned by \"" << owner.out << "\"";

    // Centred over that window, unless the screen's edge pushed it (a few pixels of frame either way).
    XWindowAttributes chooser_attrs;
    const auto tk_at = screen.origin(*tk);
    const auto main_at = screen.origin(*win);
    const auto chooser_at = screen.origin(*chooser);
    XWindowAttributes main_attrs;
    ASSERT_TRUE(tk_at && main_at && chooser_at && XGetWindowAttributes(screen.display(), *chooser, &chooser_attrs) &&
                XGetWindowAttributes(screen.display(), *win, &main_attrs));
    const int cx = chooser_at->first + chooser_attrs.width / 2, cy = chooser_at->second + chooser_attrs.height / 2;
    std::printf("skins folder chooser: %dx%d at %d,%d; its centre %+d,%+d from the Skin Search Directory window's, "
                "%+d,%+d from the Korvi window's\n",
                chooser_attrs.width, chooser_attrs.height, chooser_at->first, chooser_at->second,
                cx - (tk_at->first + tk_attrs.width / 2), cy - (tk_at->second + tk_attrs.height / 2),
                cx - (main_at->first + main_attrs.width / 2), cy - (main_at->second + main_attrs.height / 2));
    const int screen_h = DisplayHeight(screen.display(), DefaultScreen(screen.display()));
    EXPECT_NEAR(cx, tk_at->first + tk_attrs.width / 2, 16) << "chooser at " << chooser_at->first << "," << chooser_at->second;
    if (chooser_at->second > 0 && chooser_at->second + chooser_attrs.height < screen_h) {
        EXPECT_NEAR(cy, tk_at->second + tk_attrs.height / 2, 40);
    }
    if (const std::string shot = env_or_empty("KORVI_E2E_SKINS_CHOOSER_SHOT"); !shot.empty()) {
        screen.save_png(DefaultRootWindow(screen.display()), shot);
    }
    screen.close(*chooser);
    EXPECT_TRUE(wait_until([&] { return !screen.find("Select skins search directory").has_value(); }, 30.0));
    screen.close(*tk);
    EXPECT_TRUE(wait_until([&] { return !screen.find("Skin Search Directory").has_value(); }, 30.0));
    screen.close(*win);
    const auto code = korvi.wait(120.0);
    ASSERT_TRUE(code.has_value()) << diagnose();
    EXPECT_EQ(*code, 0) << diagnose();
}

}  // namespace
}  // namespace korvi::testing
