#include <gtest/gtest.h>

#include "ui/kit/sizing.h"

namespace korvi::ui {
namespace {

GuiLayer window(int w, int h) {
    return GuiLayer{nullptr, w, h, 1.0, w, h};
}

TEST(ModalSizing, MatrixRowsAndTheirBoundaries) {
    struct Row {
        int win_w, win_h;
        ModalBounds b;
        bool keep;
        int target_w, target_h;
        double scale;
        int design_w, design_h;
    };
    const ModalBounds small{480, 480, 220, 220}, wide{460, 660, 320, 400};
    const Row rows[] = {
        {800, 560, small, true, 480, 220, 1.0, 480, 220},                 // 1
        {480, 220, small, true, 480, 220, 1.0, 480, 220},                 // 1: min = max, earlier row wins
        {479, 220, small, true, 479, 220, 479.0 / 480, 480, 220},         // 5
        {400, 300, small, true, 400, 183, 400.0 / 480, 480, 220},         // 5
        {300, 150, small, true, 300, 138, 0.625, 480, 221},               // 7: 137.5 -> 138
        {800, 100, small, true, 218, 100, 100.0 / 220, 480, 220},         // 4
        {560, 360, wide, true, 560, 360, 1.0, 560, 360},                  // 6
        {460, 320, wide, true, 460, 320, 1.0, 460, 320},                  // 7 at the minimum: scale 1
        {660, 400, wide, true, 660, 400, 1.0, 660, 400},                  // 1
        {400, 360, wide, true, 400, 313, 400.0 / 460, 460, 360},          // 8
        {400, 360, wide, false, 400, 360, 400.0 / 460, 460, 414},         // 8
        {700, 300, wide, true, 619, 300, 0.9375, 660, 320},               // 4
        {700, 300, wide, false, 660, 300, 0.9375, 704, 320},              // 4
        {560, 300, wide, true, 525, 300, 0.9375, 560, 320},               // 9
        {300, 500, wide, true, 300, 261, 300.0 / 460, 460, 400},          // 5
        {1, 1, small, true, 1, 1, 1.0 / 480, 480, 480},                   // 7, target raised to 1
        {661, 399, wide, true, 660, 399, 1.0, 660, 399},                  // 2
        {659, 401, wide, true, 659, 400, 1.0, 659, 400},                  // 3
        {461, 321, wide, true, 461, 321, 1.0, 461, 321},                  // 6 just inside
        {459, 321, wide, true, 459, 320, 459.0 / 460, 460, 321},          // 8 just below
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.win_w << "x" << r.win_h << " keep=" << r.keep);
        const ModalSize s = _modal_panel_size(window(r.win_w, r.win_h), r.b, r.keep);
        EXPECT_EQ(s.target_w, r.target_w);
        EXPECT_EQ(s.target_h, r.target_h);
        EXPECT_DOUBLE_EQ(s.ui_scale, r.scale);
        EXPECT_EQ(_modal_design_size(s), (Size{r.design_w, r.design_h}));
    }
}

TEST(ModalSizing, BoundsMarginsAndGuiScaleAreNormalised) {
    // Bounds below 1 and a maximum below its minimum.
    ModalSize s = _modal_panel_size(window(800, 600), 0, -5, -1, 0);
    EXPECT_EQ(s.target_w, 1);
    EXPECT_EQ(s.target_h, 1);
    EXPECT_DOUBLE_EQ(s.ui_scale, 1.0);
    // Margins larger than the window leave one pixel to work with.
    s = _modal_panel_size(window(800, 600), 480, 480, 220, 220, true, 5000, 5000);
    EXPECT_EQ(s.target_w, 1);
    EXPECT_DOUBLE_EQ(s.ui_scale, 1.0 / 480);
    // Margins narrow the window.
    s = _modal_panel_size(window(800, 600), 460, 660, 320, 400, true, 200, 250);
    EXPECT_EQ(s.target_w, 600);
    EXPECT_EQ(s.target_h, 350);
    // A GUI scale of 0 counts as tiny; the target never exceeds the GUI layer.
    GuiLayer odd = window(800, 600);
    odd.gui_scale = 0.0;
    odd.gui_w = 300;
    odd.gui_h = 200;
    s = _modal_panel_size(odd, 460, 660, 320, 400);
    EXPECT_EQ(s.target_w, 300);
    EXPECT_EQ(s.target_h, 200);
}

TEST(ModalSizing, DesignSizeRoundsHalvesToEvenAndIsCapped) {
    EXPECT_EQ(_modal_design_size(5, 5, 0.4), (Size{12, 12}));  // 12.5 -> 12
    EXPECT_EQ(_modal_design_size(300, 200, 1.0), (Size{300, 200}));
    EXPECT_EQ(_modal_design_size(0, -3, 1.0), (Size{1, 1}));
    EXPECT_EQ(_modal_design_size(10, 10, 0.0), (Size{10000000, 10000000}));  // 1e-6 floor

    // A very flat window without preserve_aspect_ratio: the design width is held
    // at four times the dialog's maximum instead of 660 x 320 pixels per pixel.
    const ModalSize flat = _modal_panel_size(window(1920, 1), 460, 660, 320, 400, false);
    EXPECT_DOUBLE_EQ(flat.ui_scale, 1.0 / 320);
    const Size d = _modal_design_size(flat);
    EXPECT_EQ(d.w, 4 * 660);
    EXPECT_EQ(d.h, 320);
    const ModalSize tall = _modal_panel_size(window(1, 1080), 460, 660, 320, 400, false);
    EXPECT_EQ(_modal_design_size(tall), (Size{460, 4 * 400}));
}

}  // namespace
}  // namespace korvi::ui
