// The skin chooser: opening, layout, visible rows, scrolling, colour buttons
// and the author line. Clicks are in skin_dialog_click_test.cpp.
#include "ui/dialogs/skin_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/settings.h"
#include "skin_dialog_fixture.h"
#include "ui/kit/panel.h"

namespace korvi::ui {
namespace {

using testing::PlainBackground;

// n plainly named backgrounds, so the backgrounds column can be made longer than its box.
std::vector<PlainBackground> numbered_backgrounds(int n) {
    std::vector<PlainBackground> out;
    for (int i = 0; i < n; ++i) out.push_back({"Bg " + std::to_string(i)});
    return out;
}

TEST_F(ChooserTest, OpeningPicksTheTabAndTheSelection) {
    add_skins("n64", 3);
    add_skins("snes", 2);
    load();
    const SkinCatalog n64 = skins_for_type(host.skin_catalog, "n64");
    const SkinCatalog snes = skins_for_type(host.skin_catalog, "snes");
    struct Row {
        const char* what;
        std::string asked;
        SkinPtr shown;
        std::string setting_n64;  // skin_n64
        std::string want_type;
        SkinPtr want_sel;
    };
    // Tab: the asked type if it has a tab, else the shown skin's type, else nes; selection: the
    // saved choice matched against rel_dir ignoring case, else the shown skin if of that type,
    // else the first.
    const std::vector<Row> rows = {
        {"nothing shown, no type: nes, which has no skins", "", nullptr, "", "nes", nullptr},
        {"a type that has no tab", "xbox", nullptr, "", "nes", nullptr},
        {"the shown skin's type and the shown skin", "", n64[2], "", "n64", n64[2]},
        {"the saved choice wins over the shown skin", "", n64[2], "n6401", "n64", n64[1]},
        {"the saved choice matches ignoring case", "n64", nullptr, "N6401", "n64", n64[1]},
        {"a saved choice that is gone: the first", "n64", nullptr, "gone", "n64", n64[0]},
        {"the shown skin of another type is not taken", "snes", n64[2], "", "snes", snes[0]},
    };
    for (const Row& row : rows) {
        // Each row sets the shown skin and the saved n64 choice before opening.
        host.skin = row.shown;
        host.settings().set("skin_n64", row.setting_n64);
        auto m = _open_skin_modal(dialogs, row.asked);
        EXPECT_TRUE(is_open(m)) << row.what;
        EXPECT_EQ(m->ctrl_type, row.want_type) << row.what;
        EXPECT_EQ(m->sel_skin, row.want_sel) << row.what;
        EXPECT_EQ(m->skins, skins_for_type(host.skin_catalog, row.want_type)) << row.what;
        // The tabs and their labels are the same whichever tab opened.
        EXPECT_EQ(m->tab_types, (std::vector<std::string>{"nes", "snes", "n64", "gamecube", "classiccontroller"}));
        EXPECT_EQ(m->tab_labels, (std::map<std::string, std::string>{{"nes", "NES"},
                                                                      {"snes", "SNES"},
                                                                      {"n64", "N64"},
                                                                      {"gamecube", "GameCube"},
                                                                      {"classiccontroller", "Wii Classic"}}));
        // Opening clears the double-click memory.
        EXPECT_EQ(m->_dbl_last_col, -1);
        EXPECT_EQ(m->_dbl_last_idx, -1);
    }
}

TEST_F(ChooserTest, LayoutAtBothEndsOfTheSizeRange) {
    add_skins("n64", 2, {{"Plain"}, {"Glass", true}});
    load();
    struct Row {
        int win_w, win_h;
        Size design;
        int col_w, col_h;
        Rect ok;
        int swatch_x, reset_x;
    };
    // The window is 600 x 400 at its smallest, and 900 x 700 gives the largest layout, 720 x 600;
    // col_w is half the width, col_h is 108 below the height (292, 492), the swatch sits 40 from
    // the right edge and reset 22 right of it.
    const std::vector<Row> rows = {
        {600, 400, {600, 400}, 300, 292, {}, 560, 582},
        {900, 700, {720, 600}, 360, 492, {}, 680, 702},
    };
    for (const Row& row : rows) {
        window(row.win_w, row.win_h);
        // A stored colour different from Glass's own, so the reset button is laid out.
        host.settings().set("skin_bg_colors", Json{{"n6400:Glass", {1, 2, 3}}});
        auto m = open("n64");
        ASSERT_TRUE(m->_design_size);
        EXPECT_EQ(*m->_design_size, row.design);
        EXPECT_EQ(m->col_w, row.col_w);
        EXPECT_EQ(m->list_top, 74);
        EXPECT_EQ(m->item_h, 20);
        EXPECT_EQ(m->col_h, row.col_h);
        // Five tabs from x 8 on y 40..66, then the OK button, which closes.
        const auto& widgets = m->_ui_panel->widgets();
        ASSERT_EQ(widgets.size(), 6u);
        EXPECT_EQ(widgets[0]->rect.x, 8);
        EXPECT_EQ(widgets[0]->rect.y, 40);
        EXPECT_EQ(widgets[0]->rect.h, 26);
        EXPECT_EQ(widgets[1]->rect.x, widgets[0]->rect.x + widgets[0]->rect.w + 6);
        for (int i = 0; i < 5; ++i) EXPECT_GE(widgets[i]->rect.w, 68);
        const Rect ok = widgets[5]->rect;
        EXPECT_EQ(ok.y + ok.h, row.design.h - 8);
        EXPECT_EQ(ok.x + ok.w, row.design.w - 8);
        EXPECT_EQ(widgets[5]->get_action(), WidgetAction(CommonAction::close_modal));
        // Swatch and reset of the transparent background, on its row.
        ASSERT_EQ(m->_bg_color_btn_rects.size(), 1u);
        const BgColorButton& b = m->_bg_color_btn_rects[0];
        EXPECT_EQ(b.idx, 1);
        EXPECT_EQ(b.combo_key, "n6400:Glass");
        // Row 1's fill top is 74 + 20 - 1; both buttons sit 2 px below it.
        EXPECT_EQ(b.swatch_rect, (Rect{row.swatch_x, 74 + 20 - 1 + 2, 18, 14}));
        EXPECT_EQ(b.reset_rect, (Rect{row.reset_x, 74 + 20 - 1 + 2, 14, 14}));
        // The divider, and the selected skin's row painted right up to it.
        EXPECT_EQ(pixel(*m, row.col_w, 200), (Rgba{80, 80, 80, 255}));
        // Sampled 8 px left of the divider: only the selected skin's row, filled from y 73.
        EXPECT_EQ(highlighted_rows(*m, row.col_w - 8), std::vector<int>{73});
    }
    save_png("skin_chooser_720.png");
}

// Which skin rows a frame draws: those whose whole slot lies in the list box.
TEST_F(ChooserTest, OnlyRowsWhollyInsideTheListBoxAreDrawn) {
    add_skins("n64", 30);
    load();
    struct Row {
        const char* what;
        int scroll_s;
        int want_scroll;
        int first, last;  // rows drawn
    };
    // 292 / 20 holds 14 whole rows: 0 to 13 at the top; at offset 10, row 0 is cut and row 14
    // spans 270 to 290; the largest offset is 30 * 20 - 292 = 308, first whole row 16.
    const std::vector<Row> rows = {
        {"top", 0, 0, 0, 13},
        {"half a row down", 10, 10, 1, 14},
        {"past the end is cut back to the end", 5000, 308, 16, 29},
        {"negative goes to the top", -40, 0, 0, 13},
    };
    for (const Row& row : rows) {
        auto m = open("n64");
        m->scroll_s = row.scroll_s;
        for (int i = 0; i < 30; ++i) {
            // Each skin is selected in turn and the frame redrawn; only a drawn row can show the
            // highlight, and the offset stays as clamped.
            m->sel_skin = m->skins[i];
            dialogs._draw_modal();
            EXPECT_EQ(m->scroll_s, row.want_scroll) << row.what;
            const std::vector<int> tops = highlighted_rows(*m, 300 - 8);
            if (i >= row.first && i <= row.last) {
                // The row's text line is at list_top + i * 20 - scroll; its fill starts a pixel above.
                EXPECT_EQ(tops, std::vector<int>{74 + i * 20 - row.want_scroll - 1}) << row.what << " row " << i;
            } else {
                EXPECT_TRUE(tops.empty()) << row.what << " row " << i;
            }
        }
    }
}

TEST_F(ChooserTest, ScrollOffsetsFollowTheListBox) {
    add_skins("n64", 30);
    testing::write_plain_skin(pack() / "many", "snes", "Many", "", numbered_backgrounds(40));
    load();
    auto m = open("n64");
    // Selecting an snes skin in the n64 tab makes the backgrounds column list its 40 backgrounds.
    m->sel_skin = skins_for_type(host.skin_catalog, "snes")[0];
    m->scroll_s = 5000;
    m->scroll_b = 5000;
    dialogs._draw_modal();
    // Largest offset is rows * 20 - col_h, clamped when the frame is drawn.
    EXPECT_EQ(m->scroll_s, 30 * 20 - 292);
    EXPECT_EQ(m->scroll_b, 40 * 20 - 292);
    // A taller window lowers the maxima: cut back on the next frame.
    window(900, 700);
    dialogs._draw_modal();
    EXPECT_EQ(m->scroll_s, 30 * 20 - 492);
    EXPECT_EQ(m->scroll_b, 40 * 20 - 492);
    // A list that fits keeps offset 0.
    ASSERT_TRUE(skin_action(dialogs, m, WidgetAction(SkinAction::tab_switch, std::string("snes"))));
    m->scroll_s = 60;
    dialogs._draw_modal();
    EXPECT_EQ(m->scroll_s, 0);
}

TEST_F(ChooserTest, WheelMovesTheColumnUnderThePointer) {
    add_skins("n64", 30);
    testing::write_plain_skin(pack() / "many", "snes", "Many", "", numbered_backgrounds(20));
    load();
    // max_b is 20 * 20 - 292 = 108.
    auto m = open("n64");  // 600 x 400: max_s 308, max_b 108
    m->sel_skin = skins_for_type(host.skin_catalog, "snes")[0];
    dialogs._draw_modal();
    auto wheel = [&](int x, int y, int steps) {
        SDL_MouseWheelEvent e{};
        e.y = steps;
        const Rect r = _modal_abs_rect(*m, Rect{x, y, 1, 1});
        return dialogs.handle_scroll(e, r.x, r.y);
    };
    struct Row {
        int x, steps;
        int want_s, want_b;
    };
    // One wheel step moves 20 px, down for negative steps; the column is chosen by x against
    // col_w, and offsets clamp to 0 and the column's maximum.
    const std::vector<Row> rows = {
        {50, -3, 60, 0},    // down in the skins column
        {299, -1, 80, 0},   // the last pixel left of the divider
        {300, -2, 80, 40},  // the divider belongs to the backgrounds
        {500, 1, 80, 20},   // up
        {500, -100, 80, 108}, {50, -100, 308, 108}, {50, 100, 0, 108},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(wheel(row.x, 200, row.steps));
        EXPECT_EQ(m->scroll_s, row.want_s) << row.x << " " << row.steps;
        EXPECT_EQ(m->scroll_b, row.want_b) << row.x << " " << row.steps;
    }
    // Outside the dialog the wheel is not taken.
    window(800, 560);
    dialogs._draw_modal();
    SDL_MouseWheelEvent e{};
    e.y = -1;
    EXPECT_FALSE(dialogs.handle_scroll(e, m->rect->x + m->rect->w + 5, 10));
}

// The background rows' swatch: the stored colour under the current key, else
// the background's own, and a reset button only when they differ.
TEST_F(ChooserTest, SwatchShowsTheStoredColourUnderTheCurrentKey) {
    testing::write_plain_skin(pack() / "glass", "n64", "Glass", "",
                              {{"Opaque"}, {"Clear", true, "#000000"}, {"Tinted", true, "#102030"}});
    load();
    struct Row {
        const char* what;
        Json colors;
        Rgb clear_swatch;
        bool clear_reset;
    };
    const std::vector<Row> rows = {
        {"nothing stored", Json::object(), {0, 0, 0}, false},
        {"a colour of its own", Json{{"glass:Clear", {255, 0, 12}}}, {255, 0, 12}, true},
        {"the background's own colour", Json{{"glass:Clear", {0, 0, 0}}}, {0, 0, 0}, false},
        {"only under the older key", Json{{"glass:bg1.png", {255, 0, 12}}}, {0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        host.settings().set("skin_bg_colors", row.colors);
        auto m = open("n64");
        ASSERT_EQ(m->_bg_color_btn_rects.size(), 2u) << row.what;  // the opaque one has none
        const BgColorButton& clear = m->_bg_color_btn_rects[0];
        EXPECT_EQ(clear.idx, 1);
        EXPECT_EQ(clear.default_rgb, (Rgb{0, 0, 0}));
        const Rect s = *clear.swatch_rect;
        // Middle of the 18 x 14 swatch.
        EXPECT_EQ(pixel(*m, s.x + 9, s.y + 7), (Rgba{row.clear_swatch.r, row.clear_swatch.g, row.clear_swatch.b, 255}))
            << row.what;
        EXPECT_EQ(clear.reset_rect.has_value(), row.clear_reset) << row.what;
        if (clear.reset_rect) {
            const Rect r = *clear.reset_rect;
            // Left edge of the reset button, mid height, in its own red.
            EXPECT_EQ(pixel(*m, r.x + 1, r.y + r.h / 2), (Rgba{132, 56, 56, 255}));
        }
        const BgColorButton& tinted = m->_bg_color_btn_rects[1];
        EXPECT_EQ(tinted.default_rgb, (Rgb{16, 32, 48}));
        EXPECT_FALSE(tinted.reset_rect);
        if (row.clear_reset) save_png("skin_chooser_swatch.png");
    }
}

TEST(StoredRgb, ReadsThreeIntegersOrNothing) {
    struct Row {
        Json value;
        std::optional<Rgb> clamped, raw;
    };
    // Exactly three elements; strings of digits, doubles (truncated) and true are read as numbers;
    // clamping limits to 0 to 255, and 99999999999 is read only when clamping.
    const std::vector<Row> rows = {
        {Json::array({255, 0, 12}), Rgb{255, 0, 12}, Rgb{255, 0, 12}},
        {Json::array({300, -5, 7}), Rgb{255, 0, 7}, Rgb{300, -5, 7}},
        {Json::array({"12", 1.9, true}), Rgb{12, 1, 1}, Rgb{12, 1, 1}},
        {Json::array({1, 2}), std::nullopt, std::nullopt},
        {Json::array({1, 2, 3, 4}), std::nullopt, std::nullopt},
        {Json::array({1, "x", 3}), std::nullopt, std::nullopt},
        {Json::array({1, nullptr, 3}), std::nullopt, std::nullopt},
        {Json::array({1, 1e300, 3}), std::nullopt, std::nullopt},
        {Json::array({1, 99999999999LL, 3}), Rgb{1, 255, 3}, std::nullopt},
        {Json("red"), std::nullopt, std::nullopt},
        {Json(), std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(stored_rgb(row.value, true), row.clamped) << row.value.dump();
        EXPECT_EQ(stored_rgb(row.value, false), row.raw) << row.value.dump();
    }
}

TEST_F(ChooserTest, AuthorLineBesideTheTabs) {
    // A 4000-character tail forces the author line to be shortened.
    const std::string tail(4000, 'w');
    struct Row {
        const char* what;
        std::string author;
        bool drawn;
    };
    const std::vector<Row> rows = {
        {"short", "Ann", true},
        {"very long: shortened", "Someone with a very long name " + tail, true},
        {"none", "", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Directories a0, a1, a2 keep catalog order equal to table order.
        const std::string dir = "a" + std::to_string(n++);
        testing::write_plain_skin(pack() / dir, "n64", "Skin " + dir, row.author, {{"Plain"}});
    }
    load();
    const SkinCatalog skins = skins_for_type(host.skin_catalog, "n64");
    ASSERT_EQ(skins.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto m = open("n64");
        m->sel_skin = skins[i];
        dialogs._draw_modal();
        // Text pixels right of the last tab on the tab strip, right-aligned 10 px inside the panel.
        const Rect last_tab = m->_ui_panel->widgets()[4]->rect;
        int lit = 0, rightmost = 0;
        for (int y = 40; y < 66; ++y)
            for (int x = last_tab.x + last_tab.w + 1; x < 600; ++x) {
                const Rgba p = pixel(*m, x, y);
                // Author text is told apart by its bluish colour: blue above red, red over 70.
                if (p.r > 70 && p.b > p.r) {
                    ++lit;
                    rightmost = std::max(rightmost, x);
                }
            }
        EXPECT_EQ(lit > 0, rows[i].drawn) << rows[i].what;
        if (rows[i].drawn) {
            // Right-aligned 10 px inside the 600-wide panel: at most x 589.
            EXPECT_LE(rightmost, 589) << rows[i].what;
            EXPECT_GE(rightmost, 583) << rows[i].what;
        }
        if (i == 1) save_png("skin_chooser_author.png");
    }
}

TEST_F(ChooserTest, HighlightIsByIdentity) {
    add_skins("n64", 3, {{"Day"}, {"Night"}});
    load();
    auto m = open("n64");
    // The same skin loaded again is another object: no skin row lights up, but
    // its backgrounds are still listed, the preferred one highlighted.
    const SkinCatalog again = skins_for_type(load_skins({pack().string()}, pack().string()), "n64");
    m->sel_skin = again[1];
    dialogs._draw_modal();
    EXPECT_TRUE(highlighted_rows(*m, 300 - 8).empty());
    // The preferred background of the reloaded skin is still listed and lit at row 0 of the
    // backgrounds column.
    EXPECT_EQ(highlighted_rows(*m, 600 - 8), std::vector<int>{73});
    m->sel_skin = m->skins[1];
    dialogs._draw_modal();
    // Row 1 fills from 74 + 20 - 1 = 93.
    EXPECT_EQ(highlighted_rows(*m, 300 - 8), std::vector<int>{93});
}

TEST_F(ChooserTest, ACatalogRefreshLeavesTheShownListsAlive) {
    add_skins("n64", 2);
    load();
    auto m = open("n64");
    // The dialog's own list holds shared owners; the weak pointer shows when the last one lets go.
    const std::weak_ptr<Skin> first = m->skins[0];
    host.skin_catalog.clear();  // the logic thread handed over another catalog
    dialogs._draw_modal();
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(m->skins.size(), 2u);
    EXPECT_EQ(highlighted_rows(*m, 300 - 8), std::vector<int>{73});
    // The next tab switch takes the new catalog.
    ASSERT_TRUE(skin_action(dialogs, m, WidgetAction(SkinAction::tab_switch, std::string("snes"))));
    ASSERT_TRUE(skin_action(dialogs, m, WidgetAction(SkinAction::tab_switch, std::string("n64"))));
    // The tab switch reads the now empty catalog, dropping the dialog's list and with it the last
    // owner.
    EXPECT_TRUE(m->skins.empty());
    EXPECT_FALSE(m->sel_skin);
    EXPECT_TRUE(first.expired());
}

TEST_F(ChooserTest, EmptyListsSayWhy) {
    add_skins("snes", 1);
    load();
    auto m = open("n64");
    EXPECT_TRUE(m->skins.empty());
    EXPECT_FALSE(m->sel_skin);
    EXPECT_TRUE(m->_bg_color_btn_rects.empty());
    // "No skins found" at (8, 78) and "No backgrounds" at (308, 78), in the dim text colour.
    auto dim_text = [&](int x0, int x1) {
        int n = 0;
        for (int y = 78; y < 94; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgba p = pixel(*m, x, y);
                if (p.r > 60 && p.r == p.g && p.g == p.b) ++n;
            }
        return n;
    };
    EXPECT_GT(dim_text(8, 120), 0);
    EXPECT_GT(dim_text(308, 420), 0);
    save_png("skin_chooser_empty.png");
}

TEST_F(ChooserTest, LongBackgroundNamesAreCutToTheirRow) {
    const std::string long_name(300, 'M');
    testing::write_plain_skin(pack() / "x", "n64", "A skin whose name runs on well past the divider line", "",
                              {{long_name}, {long_name, true}});
    load();
    auto m = open("n64");
    // Text stops short of the row's end (and of the swatch on a transparent row).
    auto rightmost_text = [&](int y0) {
        int right = 0;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = 300; x < 600; ++x) {
                const Rgba p = pixel(*m, x, y);
                if (p.r > 150 && p.g > 150 && p.b > 150 && p.r == p.g) right = std::max(right, x);
            }
        return right;
    };
    // The opaque row's text ends at least 6 px before the row's right edge, 305 + 290, yet runs
    // past x 500.
    EXPECT_LE(rightmost_text(75), 305 + 290 - 6);
    EXPECT_GT(rightmost_text(75), 500);
    // On the transparent row the text stops before the swatch at 560.
    EXPECT_LE(rightmost_text(95), 560);
    // The skin name is drawn whole: its text goes on right of its row, up to
    // where the backgrounds column paints its own row.
    int past = 0;
    for (int y = 75; y < 91; ++y)
        for (int x = 296; x < 305; ++x)
            if (x != 300 && pixel(*m, x, y).g > 120) ++past;
    EXPECT_GT(past, 0);
    save_png("skin_chooser_long.png");
}

}  // namespace
}  // namespace korvi::ui
