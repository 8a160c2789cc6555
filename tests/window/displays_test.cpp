// The displays besides the skin as the render thread draws them: OLED mirror,
// terminal, overlays, rate box, toast and progress, through its steppable passes.
#include <SDL_image.h>

#include <cstdlib>

#include "keys/keybinds.h"
#include "render/oled_mirror.h"
#include "render/progress.h"
#include "render/terminal.h"
#include "render/text.h"
#include "render_fixture.h"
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
// a skin gives and at 640 x 520 the toast holds every word of it, on lines
// that together make the box, and the box stays on the layer.
TEST_F(Displays, AFailedFlashMessageIsShownWhole) {
    start({});
    const std::string text =
        "Firmware update failed (page 112). The device may be waiting in its bootloader: flash again from file "
        "/home/user/Downloads/korvi_fw_2.1.1.bin";
    TTF_Font* font = static_cast<ui::GuiContext&>(*rt).fonts()._toast_font;
    for (const auto& [w, h] : {std::pair(176, 176), std::pair(640, 520)}) {
        user_resize(w, h);
        clock.set_ns(clock.now_ns() + 1'000'000'000);
        displays().show_status(StatusMessage{text, {220, 80, 80}, clock.now_ns() + 4'000'000'000});
        rt->pass();
        const ui::GuiLayer gui = rt->gui_layer();
        const std::vector<std::string> lines = render::toast_lines(font, text, gui.gui_w, gui.gui_h);
        ASSERT_GT(lines.size(), 1u) << w;
        EXPECT_TRUE(reads_back(lines, text)) << w;
        int text_w = 0;
        for (const std::string& line : lines) text_w = std::max(text_w, render::text_width(font, line));
        const int text_h =
            render::font_height(font) + static_cast<int>(lines.size() - 1) * render::font_line_skip(font);
        const SDL_Rect box = render::toast_box(gui.gui_w, gui.gui_h, text_w, text_h);
        EXPECT_GE(box.x, 0) << w;
        EXPECT_GE(box.y, 0) << w;
        // The box's top margin is dimmed, the row above it is not.
        EXPECT_NE(pixel_at(gui.target, box.x + 2, box.y + 2), pixel_at(gui.target, box.x + 2, box.y - 2)) << w;
        EXPECT_EQ(pixel_at(gui.target, box.x + 2, box.y + 2), pixel_at(gui.target, box.x + 2, box.y + box.h - 2)) << w;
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
    user_resize(800, 560);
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
