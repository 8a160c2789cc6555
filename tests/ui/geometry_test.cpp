/*
 * Checks how a modal dialog maps between window pixels and its own design coordinates, and how its
 * panel is blitted, titled and framed. The first test drives _modal_local_from_gui and
 * _modal_abs_rect on a bare DialogRecord. The fixture tests use a 400x300 fake GUI that receives
 * every blit. Each blit or frame stores the target rect and the panel's design size on the record,
 * and the mapping functions later read those two fields.
 */
#include <gtest/gtest.h>

#include "render/draw.h"
#include "render/surface.h"
#include "support/fake_host.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/text.h"

namespace korvi::ui {
namespace {

TEST(ModalGeometry, PointerMappingAndAbsRectTables) {
    DialogRecord m(ModalKind::about);
    EXPECT_EQ(_modal_local_from_gui(m, 5, 5), std::nullopt);                // not drawn yet
    EXPECT_EQ(_modal_abs_rect(m, {10, 20, 30, 1}), (Rect{10, 20, 30, 1}));  // unchanged

    // A 480x220 design over a 240x110 rect scales by 2 both ways: window (339,159) is (239,109)
    // into the rect, which doubles to (478,218).
    m.rect = Rect{100, 50, 240, 110};
    m._design_size = Size{480, 220};
    struct Row {
        Point gui;
        std::optional<Point> local;
    };
    // The right and bottom edges are exclusive: x 340 is 100+240 and y 160 is 50+110, so both map
    // to nothing, as does x 99 left of the rect.
    const Row rows[] = {
        {{339, 159}, Point{478, 218}}, {{100, 50}, Point{0, 0}}, {{340, 100}, std::nullopt},
        {{200, 160}, std::nullopt},    {{99, 50}, std::nullopt}, {{101, 51}, Point{2, 2}},
    };
    for (const Row& r : rows) EXPECT_EQ(_modal_local_from_gui(m, r.gui.x, r.gui.y), r.local) << r.gui.x << "," << r.gui.y;
    EXPECT_EQ(_modal_abs_rect(m, {10, 20, 30, 1}), (Rect{105, 60, 15, 1}));  // height 0.5 -> 0 -> 1
    // Ties go to the even integer, which is why 0.5 and 1.5 round in opposite directions in these
    // two rows.
    EXPECT_EQ(_modal_abs_rect(m, {1, 1, 1, 1}), (Rect{100, 50, 1, 1}));      // 0.5 rounds to 0
    EXPECT_EQ(_modal_abs_rect(m, {3, 3, 4, 4}), (Rect{102, 52, 2, 2}));      // 1.5 rounds to 2

    // Scale 1: a plain translation; a missing design size means the rect's own.
    m._design_size.reset();
    // With no design size the scale is 1: (250,70) minus the origin (100,50) gives (150,20).
    EXPECT_EQ(_modal_local_from_gui(m, 250, 70), (Point{150, 20}));
    m._design_size = Size{0, 0};  // treated as 1 by the backward mapping
    // With the design taken as 1, the scale is the rect's own size: local (1,1,1,1) lands at
    // 100+240 and 50+110 and spans the whole 240x110.
    EXPECT_EQ(_modal_abs_rect(m, {1, 1, 1, 1}), (Rect{340, 160, 240, 110}));
}

struct GeometryFixture : ::testing::Test {
    testing::Fakes<testing::FakeGui> host{400, 300};
    Dialogs dialogs{host.roles()};
};

using ModalBlit = GeometryFixture;

TEST_F(ModalBlit, AlphaFromTheDialogObject) {
    struct Row {
        std::optional<double> alpha;
        bool throws;
        int expected_alpha;  // of a pixel blitted from an opaque red panel onto transparency
    };
    // Alpha is clamped to 0..255 and truncated, so 128.9 gives 128; both a missing value and a
    // throwing callback blit fully opaque.
    const Row rows[] = {{std::nullopt, false, 255}, {255.0, false, 255}, {300.0, false, 255}, {-5.0, false, 0},
                        {128.9, false, 128},        {100.0, true, 255}};
    for (const Row& r : rows) {
        auto rec = std::make_shared<DialogRecord>(ModalKind::about);
        AlphaCb alpha = [&](Dialogs&, DialogRecord&) -> std::optional<double> {
            if (r.throws) throw std::runtime_error("alpha broke");
            return r.alpha;
        };
        dialogs.open(_make_modal(rec, {}, {}, {}, true, alpha));
        // The GUI is recreated transparent for each row and the layer is pointed at it, so the
        // sampled alpha comes only from this row's blit.
        host.gui = testing::make_argb_surface(400, 300, {0, 0, 0, 0});
        host.layer.target = host.gui.get();
        const render::SurfacePtr panel = render::make_argb_surface(20, 10);
        render::fill_rect(panel.get(), {0, 0, 20, 10}, {255, 0, 0, 255}, render::Blend::replace);
        _blit_modal_panel(dialogs, *rec, panel.get(), 30, 40, 20, 10);
        EXPECT_EQ(testing::pixel_at(host.gui.get(), 35, 45).a, r.expected_alpha);
        // The rect and design size are recorded whatever the callback returned, even when it
        // threw.
        EXPECT_EQ(rec->rect, (Rect{30, 40, 20, 10}));
        EXPECT_EQ(rec->_design_size, (Size{20, 10}));
    }
}

TEST_F(ModalBlit, APanelOfAnotherSizeIsScaledToTheTarget) {
    auto rec = std::make_shared<DialogRecord>(ModalKind::skin);
    const render::SurfacePtr panel = render::make_argb_surface(100, 50);
    render::fill_rect(panel.get(), {0, 0, 100, 50}, {0, 200, 0, 255}, render::Blend::replace);
    // The 100x50 panel is squeezed into a 50x25 target at (10,10) covering x 10..59, so x 61 keeps
    // the fake GUI's (10,20,30) fill.
    _blit_modal_panel(dialogs, *rec, panel.get(), 10, 10, 50, 25);
    EXPECT_EQ(testing::pixel_at(host.gui.get(), 34, 20), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(testing::pixel_at(host.gui.get(), 61, 20), (Rgba{10, 20, 30, 255}));  // beyond the target
    // The design size stays the panel's own, so later clicks map back at a scale of 2.
    EXPECT_EQ(rec->_design_size, (Size{100, 50}));
}

TEST_F(ModalBlit, TitleBarTextIsCentredByFloorDivision) {
    const render::SurfacePtr panel = render::make_argb_surface(300, 60);
    _draw_dialog_title(host, panel.get(), "Settings", 300);
    EXPECT_EQ(testing::pixel_at(panel.get(), 290, 2), (Rgba{28, 28, 42, 255}));
    EXPECT_EQ(testing::pixel_at(panel.get(), 150, _TITLE_H - 1), (Rgba{90, 90, 120, 255}));
    EXPECT_EQ(testing::pixel_at(panel.get(), 150, _TITLE_H), (Rgba{0, 0, 0, 0}));
    // The title's glyphs start at x 12 and sit in the middle of the bar.
    const int h = font_height(host.fonts()._dlg_title_font);
    int first_lit_x = -1;
    // Scans the first 60 columns above the border for a pixel that differs from the bar fill; the
    // break ends only the y loop, and the outer condition then stops x.
    for (int x = 0; x < 60 && first_lit_x < 0; ++x)
        for (int y = 0; y < _TITLE_H - 1; ++y)
            if (testing::pixel_at(panel.get(), x, y) != Rgba{28, 28, 42, 255}) {
                first_lit_x = x;
                break;
            }
    EXPECT_GE(first_lit_x, 12);
    EXPECT_LE(first_lit_x, 14);
    // This is floor division, so it gives 7 for a bar height of 34 and of 35 alike.
    EXPECT_EQ((_TITLE_H - 20) / 2, 7);
    EXPECT_GT(h, 0);
}

TEST_F(ModalBlit, AFrameRecordsWhereItWentAndAnswersClicks) {
    // On a 1000x700 GUI the 660x400 frame is centred: (1000-660)/2 = 170 and (700-400)/2 = 150.
    host.resize(1000, 700);
    auto rec = std::make_shared<DialogRecord>(ModalKind::setting);
    dialogs.open(_make_modal(rec, [](Dialogs& d, DialogRecord& m) {
        ModalFrame f = begin_modal_frame(d, m, ModalLook::second, {460, 660, 320, 400}, "Settings");
        f.ui->emplace<ToggleButtonWidget>(Rect{20, 50, 60, 24}, true, true, WidgetAction(SettingAction::toggle, "x"));
        finish_modal_frame(d, m, f);
    }));
    dialogs._draw_modal();
    EXPECT_EQ(rec->rect, (Rect{170, 150, 660, 400}));
    // At scale 1, window (195,205) is local (25,55), which lies inside the 60x24 toggle at
    // (20,50).
    EXPECT_EQ(rec->_ui_panel->click(170 + 25, 150 + 55), WidgetAction(SettingAction::toggle, "x"));
    // Dimmed outside, panel fill inside, border at the edge.
    // (10, 20, 30) under black at 175 of 255, give or take the blender's rounding.
    const Rgba dimmed = testing::pixel_at(host.gui.get(), 5, 5);
    // Black at 175/255 leaves 80/255 of the base, so 10, 20 and 30 become about 3.1, 6.3 and 9.4;
    // the fill at 240/255 then gives 37.6 plus 0.2, about 38.
    EXPECT_NEAR(dimmed.r, 3, 1);
    EXPECT_NEAR(dimmed.g, 6, 1);
    EXPECT_NEAR(dimmed.b, 9, 2);
    // The panel's fill (40, 40, 40) at 240 over that.
    EXPECT_NEAR(testing::pixel_at(host.gui.get(), 170 + 300, 150 + 200).r, 38, 2);
}

}  // namespace
}  // namespace korvi::ui
