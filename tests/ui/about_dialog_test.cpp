/*
 * Tests the about dialog through AboutRig: the modal rect and design size for several window
 * sizes, the link and OK button, caching of logo reads and scalings across draws and reopens, a
 * missing logo, and the logo fit arithmetic.
 */
#include <gtest/gtest.h>

#include "fw_dialogs_fixture.h"

namespace korvi::ui {
namespace {

using testing::AboutRig;

TEST(AboutDialog, GeometryTable) {
    struct Row {
        int w, h;
        Rect rect;
        Size design;
    };
    // Each row is window size, expected modal rect, then design size; 800x560 centres 520x280 at
    // (140, 140), and 600x150 scales 520x200 by 0.75 to 390x150 at x = (600 - 390) / 2 = 105.
    const Row rows[] = {
        {800, 560, {140, 140, 520, 280}, {520, 280}},
        {600, 250, {40, 0, 520, 250}, {520, 250}},
        {600, 150, {105, 0, 390, 150}, {520, 200}},
        {300, 600, {0, 219, 300, 162}, {520, 281}},
        {300, 250, {0, 53, 300, 144}, {520, 250}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        AboutRig rig{r.w, r.h};
        auto m = _open_about_modal(rig.dialogs, "V2.1.1");
        rig.draw();
        ASSERT_TRUE(m->rect && m->_design_size);
        EXPECT_EQ(*m->rect, r.rect);
        EXPECT_EQ(*m->_design_size, r.design);
        const auto& w = rig.widgets();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0]->rect.x, 14);
        EXPECT_EQ(w[0]->rect.y, 104);
        // The OK button is 84x24, placed 96 from the right and 34 from the bottom of the design
        // area.
        EXPECT_EQ(w[1]->rect, (Rect{r.design.w - 96, r.design.h - 34, 84, 24}));
    }
}

TEST(AboutDialog, LinkOpensTheProductPageAndOkCloses) {
    AboutRig rig;
    _open_about_modal(rig.dialogs, "V2.1.1");
    rig.draw();
    const auto* link = dynamic_cast<const LinkWidget*>(rig.widgets()[0].get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text, "https://www.bramblecroft.example/korvi");
    EXPECT_TRUE(rig.click(*link));
    // The click records the URL through the desktop seam instead of opening it.
    EXPECT_EQ(rig.host.desktop_seam.opened_urls, (std::vector<std::string>{PRODUCT_PAGE_URL}));
    EXPECT_TRUE(rig.dialogs.is_open());
    EXPECT_TRUE(rig.click_button("OK"));
    EXPECT_FALSE(rig.dialogs.is_open());
}

// Reopening and redrawing reuse both the file read and the scaled image; only a change of box size
// scales again.
TEST(AboutDialog, LogoReadOnceAndScaledPerBox) {
    AboutRig rig;
    _open_about_modal(rig.dialogs, "V2.1.1");
    for (int i = 0; i < 3; ++i) rig.draw();
    _open_about_modal(rig.dialogs, "V2.1.1");
    rig.draw();
    EXPECT_EQ(rig.host.logo.file_reads(), 1);
    EXPECT_EQ(rig.host.logo.scalings(), 1);
    ASSERT_NE(rig.host.logo.raw(), nullptr);
    // 197x190 is the box for the 520x280 design, so this returns the image that is already scaled.
    SDL_Surface* logo = rig.host.logo.scaled(197, 190);
    ASSERT_NE(logo, nullptr);
    EXPECT_LE(logo->w, 197);
    EXPECT_LE(logo->h, 190);
    rig.host.resize(800, 250);  // a lower panel: a smaller box, scaled again
    rig.draw();
    EXPECT_EQ(rig.host.logo.scalings(), 2);
    EXPECT_EQ(rig.host.logo.file_reads(), 1);
}

TEST(AboutDialog, MissingLogoIsTriedOnce) {
    AboutRig rig;
    // A path in the scratch directory that was never written.
    rig.host.logo = ProgramLogo((rig.host.tmp / "none.png").string());
    _open_about_modal(rig.dialogs, "");
    for (int i = 0; i < 3; ++i) rig.draw();
    // The failed read is remembered, so later draws do not retry it.
    EXPECT_EQ(rig.host.logo.file_reads(), 1);
    EXPECT_EQ(rig.host.logo.scaled(197, 190), nullptr);
    EXPECT_EQ(rig.widgets().size(), 2u);  // same texts and button
}

TEST(AboutDialog, LogoFitTable) {
    struct Row {
        int w, h, box_w, box_h, out_w, out_h;
    };
    const Row rows[] = {
        {100, 50, 197, 190, 100, 50},   // smaller than the box: its own size
        {256, 248, 197, 190, 196, 190},
        {4000, 10, 197, 190, 197, 1},   // never 0 pixels
        {10, 4000, 197, 110, 1, 110},
    };
    // The aspect ratio is kept: 256x248 in 197x190 is limited by height, giving a width of 256 *
    // 190 / 248, about 196.
    for (const Row& r : rows) EXPECT_EQ(logo_fit(r.w, r.h, r.box_w, r.box_h), std::make_pair(r.out_w, r.out_h));
    // The box width stays 197 while its height follows the design height: 190 for 280 and 110 for
    // 200.
    EXPECT_EQ(about_logo_box(520, 280), std::make_pair(197, 190));
    EXPECT_EQ(about_logo_box(520, 200), std::make_pair(197, 110));
}

}  // namespace
}  // namespace korvi::ui
