// The displays besides the skin as the render thread draws them: OLED mirror,
// terminal, overlays, rate box, toast and progress, through its steppable passes.
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>

#include "keys/keybinds.h"
#include "render/oled_mirror.h"
#include "render/progress.h"
#include "render/terminal.h"
#include "render/text.h"
#include "render_fixture.h"
#include "support/pixels.h"
#include "support/recording_injector.h"
#include "support/wrapped_lines.h"

namespace korvi::testing {
namespace {

using Displays = RenderCore;

Picture lit_page_buffer(std::size_t bytes) { return std::make_shared<const std::vector<std::uint8_t>>(bytes, 0xFF); }

Rgb rgb_at(SDL_Surface* s, int x, int y) {
    const Rgba p = pixel_at(s, x, y);
    return {p.r, p.g, p.b};
}

TEST_F(Displays, OledMirrorIsBuiltOncePerPictureAndDrawnInItsFrame) {
    start({});
    const Picture first = lit_page_buffer(1024);
    {
        std::lock_guard lk(shared.lock);
        shared.menu_pixels = first;
    }
    rt->pass();
    ASSERT_NE(displays().oled().surface(), nullptr);
    EXPECT_EQ(std::pair(displays().oled().surface()->w, displays().oled().surface()->h), std::pair(128, 64));
    const SDL_Rect r = displays().oled().render_rect();
    EXPECT_EQ(std::tuple(r.x, r.y, r.w, r.h), std::tuple(4, 82, 792, 396));
    EXPECT_EQ(rgb_at(screen().display(), 100, r.y + 3), render::_SSD_YELLOW);
    EXPECT_EQ(rgb_at(screen().display(), 100, r.y + r.h - 3), render::_SSD_BLUE);
    EXPECT_EQ(rgb_at(screen().display(), 1, 1), (Rgb{0, 0, 0}));

    SDL_Surface* built = displays().oled().surface();
    rt->pass();  // the same buffer: the same picture
    EXPECT_EQ(displays().oled().surface(), built);
    {
        std::lock_guard lk(shared.lock);
        shared.menu_pixels = lit_page_buffer(1000);  // not a whole frame: the last good picture stays
    }
    rt->pass();
    EXPECT_EQ(displays().oled().surface(), built);
    {
        std::lock_guard lk(shared.lock);
        shared.screen_w = 64;
        shared.screen_h = 32;
        shared.menu_pixels = lit_page_buffer(256);
    }
    rt->pass();
    ASSERT_NE(displays().oled().surface(), nullptr);
    EXPECT_EQ(std::pair(displays().oled().surface()->w, displays().oled().surface()->h), std::pair(64, 32));
    {
        std::lock_guard lk(shared.lock);
        shared.menu_pixels.reset();
    }
    rt->pass();
    EXPECT_EQ(displays().oled().surface(), nullptr);
}

TEST_F(Displays, TerminalShowsTheDeviceTextWhileLive) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.legacy_ascii_live = true;
        shared.legacy_ascii_pending = std::string("\x1b[41m      \x1b[0m");  // six red cells
    }
    rt->pass();
    EXPECT_EQ(rgb_at(screen().display(), 10, 6), render::_get_color("red", false));
    EXPECT_EQ(rgb_at(screen().display(), 700, 300), (Rgb{0, 0, 0}));  // the rest of the window is black

    settings->set("show_adapter_menu", false);  // no terminal then: the plain fill
    rt->pass();
    EXPECT_EQ(rgb_at(screen().display(), 10, 6), (Rgb{20, 20, 20}));
}

