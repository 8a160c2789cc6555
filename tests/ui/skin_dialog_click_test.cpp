// Clicks in the skin chooser: rows, double clicks, what is applied and saved,
// the colour buttons, tabs and closing. The window is 600 x 400, so design
// space and GUI space coincide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/settings.h"
#include "skin_dialog_fixture.h"
#include "ui/kit/panel.h"

namespace korvi::ui {
namespace {

using testing::PlainBackground;

// Design x inside the skins column: col_w is 300 in the 600 x 400 layout, so x 50 lies left of the
// divider and BG_X 400 right of it, in the backgrounds column.
constexpr int SKIN_X = 50;
constexpr int BG_X = 400;
// Design y a few pixels into a row: the list box starts at y 74, rows are 20 high, and the
// column's scroll offset moves rows up; e.g. row 3 unscrolled gives 74 + 60 + 5 = 139.
int row_y(int row, int scroll = 0) { return 74 + row * 20 + 5 - scroll; }

class ChooserClicks : public ChooserTest {
protected:
    // Sets the fake host's clock absolutely, in nanoseconds, so double-click timing depends only
    // on these calls; e.g. 10'000 ms becomes 10'000'000'000 ns.
    void at_ms(std::int64_t ms) { host.manual_clock.set_ns(ms * 1'000'000); }
    // Index of sel_skin in the shown list by pointer equality; -1 when it is null or an object not
    // in that list, such as an equal skin loaded again.
    std::int64_t sel_index(const SkinRecord& m) const {
        for (std::size_t i = 0; i < m.skins.size(); ++i)
            if (m.skins[i] == m.sel_skin) return static_cast<std::int64_t>(i);
        return -1;
    }
    // Reads a key straight from the settings store: string values come back as their text,
    // anything else as its JSON dump.
    std::string saved(const std::string& key) const {
        const Json v = host.settings_store->get(key, "");
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
};

// Both clicks must hit the same column and row, and the gap must be under 400 ms: 399 closes, 400
// does not, and the same row number in the other column never pairs.
TEST_F(ChooserClicks, SecondClickOnTheSameRowWithin400msCloses) {
    add_skins("n64", 5, {{"A"}, {"B"}, {"C"}, {"D"}});
    load();
    struct Click {
        int x, row;
    };
    struct Row {
        const char* what;
        Click first, second;
        std::int64_t gap_ms;
        bool closes;
    };
    const std::vector<Row> rows = {
        {"skin row 3 twice, 399 ms", {SKIN_X, 3}, {SKIN_X, 3}, 399, true},
        {"skin row 3 twice, 400 ms", {SKIN_X, 3}, {SKIN_X, 3}, 400, false},
        {"background row 1 twice, 399 ms", {BG_X, 1}, {BG_X, 1}, 399, true},
        {"background row 1 twice, 400 ms", {BG_X, 1}, {BG_X, 1}, 400, false},
        {"skin row 3 then background row 3", {SKIN_X, 3}, {BG_X, 3}, 50, false},
        {"background row 3 then skin row 3", {BG_X, 3}, {SKIN_X, 3}, 50, false},
        {"skin rows 3 and 2", {SKIN_X, 3}, {SKIN_X, 2}, 50, false},
    };
    // Each row opens a fresh dialog, so the double-click memory starts cleared and no row pairs
    // with an earlier one.
    for (const Row& row : rows) {
        auto m = open("n64");
        at_ms(10'000);
        click(*m, row.first.x, row_y(row.first.row));
        ASSERT_TRUE(is_open(m)) << row.what;
        // The first click may change the layout, and clicks map through the last frame drawn, so
        // the frame is redrawn before the second click.
        dialogs._draw_modal();
        at_ms(10'000 + row.gap_ms);
        click(*m, row.second.x, row_y(row.second.row));
        EXPECT_EQ(!is_open(m), row.closes) << row.what;
        // The closing click still did all a single click does.
        EXPECT_EQ(m->_dbl_last_col, row.second.x == SKIN_X ? 0 : 1) << row.what;
        EXPECT_EQ(m->_dbl_last_idx, row.second.row) << row.what;
    }
}

// The first click applies a skin, which resizes the window, and the dialog is
// laid out again under the pointer: a second click where the first was in the
// window still counts as one on the first click's row.
TEST_F(ChooserClicks, ASecondClickAtTheSamePlaceCountsAsTheSameRowAfterAResize) {
    add_skins("n64", 5, {{"A"}, {"B"}, {"C"}});
    load();
    struct Row {
        const char* what;
        int x, row;          // the first click, design space
        Size before, after;  // the window before and once the first click applied its skin
        std::int64_t gap_ms;
        Point off;  // the second click's offset from the first, window pixels
        bool closes;
    };
    const std::vector<Row> rows = {
        {"skin row, 640 x 520 to 360 x 360", SKIN_X, 3, {640, 520}, {360, 360}, 120, {0, 0}, true},
        {"background row, 640 x 520 to 245 x 120", BG_X, 2, {640, 520}, {245, 120}, 120, {0, 0}, true},
        {"skin row, 360 x 360 to 640 x 520", SKIN_X, 1, {360, 360}, {640, 520}, 120, {0, 0}, true},
        {"a few pixels off", SKIN_X, 3, {640, 520}, {360, 360}, 120, {4, -4}, true},
        {"399 ms", BG_X, 2, {640, 520}, {360, 360}, 399, {0, 0}, true},
        {"400 ms: a new first click", SKIN_X, 3, {640, 520}, {360, 360}, 400, {0, 0}, false},
        {"too far off: a new first click", SKIN_X, 3, {640, 520}, {360, 360}, 120, {5, 0}, false},
        {"too far off vertically: a new first click", SKIN_X, 3, {640, 520}, {360, 360}, 120, {0, -5}, false},
    };
    for (const Row& row : rows) {
        // The window size is set before opening, so the first click maps through the layout for
        // the "before" size.
        window(row.before.w, row.before.h);
        auto m = open("n64");
        at_ms(10'000);
        // GUI pixel of the first click; the second click reuses this pixel plus the row's offset,
        // not a design-space point.
        const Rect first = _modal_abs_rect(*m, Rect{row.x, row_y(row.row), 1, 1});
        dialogs.handle_click(first.x, first.y, SDL_BUTTON_LEFT);
        ASSERT_TRUE(is_open(m)) << row.what;
        const std::size_t applied = host.applied.size();
        // After the resize and redraw the dialog maps GUI pixels to design space differently, so
        // the same pixel now lands elsewhere.
        window(row.after.w, row.after.h);
        dialogs._draw_modal();
        // The point the first click hit is no longer on its row.
        const std::optional<Point> moved = _modal_local_from_gui(*m, first.x, first.y);
        // Design y to row index, with the list at 74 and rows 20 high, -1 above the list; e.g. y
        // 139 gives (139 - 74) / 20 = 3.
        const auto row_of = [](int y) { return y < 74 ? -1 : (y - 74) / 20; };
        // Guard: if the new layout still put the pixel on the first click's row and column, a
        // closing click would prove nothing about remembering where the first click was.
        ASSERT_FALSE(moved && row_of(moved->y) == row.row && (moved->x < *m->col_w) == (row.x < *m->col_w)) << row.what;
        at_ms(10'000 + row.gap_ms);
        // The rows show the tolerance: an offset of 4 px on each axis still pairs, 5 px on either
        // axis starts a new first click.
        dialogs.handle_click(first.x + row.off.x, first.y + row.off.y, SDL_BUTTON_LEFT);
        EXPECT_EQ(!is_open(m), row.closes) << row.what;
        if (row.closes) {
            // The closing click did all a click on that row does.
            EXPECT_EQ(host.applied.size(), applied + 1) << row.what;
            EXPECT_EQ(m->_dbl_last_col, row.x == SKIN_X ? 0 : 1) << row.what;
            EXPECT_EQ(m->_dbl_last_idx, row.row) << row.what;
        } else {
            // A new first click: on the row now under the pointer, not the first click's.
            const std::optional<Point> now = _modal_local_from_gui(*m, first.x + row.off.x, first.y + row.off.y);
            ASSERT_TRUE(now) << row.what;
            EXPECT_EQ(m->_dbl_last_col, now->x < *m->col_w ? 0 : 1) << row.what;
            EXPECT_EQ(m->_dbl_last_idx, row_of(now->y)) << row.what;
            // That row differs from the first click's, so the remembered row was not reused.
            EXPECT_NE(m->_dbl_last_idx, row.row) << row.what;
        }
        // Closed so the next table row opens a new dialog at its own window size.
        dialogs.close();
    }
}

TEST_F(ChooserClicks, FirstRowClickAfterOpeningOrATabSwitchIsSingle) {
    add_skins("n64", 2);
    load();
    // So early that the cleared memory's time (0) is under 400 ms away.
    at_ms(100);
    auto m = open("n64");
    // A close here would mean the click paired with the cleared memory's time 0, only 100 ms away.
    click(*m, SKIN_X, row_y(0));
    EXPECT_TRUE(is_open(m));
    at_ms(200);
    // Switching away and back clears the memory again; the redraw then lays out the rebuilt list.
    ASSERT_TRUE(skin_action(dialogs, m, WidgetAction(SkinAction::tab_switch, std::string("nes"))));
    ASSERT_TRUE(skin_action(dialogs, m, WidgetAction(SkinAction::tab_switch, std::string("n64"))));
    dialogs._draw_modal();
    at_ms(250);
    // First click after the tab switch stays single; the one at 300 ms, 50 ms later on the same
    // row, closes.
    click(*m, SKIN_X, row_y(0));
    EXPECT_TRUE(is_open(m));
    at_ms(300);
    click(*m, SKIN_X, row_y(0));
    EXPECT_FALSE(is_open(m));
}

// With scroll_s 100 only the skins column is shifted: its row is (y - 74 + 100) / 20, valid from y
// 74 through 365 (col_h 292); the backgrounds column stays unscrolled.
TEST_F(ChooserClicks, RowUnderTheClickWithTheListBoxHeightFirst) {
    add_skins("n64", 30, {{"Day"}, {"Night"}});
    load();
    struct Row {
        const char* what;
        int x, y;
        std::int64_t want_skin;  // -1: the selection stays on skin 0
        std::string want_bg;     // skin_backgrounds entry of skin 0 afterwards
    };
    const std::vector<Row> rows = {
        {"title bar, which row 5 of the scrolled list would cover", 50, 10, -1, ""},
        {"just above the list box", 50, 73, -1, ""},
        {"first pixel of the list box", 50, 74, 5, ""},
        {"(80 - 74 + 100) / 20", 50, 80, 5, ""},
        {"last pixel of the list box", 50, 365, 19, ""},
        {"at the list box's bottom edge", 50, 366, -1, ""},
        {"beside the OK button", 200, 380, -1, ""},
        {"last pixel left of the divider", 299, 80, 5, ""},
        {"x == col_w is the backgrounds column", 300, 80, -1, "Day"},
        {"second background", 300, 95, -1, "Night"},
        {"below the backgrounds", 400, 140, -1, ""},
    };
    for (const Row& row : rows) {
        // Clearing the chosen backgrounds, the saved n64 skin and the shown skin makes every open
        // start with skin 0 selected.
        host.settings().set("skin_backgrounds", Json::object());
        host.settings().set("skin_n64", "");
        host.skin = nullptr;
        auto m = open("n64");
        // Set after opening: the click still maps through the frame drawn by open(), where only
        // the list contents depend on the offset.
        m->scroll_s = 100;
        at_ms(50'000);  // far from every earlier click
        click(*m, row.x, row.y);
        EXPECT_EQ(sel_index(*m), row.want_skin == -1 ? 0 : row.want_skin) << row.what;
        const Json bgs = host.settings().get("skin_backgrounds", Json::object());
        EXPECT_EQ(bgs.value(m->skins[0]->rel_dir, std::string()), row.want_bg) << row.what;
        // Choosing another skin puts the backgrounds list back at its top.
        if (row.want_skin > 0) {
            EXPECT_EQ(m->scroll_b, 0);
        }
        host.manual_clock.advance_ns(1'000'000'000);
    }
}

// Shown at once when no device streams or the device is of the tab's type;
// saved in every case.
TEST_F(ChooserClicks, ChoiceIsAppliedOnlyWhenTheSkinViewMayShowIt) {
    add_skins("snes", 2, {{"Day"}, {"Night"}});
    add_skins("n64", 1);
    load();
    struct Row {
        const char* what;
        bool idle;
        std::string device_type;
        int x, row;
        bool applied;
    };
    const std::vector<Row> rows = {
        {"no device, a skin of another type than the last", true, "n64", SKIN_X, 1, true},
        {"no device at all", true, "", SKIN_X, 1, true},
        {"an n64 device streams", false, "n64", SKIN_X, 1, false},
        {"an snes device streams", false, "snes", SKIN_X, 1, true},
        {"an n64 device streams, background row", false, "n64", BG_X, 1, false},
        {"an snes device streams, background row", false, "snes", BG_X, 1, true},
    };
    for (const Row& row : rows) {
        host.settings().set("skin_snes", "");
        host.settings().set("last_controller_type", "n64");
        host.settings().set("skin_backgrounds", Json::object());
        // idle means no device streams; last_ctrl is the streaming device's type.
        host.idle = row.idle;
        host.last_ctrl = row.device_type;
        host.applied.clear();
        host.skin = nullptr;
        // Opened on snes while the saved last type is n64, so a shown choice must switch the saved
        // type.
        auto m = open("snes");
        at_ms(90'000);
        click(*m, row.x, row_y(row.row));
        // One apply when the skin view may show the choice, none otherwise.
        ASSERT_EQ(host.applied.size(), row.applied ? 1u : 0u) << row.what;
        if (row.x == SKIN_X) {
            const SkinPtr& sk = m->skins[1];
            EXPECT_EQ(saved("skin_snes"), sk->rel_dir) << row.what;
            // The saved last type and the host's device type follow the choice only when it was
            // applied.
            EXPECT_EQ(saved("last_controller_type"), row.applied ? "snes" : "n64") << row.what;
            EXPECT_EQ(host.last_ctrl, row.applied ? "snes" : row.device_type) << row.what;
            if (row.applied) {
                EXPECT_EQ(host.applied[0].first, sk);
                EXPECT_EQ(host.applied[0].second, &sk->backgrounds[0]);
            }
            // Both went to the file in one save.
            ASSERT_TRUE(host.settings_store->flush());
            Settings reread(host.settings_store->path());
            EXPECT_EQ(reread.get_string("skin_snes"), sk->rel_dir) << row.what;
        } else {
            const SkinPtr& sk = m->skins[0];
            // Background row 1 is "Night": stored under skin 0's rel_dir whether or not it was
            // applied.
            EXPECT_EQ(host.settings().get("skin_backgrounds", Json::object()).value(sk->rel_dir, ""), "Night");
            EXPECT_EQ(saved("skin_snes"), "") << row.what;
            EXPECT_EQ(saved("last_controller_type"), "n64") << row.what;
            if (row.applied) {
                // The applied background is the element inside the skin's own vector, compared by
                // address.
                EXPECT_EQ(host.applied[0].second, &sk->backgrounds[1]);
            }
        }
    }
}

TEST_F(ChooserClicks, ChoosingAPairForgetsItsSavedWindowSize) {
    // Window sizes are keyed per skin and background, by name ("snes00:Day") or by the older file
    // form ("snes00:bg0.png").
    add_skins("snes", 1, {{"Day"}, {"Night"}});
    load();
    struct Row {
        const char* what;
        int x, row;
        Json sizes, want;
    };
    const Json other = Json::array({640, 480});
    // The skin row chooses snes00 with its first background, Day, so both Day keys go; a
    // background click on Night drops only the Night key; unrelated keys stay.
    const std::vector<Row> rows = {
        {"skin row, both key forms", SKIN_X, 0,
         Json{{"snes00:Day", other}, {"snes00:bg0.png", other}, {"snes00:Night", other}},
         Json{{"snes00:Night", other}}},
        {"skin row, the older key only", SKIN_X, 0, Json{{"snes00:bg0.png", other}}, Json::object()},
        {"background row, the current key only", BG_X, 1, Json{{"snes00:Night", other}, {"snes00:Day", other}},
         Json{{"snes00:Day", other}}},
        {"nothing saved for the pair", BG_X, 1, Json{{"snes00:Day", other}}, Json{{"snes00:Day", other}}},
    };
    for (const Row& row : rows) {
        host.settings().set("skin_window_sizes", row.sizes);
        auto m = open("snes");
        // Each row clicks one second after the previous row's, derived from the row's index, so no
        // two rows form a double click.
        at_ms(200'000 + 1000 * (&row - rows.data()));
        click(*m, row.x, row_y(row.row));
        EXPECT_EQ(host.settings().get("skin_window_sizes", Json::object()), row.want) << row.what;
    }
}

TEST_F(ChooserClicks, ColourButtons) {
    // Opaque has no colour buttons; Clear and Tinted are transparent with their own colours {0, 0,
    // 0} and {16, 32, 48}.
    testing::write_plain_skin(pack() / "glass", "n64", "Glass", "",
                              {{"Opaque"}, {"Clear", true, "#000000"}, {"Tinted", true, "#102030"}});
    load();
    enum class Spot { swatch, reset };
    struct Row {
        const char* what;
        Json colors;
        bool picker_open;
        int bg_row;
        Spot spot;
        std::optional<UiEvent> posted;
        bool selects;  // the row under the button was chosen instead
    };
    // Expected request: the settings key, the colour the chooser starts from, and the background's
    // own colour.
    const auto pick = [](const char* key, Rgb init, Rgb def) {
        return UiEvent{UiEventKind::pick_skin_bg_color, UiSkinBgColorRequest{key, init, def}};
    };
    const Json red = Json{{"glass:Clear", {255, 0, 12}}};
    const std::vector<Row> rows = {
        {"swatch asks for the chooser from the stored colour", red, false, 1, Spot::swatch,
         pick("glass:Clear", {255, 0, 12}, {0, 0, 0}), false},
        {"swatch with nothing stored starts from the own colour", Json::object(), false, 2, Spot::swatch,
         pick("glass:Tinted", {16, 32, 48}, {16, 32, 48}), false},
        {"the older key form is where the chooser starts", Json{{"glass:bg2.png", {1, 2, 3}}}, false, 2, Spot::swatch,
         pick("glass:Tinted", {1, 2, 3}, {16, 32, 48}), false},
        // As a refused request would: the open chooser is brought forward, no second one asked for.
        {"swatch while the chooser is open raises it", red, true, 1, Spot::swatch,
         UiEvent{UiEventKind::raise_dialog, UiRaiseDialog{UiRaiseDialog::Refusal::silent}}, false},
        {"reset drops the stored colour", red, false, 1, Spot::reset,
         UiEvent{UiEventKind::reset_skin_bg_color, UiText{"glass:Clear"}}, false},
        {"reset while the chooser is open does nothing", red, true, 1, Spot::reset, std::nullopt, false},
        {"no reset button on the own colour: the row is chosen", Json::object(), false, 1, Spot::reset, std::nullopt,
         true},
    };
    for (const Row& row : rows) {
        host.settings().set("skin_bg_colors", row.colors);
        host.settings().set("skin_backgrounds", Json::object());
        host.bg_color_open = row.picker_open;
        host.posted.clear();
        host.applied.clear();
        auto m = open("n64");
        // The swatch sits 35 px left of the row's end, the reset button 4 px right of the swatch.
        const int y = row_y(row.bg_row);
        // Backgrounds column at 300, row inset 5, row 290 wide, swatch 35 from its end: 560, plus
        // 9 to the middle of the 18-wide swatch; reset is 560 + 18 + 4 = 582, plus 7 to the middle
        // of its 14-wide box.
        const int x = row.spot == Spot::swatch ? 300 + 5 + 290 - 35 + 9 : 300 + 5 + 290 - 35 + 18 + 4 + 7;
        at_ms(300'000 + 1000 * (&row - rows.data()));
        click(*m, x, y);
        if (row.posted) {
            ASSERT_EQ(host.posted.size(), 1u) << row.what;
            EXPECT_EQ(host.posted[0], *row.posted) << row.what;
        } else {
            EXPECT_TRUE(host.posted.empty()) << row.what;
        }
        // The chooser's flag goes up before the request, and only for one.
        EXPECT_EQ(host.bg_color_open, row.picker_open || (row.posted && row.spot == Spot::swatch)) << row.what;
        const Json chosen = host.settings().get("skin_backgrounds", Json::object());
        // Only the row with no reset button lets the click fall through and choose the background.
        EXPECT_EQ(chosen.contains("glass"), row.selects) << row.what;
        EXPECT_EQ(host.applied.size(), row.selects ? 1u : 0u) << row.what;
        EXPECT_TRUE(is_open(m));
    }
}

TEST_F(ChooserClicks, TabsSwitchTheListAndOkCloses) {
    add_skins("n64", 30);
    add_skins("snes", 2);
    load();
    auto m = open("n64");
    m->scroll_s = 40;
    at_ms(400'000);
    // Row 4 of the skins column scrolled by 40.
    click(*m, SKIN_X, row_y(4, 40));
    ASSERT_EQ(sel_index(*m), 4);
    dialogs._draw_modal();
    // Widgets 0 to 4 are the tabs in tab_types order (nes, snes, n64, ...), so 2 is n64 and 1
    // snes; widget 5 is OK.
    const auto tab = [&](int i) { return m->_ui_panel->widgets()[i]->rect; };
    // The active tab again: nothing changes.
    click(*m, tab(2).x + 5, tab(2).y + 5);
    EXPECT_EQ(m->ctrl_type, "n64");
    EXPECT_EQ(sel_index(*m), 4);
    EXPECT_EQ(m->scroll_s, 40);
    EXPECT_EQ(m->_dbl_last_idx, 4);
    // Another tab: new list, its first skin, top of both lists, memory cleared.
    click(*m, tab(1).x + 5, tab(1).y + 5);
    EXPECT_EQ(m->ctrl_type, "snes");
    EXPECT_EQ(m->skins, skins_for_type(host.skin_catalog, "snes"));
    EXPECT_EQ(sel_index(*m), 0);
    EXPECT_EQ(m->scroll_s, 0);
    EXPECT_EQ(m->_dbl_last_idx, -1);
    EXPECT_TRUE(is_open(m));
    // Back on n64 the list starts again at the top, on the choice just saved.
    click(*m, tab(2).x + 5, tab(2).y + 5);
    // The earlier click saved skin 4 as the n64 choice, so reopening the tab selects it.
    EXPECT_EQ(sel_index(*m), 4);
    EXPECT_EQ(m->scroll_s, 0);
    dialogs._draw_modal();
    const Rect ok = m->_ui_panel->widgets()[5]->rect;
    click(*m, ok.x + 3, ok.y + 3);
    EXPECT_FALSE(is_open(m));
}

TEST_F(ChooserClicks, ClickOutsideCloses) {
    add_skins("n64", 1);
    load();
    // 800 is wider than the largest layout's 720, so the dialog leaves a margin on the left to
    // click in.
    window(800, 560);
    auto m = open("n64");
    ASSERT_GT(m->rect->x, 0);
    dialogs.handle_click(m->rect->x - 1, 100, SDL_BUTTON_LEFT);
    EXPECT_FALSE(is_open(m));
}

TEST_F(ChooserClicks, AScaledDownDialogStillHitsTheRowUnderThePointer) {
    add_skins("n64", 6, {{"Day"}, {"Night"}});
    load();
    // The design size stays 600 x 400 and the dialog is shown at half scale, so each click maps
    // halved to GUI pixels.
    window(300, 200);  // half the smallest layout: drawn at 600 x 400, shown at 300 x 200
    auto m = open("n64");
    ASSERT_EQ(*m->_design_size, (Size{600, 400}));
    ASSERT_EQ(m->rect->w, 300);
    // Row 4's middle, taken to the screen and back.
    at_ms(600'000);
    // Middle of row 4: 74 + 80 + 10 = 164.
    click(*m, SKIN_X, 74 + 4 * 20 + 10);
    EXPECT_EQ(sel_index(*m), 4);
    dialogs._draw_modal();
    // Background row 1 of skin 4, chosen in the redrawn frame.
    click(*m, BG_X, 74 + 20 + 10);
    EXPECT_EQ(host.settings().get("skin_backgrounds", Json::object()).value(m->skins[4]->rel_dir, ""), "Night");
}

TEST_F(ChooserClicks, NoSkinsNoClicks) {
    // Skins exist only for snes, so the n64 tab lists none.
    add_skins("snes", 1);
    load();
    auto m = open("n64");
    at_ms(500'000);
    click(*m, SKIN_X, row_y(0));
    click(*m, BG_X, row_y(0));
    EXPECT_TRUE(host.applied.empty());
    // Clicks on empty lists leave the double-click memory unset.
    EXPECT_EQ(m->_dbl_last_col, -1);
    EXPECT_TRUE(host.posted.empty());
}

}  // namespace
}  // namespace korvi::ui
