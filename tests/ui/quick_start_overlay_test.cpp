/*
 * Drives _draw_startup_help_overlay against fake GUI and help hosts and a FakeMenuBar, checking
 * where the help bubble lands, which scene it is drawn in and the colours it paints. At full size
 * the bar is drawn straight onto the GUI layer. In a small window a larger scene is swapped in and
 * scaled down, and the real layer is put back even when the bar throws. help_pulse, help_scene and
 * map_scene_rect are checked as pure tables. idx goes in by reference because the call may clamp
 * it.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdlib>
#include <stdexcept>

#include "render/draw.h"
#include "support/fake_help_menu_bar.h"
#include "support/fake_host.h"
#include "ui/menubar/help_menu_bar.h"
#include "ui/dialogs/quick_start_overlay.h"

namespace korvi::ui {
namespace {

// Every page shares this title and body; only focus, menu tab and items vary.
HelpPage page(HelpFocus focus, std::optional<std::string> tab = std::nullopt, std::vector<std::string> items = {}) {
    return {"Connect your adapter", "Pick the serial port of the adapter in the top right corner. Korvi remembers it.",
            focus, std::move(tab), std::move(items)};
}

// Six pages are built, all unfocused except index 1, so idx 1 draws the given page and idx 0 draws
// an unfocused one.
std::vector<HelpPage> six(HelpPage p) {
    std::vector<HelpPage> pages(6, page(HelpFocus::none));
    pages[1] = std::move(p);
    return pages;
}

struct Overlay : ::testing::Test {
    testing::Fakes<testing::FakeGui, testing::FakeHelp> host{800, 560};
    testing::FakeMenuBar bar{host};
    void SetUp() override { host.menu_bar = &bar; }
    // Writes the GUI surface as a PNG only when KORVI_DIALOG_PNG_DIR is set, for viewing; it
    // asserts nothing.
    void save(const char* name) {
        if (const char* dir = std::getenv("KORVI_DIALOG_PNG_DIR"))
            IMG_SavePNG(host.gui.get(), (std::string(dir) + "/" + name + ".png").c_str());
    }
};

TEST_F(Overlay, FullSizeDrawsStraightOnTheLayer) {
    std::int64_t idx = 1;
    const auto pages = six(page(HelpFocus::port));
    const auto r = _draw_startup_help_overlay(host, host, pages, idx);
    save("quick_start_port");
    ASSERT_TRUE(r);
    EXPECT_TRUE(host.layer_changes.empty());  // no scene swapped in
    ASSERT_EQ(bar.drawn_on.size(), 1u);
    EXPECT_EQ(bar.drawn_on[0].target, host.gui.get());
    // Port widget near the top right: the bubble sits below it, 8 px inside the right edge.
    EXPECT_EQ(r->rect.x, 800 - HELP_BUBBLE_W - 8);
    EXPECT_EQ(r->rect.y, 25 + 13 + 6);
    EXPECT_EQ(r->rect.w, HELP_BUBBLE_W);
    ASSERT_TRUE(r->next);
    EXPECT_EQ(r->prev.y, r->rect.y + r->rect.h - 31);
}

TEST_F(Overlay, SmallWindowUsesAScaledSceneAndPutsTheLayerBack) {
    host.resize(400, 300);
    const GuiLayer real = host.layer;
    std::int64_t idx = 0;
    const auto pages = six(page(HelpFocus::menu));
    const auto r = _draw_startup_help_overlay(host, host, pages, idx);
    save("quick_start_small");
    ASSERT_TRUE(r);
    ASSERT_EQ(bar.drawn_on.size(), 1u);
    // Here the bar draws into a 570-wide scene surface rather than the real target. The scene's
    // scale is the smaller of the two fits, for example 400/570 ≈ 0.70 across.
    EXPECT_EQ(bar.drawn_on[0].gui_w, 570);
    EXPECT_NE(bar.drawn_on[0].target, real.target);
    const double s = bar.drawn_on[0].gui_scale;
    EXPECT_DOUBLE_EQ(s, std::min(400.0 / 570, 300.0 / bar.drawn_on[0].gui_h));
    // Afterwards the real target, the width of 400 and the scale of 1.0 are all back.
    EXPECT_EQ(host.layer.target, real.target);
    EXPECT_EQ(host.layer.gui_w, 400);
    EXPECT_DOUBLE_EQ(host.layer.gui_scale, 1.0);
    // Centred on the scene (page 1 has no focus), shrunk by the scene's scale.
    EXPECT_EQ(r->rect.w, static_cast<int>(std::nearbyint(HELP_BUBBLE_W * s)));
    EXPECT_LE(r->rect.x + r->rect.w, 400);
}

TEST_F(Overlay, FailingMenuBarStillRestoresTheLayer) {
    host.resize(400, 150);
    const GuiLayer real = host.layer;
    bar.fail = true;
    std::int64_t idx = 1;
    const auto pages = six(page(HelpFocus::port));
    // The bar's exception passes through the call, yet the layer is restored, and layer_changes
    // holds exactly the swap in and the swap back.
    EXPECT_THROW(_draw_startup_help_overlay(host, host, pages, idx), std::runtime_error);
    EXPECT_EQ(host.layer.target, real.target);
    EXPECT_EQ(host.layer.gui_w, real.gui_w);
    EXPECT_EQ(host.layer.gui_h, real.gui_h);
    EXPECT_DOUBLE_EQ(host.layer.gui_scale, real.gui_scale);
    ASSERT_EQ(host.layer_changes.size(), 2u);  // the scene in, the real layer back
}

TEST_F(Overlay, PulseTable) {
    struct Row {
        std::int64_t ms;
        int glow, border;
    };
    // The pulse repeats every 1400 ms: 0 and 1400 match, 350 gives the highest alphas and 1050 the
    // lowest, and 1400*9+350 = 12950 repeats 350.
    const Row rows[] = {{0, 46, 205}, {350, 64, 240}, {1050, 28, 170}, {1400, 46, 205}, {1400 * 9 + 350, 64, 240}};
    for (const Row& r : rows) {
        const HelpPulse p = help_pulse(r.ms);
        EXPECT_EQ(p.glow_a, r.glow) << r.ms;
        EXPECT_EQ(p.border_a, r.border) << r.ms;
    }
}

TEST_F(Overlay, SceneScaleTable) {
    struct Row {
        int w, h, bubble_h;
        HelpScene scene;
    };
    // A scene narrower than 570 widens to 570, and its height grows to fit a taller bubble (320
    // gives 336). The scale is the smaller of the width and height ratios.
    const Row rows[] = {
        {800, 560, 200, {800, 560, 1.0}},
        {400, 300, 200, {570, 300, 400.0 / 570}},
        {400, 300, 320, {570, 336, 400.0 / 570}},
        {900, 150, 200, {900, 216, 150.0 / 216}},  // wide but low: the height decides
    };
    for (const Row& r : rows) {
        const HelpScene s = help_scene(r.w, r.h, r.bubble_h);
        EXPECT_EQ(s.w, r.scene.w);
        EXPECT_EQ(s.h, r.scene.h);
        EXPECT_DOUBLE_EQ(s.scale, r.scene.scale);
    }
    // map_scene_rect scales x, y and w, but a height of 1 at half scale stays 1.
    EXPECT_EQ(map_scene_rect(Rect{10, 20, 30, 1}, 1.0), (Rect{10, 20, 30, 1}));
    EXPECT_EQ(map_scene_rect(Rect{10, 25, 30, 1}, 0.5), (Rect{5, 12, 15, 1}));  // 12.5 goes to the even 12
    EXPECT_EQ(map_scene_rect(std::nullopt, 0.5), std::nullopt);
}

TEST_F(Overlay, FocusWithoutItsElementCentresTheBubble) {
    bar.with_port = false;
    std::int64_t idx = 1;
    const auto pages = six(page(HelpFocus::port));
    const auto r = _draw_startup_help_overlay(host, host, pages, idx);
    ASSERT_TRUE(r);
    // With the focused element absent, the bubble is centred in the 800x560 window.
    EXPECT_EQ(r->rect.x, (800 - HELP_BUBBLE_W) / 2);
    EXPECT_EQ(r->rect.y, (560 - r->rect.h) / 2);
}

TEST_F(Overlay, PageTabAndItemsAndClamp) {
    // idx 9 lies past the last page; the call clamps it to 5 and writes it back.
    std::int64_t idx = 9;
    auto pages = six(page(HelpFocus::none));
    pages[5] = page(HelpFocus::menu_items, "Skin", {"Select Skin", "Reload Skins"});
    const auto r = _draw_startup_help_overlay(host, host, pages, idx);
    save("quick_start_items");
    ASSERT_TRUE(r);
    EXPECT_EQ(idx, 5);
    // Page 5's tab "Skin" opens the bar's tab at index 2.
    EXPECT_EQ(bar.open_idx(), 2);
    EXPECT_FALSE(r->next);  // last page: Done, no Next
    // The items' box (120, 26) .. (320, 70) glows: accent colour just outside it.
    const Rgba glow = testing::pixel_at(host.gui.get(), 200, 71);
    // Only red outweighing blue is asserted at that pixel.
    EXPECT_GT(glow.r, glow.b);
    // A tab the bar does not have leaves the open tab alone.
    pages[5].menu_tab = "Nowhere";
    _draw_startup_help_overlay(host, host, pages, idx);
    EXPECT_EQ(bar.open_idx(), 2);
    pages[5].menu_tab.reset();
    _draw_startup_help_overlay(host, host, pages, idx);
    EXPECT_EQ(bar.open_idx(), std::nullopt);
}

// The bubble's opaque parts land unblended: the current page's dot, the
// separator and the three buttons in the colours their state picks.
TEST_F(Overlay, BubbleColoursAtKnownPixels) {
    struct Row {
        const char* name;
        std::int64_t idx;
        bool hover_finish;
        Rgba prev, finish;
    };
    const Row rows[] = {
        {"quick_start_first", 0, false, {38, 40, 54, 255}, {44, 46, 62, 255}},  // Prev disabled, Skip
        {"quick_start_skip_hover", 2, true, {55, 85, 155, 255}, {58, 62, 80, 255}},
        {"quick_start_done", 5, false, {55, 85, 155, 255}, {38, 100, 50, 255}},
        {"quick_start_done_hover", 5, true, {55, 85, 155, 255}, {50, 130, 65, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.resize(800, 560);
        // The pointer is parked far off so nothing is hovered. Hovering Finish needs a second draw
        // with the pointer at the rect the first draw returned.
        host.mouse = {-1000, -1000};
        std::int64_t idx = row.idx;
        const auto pages = six(page(HelpFocus::port));
        auto r = _draw_startup_help_overlay(host, host, pages, idx);
        ASSERT_TRUE(r);
        if (row.hover_finish) {
            host.mouse = {r->finish.x + r->finish.w / 2, r->finish.y + r->finish.h / 2};
            r = _draw_startup_help_overlay(host, host, pages, idx);
            ASSERT_TRUE(r);
        }
        save(row.name);
        SDL_Surface* gui = host.gui.get();
        // Each button is sampled in its centre column, 2 px below its top.
        EXPECT_EQ(testing::pixel_at(gui, r->prev.x + r->prev.w / 2, r->prev.y + 2), row.prev);
        EXPECT_EQ(testing::pixel_at(gui, r->finish.x + r->finish.w / 2, r->finish.y + 2), row.finish);
        EXPECT_EQ(r->next.has_value(), row.idx != 5);
        if (r->next) {
            EXPECT_EQ(testing::pixel_at(gui, r->next->x + r->next->w / 2, r->next->y + 2), (Rgba{55, 85, 155, 255}));
        }
        // Six dots 12 apart, centred; the current one in the accent colour.
        const int dot_x = r->rect.x + HELP_BUBBLE_W / 2 - 30 + static_cast<int>(row.idx) * 12;
        const int dot_y = r->rect.y + r->rect.h - 45;
        EXPECT_EQ(testing::pixel_at(gui, dot_x, dot_y), (Rgba{245, 205, 90, 255}));
        EXPECT_EQ(testing::pixel_at(gui, dot_x + 12 * (row.idx == 5 ? -1 : 1), dot_y), (Rgba{68, 72, 100, 255}));
    }
}

TEST_F(Overlay, NoPagesDrawNothing) {
    std::int64_t idx = 3;
    // An empty page list returns no result, leaves idx unchanged and draws no bar.
    EXPECT_FALSE(_draw_startup_help_overlay(host, host, {}, idx));
    EXPECT_EQ(idx, 3);
    EXPECT_TRUE(bar.drawn_on.empty());
}

}  // namespace
}  // namespace korvi::ui
