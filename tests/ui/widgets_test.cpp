/*
 * Checks UI kit widget drawing by reading back pixels from a 200x100 ARGB panel, using the fonts
 * of a 300x200 fake host. It covers colours per state for buttons, links, check boxes, toggles,
 * tabs, chips, image buttons and the terminal command widget. It also covers the faded alpha of
 * chips and image buttons, hit-testing through a custom function, and drawing empty texts. Tests
 * that check alpha recreate the panel per row so the surface starts transparent.
 */
#include <gtest/gtest.h>

#include "render/draw.h"
#include "render/surface.h"
#include "support/fake_host.h"
#include "ui/kit/panel.h"
#include "ui/kit/terminal_command.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace korvi::ui {
namespace {

Rgba px(const render::SurfacePtr& s, int x, int y) {
    return testing::pixel_at(s.get(), x, y);
}

// The colours under test are drawn fully opaque, so the expected RGB is widened with alpha 255
// before comparing.
Rgba opaque(Rgb c) {
    return {c.r, c.g, c.b, 255};
}

struct Widgets : ::testing::Test {
    testing::Fakes<testing::FakeGui> host{300, 200};
    render::SurfacePtr panel = render::make_argb_surface(200, 100);
};

// Whether any pixel of the rectangle has exactly this colour.
bool any_pixel(const render::SurfacePtr& s, Rect r, Rgb c) {
    // Scans every pixel of r, which must lie inside the surface.
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            if (px(s, x, y) == opaque(c)) return true;
    return false;
}

TEST_F(Widgets, ButtonColoursByState) {
    struct Row {
        bool enabled, hovered;
        Rgb fill;
        Rgb label;
    };
    // Pixel (12,30) sits near the button's left edge, below where its label is drawn, so it reads
    // the fill. A disabled button keeps its disabled colours while hovered and offers no action.
    const Row rows[] = {
        {true, false, {10, 60, 110}, {255, 255, 255}},
        {true, true, {20, 80, 140}, {255, 255, 255}},
        {false, true, {65, 65, 65}, {145, 145, 160}},  // disabled also while hovered
    };
    for (const Row& r : rows) {
        ButtonWidget b({10, 10, 120, 40}, "MMMM", ButtonStyle{{10, 60, 110}, {20, 80, 140}}, r.enabled,
                       WidgetAction(CommonAction::close_modal));
        b.draw(panel.get(), host, r.hovered);
        EXPECT_EQ(px(panel, 12, 30), opaque(r.fill));
        EXPECT_TRUE(any_pixel(panel, {10, 10, 120, 40}, r.label));
        EXPECT_EQ(b.get_action().has_value(), r.enabled);
    }
}

TEST_F(Widgets, LinkUnderlineKeepsTheNormalColour) {
    LinkWidget l({5, 5, 100, 16}, "Product page");
    const int h = font_height(host.fonts()._mb_font);
    for (bool hovered : {false, true}) {
        l.draw(panel.get(), host, hovered);
        // The pixel one font height below the top is the underline. It keeps the normal link
        // colour whether or not the link is hovered. The hovered text colour appears among the
        // text rows.
        EXPECT_EQ(px(panel, 5, 5 + h), opaque({120, 180, 255}));
    }
    EXPECT_TRUE(any_pixel(panel, {5, 5, 100, h}, {160, 210, 255}));
    EXPECT_TRUE(l.wants_hand_cursor);
}

TEST_F(Widgets, CheckBoxTickAndOutline) {
    const Rgb fill{60, 65, 80}, outline{95, 100, 120}, outline_hover{130, 140, 165}, tick{80, 200, 120};
    CheckBoxWidget off({10, 10, 150, 20}, "Don't ask again", false);
    off.draw(panel.get(), host, false);
    // box at y = 10 + (20 - 14) // 2 = 13
    EXPECT_EQ(px(panel, 10, 20), opaque(outline));
    EXPECT_EQ(px(panel, 15, 22), opaque(fill));
    EXPECT_EQ(px(panel, 15, 24), opaque(fill)) << "no tick while unchecked";
    CheckBoxWidget on({10, 10, 150, 20}, "Don't ask again", true);
    on.draw(panel.get(), host, true);
    EXPECT_EQ(px(panel, 10, 20), opaque(outline_hover));
    EXPECT_EQ(px(panel, 15, 24), opaque(tick));  // (5, 11) from the box's corner (10, 13)
    // A box 13 high sits one pixel above its rect.
    CheckBoxWidget low({100, 50, 20, 13}, "", false);
    low.draw(panel.get(), host, false);
    // The box is 14 high in a rect 13 high: 50 + (13 - 14) // 2 = 49, so the outline is on row 49
    // and the fill starts at row 50.
    EXPECT_EQ(px(panel, 105, 49), opaque(outline));
    EXPECT_EQ(px(panel, 105, 50), opaque(fill));
}

TEST_F(Widgets, ToggleColours) {
    struct Row {
        bool on, enabled, hovered;
        Rgb fill;
    };
    // Every disabled row fills with 55 grey, whether on, off or hovered. Hover lightens only
    // enabled toggles.
    const Row rows[] = {{true, true, false, {60, 150, 60}},  {false, true, false, {90, 90, 90}},
                        {true, true, true, {90, 180, 90}},   {false, true, true, {120, 120, 120}},
                        {true, false, true, {55, 55, 55}},   {false, false, false, {55, 55, 55}}};
    for (const Row& r : rows) {
        ToggleButtonWidget t({10, 10, 60, 24}, r.on, r.enabled, WidgetAction(CommonAction::copy_command));
        t.draw(panel.get(), host, r.hovered);
        EXPECT_EQ(px(panel, 12, 30), opaque(r.fill));
        if (!r.enabled) {
            EXPECT_TRUE(any_pixel(panel, {10, 10, 60, 24}, {120, 120, 140}));
        }
        EXPECT_FALSE(t.wants_hand_cursor);
    }
}

// An active tab keeps its active fill while hovered. (50,10) is on its top edge, which is drawn in
// the outline colour.
TEST_F(Widgets, TabsIgnoreHoverWhenActive) {
    TabWidget active({10, 10, 80, 24}, "N64", true);
    active.draw(panel.get(), host, true);
    EXPECT_EQ(px(panel, 12, 30), opaque(widget_colors::tab_active));
    EXPECT_EQ(px(panel, 50, 10), opaque(widget_colors::tab_outline));
    TabWidget idle({10, 10, 80, 24}, "N64", false);
    idle.draw(panel.get(), host, true);
    EXPECT_EQ(px(panel, 12, 30), opaque(widget_colors::tab_inactive_hover));
}

TEST_F(Widgets, ChipFadesOnlyWhenDimEnabledAndUnselected) {
    struct Row {
        bool selected, enabled, dim, hovered;
        int alpha;
    };
    // Alpha drops to 95 only for a dimmed, enabled, unselected chip, and hover raises that to 150.
    // Every other combination stays at 255. The pixel read must match chip_alpha to within 1.
    const Row rows[] = {{false, true, true, false, 95}, {false, true, true, true, 150}, {true, true, true, false, 255},
                        {false, false, true, false, 255}, {false, true, false, false, 255}};
    for (const Row& r : rows) {
        panel = render::make_argb_surface(200, 100);  // transparent, so the layer's alpha shows
        ChipWidget c({20, 20, 60, 22}, "Z", r.selected, r.enabled, WidgetAction(CommonAction::copy_command), r.dim);
        EXPECT_EQ(chip_alpha(c, r.hovered), r.alpha);
        c.draw(panel.get(), host, r.hovered);
        EXPECT_NEAR(px(panel, 50, 22).a, r.alpha, 1);
        if (!r.enabled) {
            EXPECT_EQ(px(panel, 50, 22), opaque({44, 44, 50}));
        }
    }
}

TEST_F(Widgets, ImageButtonOpacityLeavesTheArtAlone) {
    auto art = testing::make_argb_surface(16, 16, {200, 0, 0, 255});
    // Each row is {third constructor argument, hovered, expected alpha}, giving 255, 175, 30 and
    // 110. After each draw the art's own alpha mod still reads 255, so the fade is applied without
    // altering the shared art surface.
    const int rows[][3] = {{1, 0, 255}, {1, 1, 175}, {0, 0, 30}, {0, 1, 110}};
    for (const auto& r : rows) {
        panel = render::make_argb_surface(200, 100);
        ImageButtonWidget b({4, 4, 16, 16}, art, r[0] != 0, "n64", "a");
        b.draw(panel.get(), host, r[1] != 0);
        EXPECT_NEAR(px(panel, 10, 10).a, r[2], 1);
        Uint8 mod = 0;
        SDL_GetSurfaceAlphaMod(art.get(), &mod);
        EXPECT_EQ(mod, 255);
    }
    // A hit-test function decides alone: the rectangle's corner is off a round button.
    ImageButtonWidget round({0, 0, 20, 20}, art, false, "n64", "a",
                            [](const Rect& r, const std::string&, const std::string&, int x, int y) {
                                const int dx = x - (r.x + r.w / 2), dy = y - (r.y + r.h / 2);
                                return dx * dx + dy * dy <= 100;
                            });
    EXPECT_FALSE(round.contains(0, 0));
    EXPECT_TRUE(round.contains(10, 10));
    // The panel's hover flags follow the widget's hit test, so the round button reports no hover
    // at the corner.
    ModalPanel p({0, 0, 100, 100}, {});
    p.add(std::make_unique<ImageButtonWidget>(round));
    EXPECT_EQ(p.hover_flags(0, 0), std::vector<bool>{false});
}

TEST_F(Widgets, TerminalCommandLabelByStatus) {
    struct Row {
        const char* status;
        bool hovered;
        Rgb label;
        Rgb outline;
    };
    // An empty status uses grey, "copied" green and "failed" orange. An unknown status falls back
    // to the grey of the empty one. Hover changes the label and outline colours. Row 0 is the
    // outline and row 1 the dark background. The label is sought in the right 100 pixels and the
    // command's green text further left.
    const Row rows[] = {{"", false, {118, 124, 132}, {56, 62, 56}},
                        {"", true, {200, 205, 212}, {92, 104, 92}},
                        {"copied", true, {150, 225, 150}, {92, 104, 92}},
                        {"failed", false, {226, 150, 92}, {56, 62, 56}},
                        {"weird", false, {118, 124, 132}, {56, 62, 56}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        panel = render::make_argb_surface(400, 100);
        TerminalCommandWidget t({0, 0, 400, 30}, "sudo usermod -aG dialout $USER", r.status,
                                WidgetAction(CommonAction::copy_command, "x"));
        t.draw(panel.get(), host, r.hovered);
        EXPECT_EQ(px(panel, 200, 0), opaque(r.outline));
        EXPECT_EQ(px(panel, 200, 1), (Rgba{14, 15, 18, 255}));
        EXPECT_TRUE(any_pixel(panel, {300, 0, 100, 30}, r.label));
        EXPECT_TRUE(any_pixel(panel, {20, 0, 200, 30}, {152, 226, 152}));
    }
}

TEST_F(Widgets, EmptyTextsDrawNothingAndDoNotCrash) {
    ButtonWidget({0, 0, 40, 20}, "", ButtonStyle{{1, 2, 3}, {4, 5, 6}}).draw(panel.get(), host, false);
    LinkWidget({0, 30, 40, 20}, "").draw(panel.get(), host, true);
    ChipWidget({0, 60, 40, 20}, "", false, true, std::nullopt, true).draw(panel.get(), host, false);
    TabWidget({50, 0, 40, 20}, "", false).draw(panel.get(), host, false);
    TerminalCommandWidget({50, 30, 100, 30}, "").draw(panel.get(), host, false);
    // Only the button leaves a checked mark: (20,10) lies in its rect and reads its fill, 1,2,3.
    EXPECT_EQ(px(panel, 20, 10), (Rgba{1, 2, 3, 255}));
}

}  // namespace
}  // namespace korvi::ui