TEST_F(Displays, ToastShowsUntilItsDeadline) {
    start({});
    clock.set_ns(10'000'000'000);
    static_cast<ui::Host&>(*rt).show_toast("Menu combo updated.", {80, 200, 120}, 2.0);
    rt->pass();
    // The dark box sits centred near the bottom edge.
    EXPECT_LT(rgb_at(screen().display(), 400, 560 - 14).r, 20);
    clock.set_ns(12'000'000'000);
    rt->pass();
    EXPECT_EQ(rgb_at(screen().display(), 400, 560 - 14), (Rgb{20, 20, 20}));
}

// The message after a failed flash says how to recover: at the smallest window
// a skin gives and at 640 x 520 the toast holds every word of it, and its box,
// found as what the toast changed on the layer, lies whole inside the layer and
// is large enough for its lines as SDL_ttf measures them.
TEST_F(Displays, AFailedFlashMessageIsShownWhole) {
    start({});
    const std::string text =
        "Firmware update failed (page 112). The device may be waiting in its bootloader: flash again from file "
        "/home/user/Downloads/korvi_fw_2.1.1.bin";
    TTF_Font* font = static_cast<ui::GuiContext&>(*rt).fonts()._toast_font;
    for (const auto& [w, h] : {std::pair(176, 176), std::pair(640, 520)}) {
        SCOPED_TRACE(w);
        user_resize(w, h);
        clock.set_ns(clock.now_ns() + 10'000'000'000);  // any earlier toast is gone
        rt->pass();
        const ui::GuiLayer bare = rt->gui_layer();
        render::SurfacePtr before(SDL_ConvertSurface(bare.target, bare.target->format, 0));
        ASSERT_TRUE(before);
        displays().show_status(StatusMessage{text, {220, 80, 80}, clock.now_ns() + 4'000'000'000});
        rt->pass();
        const ui::GuiLayer gui = rt->gui_layer();
        ASSERT_EQ(gui.target->w, before->w);
        const std::vector<std::string> lines = render::toast_lines(font, text, gui.gui_w, gui.gui_h);
        ASSERT_GT(lines.size(), 1u);
        EXPECT_TRUE(reads_back(lines, text));

        SDL_Rect box{gui.target->w, gui.target->h, 0, 0};
        int right = -1, bottom = -1;
        for_each_difference(before.get(), gui.target, [&](int x, int y) {
            box.x = std::min(box.x, x);
            box.y = std::min(box.y, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        });
        ASSERT_GE(right, 0) << "nothing drawn";
        box.w = right - box.x + 1;
        box.h = bottom - box.y + 1;
        // Whole: not cut by an edge of the layer.
        EXPECT_GT(box.x, 0);
        EXPECT_GT(box.y, 0);
        EXPECT_LT(right, gui.gui_w - 1);
        EXPECT_LT(bottom, gui.gui_h - 1);
        // Room for every line and the margins around them.
        int widest = 0;
        for (const std::string& line : lines) {
            int lw = 0, lh = 0;
            ASSERT_EQ(TTF_SizeUTF8(font, line.c_str(), &lw, &lh), 0);
            widest = std::max(widest, lw);
        }
        EXPECT_GE(box.w, widest + 16);
        EXPECT_GE(box.h, TTF_FontHeight(font) + static_cast<int>(lines.size() - 1) * TTF_FontLineSkip(font) + 16);
        // Its corners are dimmed alike: one box, not pieces.
        const Rgba corner = pixel_at(gui.target, box.x, box.y);
        EXPECT_EQ(pixel_at(gui.target, right, box.y), corner);
        EXPECT_EQ(pixel_at(gui.target, box.x, bottom), corner);
        EXPECT_EQ(pixel_at(gui.target, right, bottom), corner);
        if (const char* dir = std::getenv("KORVI_PNG_DIR"))
            IMG_SavePNG(screen().display(), (std::string(dir) + "/window_toast_flash_failed_" + std::to_string(w) +
                                             "x" + std::to_string(h) + ".png")
                                                .c_str());
    }
}

TEST_F(Displays, ProgressOverlayDrawsTheBarAlone) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.progress = ProgressInfo{"Reading", 1, 2, false};
    }
    rt->pass();
    const render::ProgressBar bar = render::progress_bar(800, 560, 0.5);
    EXPECT_EQ(rgb_at(screen().display(), bar.track.x + 5, bar.track.y + 12), render::PROGRESS_FILL);
    EXPECT_EQ(rgb_at(screen().display(), bar.track.x + bar.track.w - 5, bar.track.y + 12), render::PROGRESS_TRACK);
}

TEST_F(Displays, OverlaysDrawOnTheGuiLayer) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    user_drag(800, 560);
    RenderThreadTestApi(*rt).draw_frame();
    const Rgb before = rgb_at(screen().display(), 12, 560 - 20);
    const ui::GuiLayer gui = rt->gui_layer();
    displays()._draw_skin_info_overlay(gui, presenter().skin().get(), presenter().bg());  // bottom left
    EXPECT_NE(rgb_at(screen().display(), 12, 560 - 20), before);

    // The key-bindings box needs an armed engine with bindings of the type.
    const Rgb right_before = rgb_at(screen().display(), 800 - 14, 560 - 20);
    // No engine: nothing.
    displays()._draw_keybinds_info_overlay(gui, presenter().last_ctrl_type(), presenter().skin().get());
    EXPECT_EQ(rgb_at(screen().display(), 800 - 14, 560 - 20), right_before);
    RecordingInjector injector;
    KeybindEngine engine(injector);
    engine.set_bindings(nlohmann::ordered_json::array(
        {{{"ctrl_type", "gamecube"}, {"buttons", {"a"}}, {"key", "space"}, {"name", "Jump"}}}));
    window::EngineKeybinds with_engine(engine);
    window::Displays engine_displays(shared, *settings, clock, with_engine, rt->fonts(),
                                     RenderThreadTestApi(*rt).font_path());
    // Disarmed: nothing.
    engine_displays._draw_keybinds_info_overlay(gui, presenter().last_ctrl_type(), presenter().skin().get());
    EXPECT_EQ(rgb_at(screen().display(), 800 - 14, 560 - 20), right_before);
    engine.set_enabled(true);
    engine_displays._draw_keybinds_info_overlay(gui, presenter().last_ctrl_type(), presenter().skin().get());
    EXPECT_NE(rgb_at(screen().display(), 800 - 14, 560 - 20), right_before);
    engine.set_enabled(false);

    const Rgb top_right = rgb_at(screen().display(), 800 - 20, 14);
    displays()._draw_rate_counters(gui);
    EXPECT_NE(rgb_at(screen().display(), 800 - 20, 14), top_right);
}

}  // namespace
}  // namespace korvi::testing
