/*
 * Tests for the skin search-directory dialog, checked against the fake host's settings, drawn
 * surface, posted events and desktop calls. The fixture writes the "skins_dirs" list into the
 * settings, opens the dialog and draws it once. It then reaches it in design coordinates, which
 * _modal_abs_rect maps onto the window for clicks and pixel reads. Tests change the record's
 * sel_idx or scroll directly and redraw to see what the next frame makes of them. Actions go
 * either through skin_dirs_action or through clicks on the panel buttons, which the installed
 * action handler routes.
 */
#include "ui/dialogs/skin_dirs_dialog.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/settings.h"
#include "render/constants.h"
#include "support/fake_host.h"
#include "ui/dialogs/actions.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/panel.h"
#include "ui/kit/text.h"

namespace korvi::ui {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh 300x230 fake host and a Dialogs built from its roles, so nothing carries
// over between tests.
class SkinDirs : public ::testing::Test {
protected:
    void SetUp() override {
        testing::init_sdl_for_tests();
        // Without this handler, clicks on the panel buttons would not reach the dialog's actions,
        // and the button-click checks would post nothing.
        dialogs.set_action_handler(handle_widget_action);
    }
    void set_dirs(const std::vector<std::string>& dirs) { host.settings().set("skins_dirs", dirs); }
    // Builds n distinct entries "dir0", "dir1" and so on, for tests that only need a count.
    std::vector<std::string> numbered(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back("dir" + std::to_string(i));
        return out;
    }
    // Draws once right after opening, so each test starts from a frame whose rects, hitboxes and
    // buttons are laid out.
    std::shared_ptr<SkinDirsRecord> open() {
        auto m = _open_skin_dirs_modal(dialogs);
        dialogs._draw_modal();
        return m;
    }
    // True only while this very record is the dialog's open modal; a replaced or closed dialog
    // gives false.
    bool is_open(const std::shared_ptr<SkinDirsRecord>& m) const {
        const auto open = dialogs.modal();
        return open && open->record() == m;
    }
    // Maps a design-space point to the window with a 1x1 rect, then sends a left click there.
    // Clicks follow the dialog's scaling this way.
    void click(const SkinDirsRecord& m, int x, int y) {
        const Rect r = _modal_abs_rect(m, Rect{x, y, 1, 1});
        dialogs.handle_click(r.x, r.y, SDL_BUTTON_LEFT);
    }
    // Reads the drawn GUI surface at the window pixel that the design-space point maps to.
    Rgba pixel(const SkinDirsRecord& m, int x, int y) const {
        const Rect r = _modal_abs_rect(m, Rect{x, y, 1, 1});
        return testing::pixel_at(host.gui.get(), r.x, r.y);
    }
    // The five buttons as drawn: label -> (rect, enabled).
    std::vector<std::pair<Rect, bool>> buttons(const SkinDirsRecord& m) const {
        std::vector<std::pair<Rect, bool>> out;
        for (const auto& w : m._ui_panel->widgets()) out.emplace_back(w->rect, w->enabled);
        return out;
    }
    // Writes a screenshot only when KORVI_PNG_DIR is set. Otherwise it does nothing.
    void save_png(const char* name) {
        if (const char* dir = std::getenv("KORVI_PNG_DIR"))
            IMG_SavePNG(host.gui.get(), (std::string(dir) + "/" + name).c_str());
    }

    // Three fake roles on a 300x230 window. This is the smallest layout the size tests use.
    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeSkins> host{300, 230};
    Dialogs dialogs{host.roles()};
};

TEST_F(SkinDirs, LayoutAtBothEndsOfTheSizeRange) {
    set_dirs({"skins", "/opt/more skins"});
    struct Row {
        int win_w, win_h;
        Size design;
        Rect list;  // design space
        int btn_x;
    };
    // Buttons sit 12 px right of the list: 12+150+12 = 174 and 12+450+12 = 474. At 900x700 the
    // design size is 600x320, not the window size.
    const std::vector<Row> rows = {
        {300, 230, {300, 230}, {12, 46, 150, 172}, 174},
        {900, 700, {600, 320}, {12, 46, 450, 262}, 474},
    };
    for (const Row& row : rows) {
        host.resize(row.win_w, row.win_h);
        auto m = open();
        EXPECT_EQ(*m->_design_size, row.design);
        EXPECT_EQ(m->list_rect, _modal_abs_rect(*m, row.list));
        const auto b = buttons(*m);
        ASSERT_EQ(b.size(), 5u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i].first, (Rect{row.btn_x, 46 + 36 * i, 114, 28}));
        // OK is anchored to the bottom edge. For 230 high: 230-40 = 190, and 190+28 = 218 =
        // 46+172, the list's bottom.
        EXPECT_EQ(b[4].first, (Rect{row.btn_x, row.design.h - 40, 114, 28}));
        // The OK button ends level with the list box.
        EXPECT_EQ(b[4].first.y + 28, row.list.y + row.list.h);
        ASSERT_EQ(m->row_hitboxes.size(), 2u);
        // Rows are 22 high on a 24 px pitch, inset 4 px on each side of the list. Row 1 starts at
        // 46+24+1 = 71.
        EXPECT_EQ(m->row_hitboxes[1], (std::pair<std::int64_t, Rect>{1, {16, 46 + 24 + 1, row.list.w - 8, 22}}));
        // The selected first row in the selection colour, the second on the list box's fill.
        const Rgba hov{render::MB_COL_ITEM_HOV.r, render::MB_COL_ITEM_HOV.g, render::MB_COL_ITEM_HOV.b, 255};
        // Samples 3 px inside each row's right edge and 12 px down, where the row's background
        // shows.
        EXPECT_EQ(pixel(*m, 16 + row.list.w - 8 - 3, 46 + 12), hov);
        EXPECT_EQ(pixel(*m, 16 + row.list.w - 8 - 3, 46 + 24 + 12), (Rgba{30, 30, 30, 255}));
    }
    save_png("skin_dirs_600.png");
}

TEST_F(SkinDirs, EmptyListState) {
    set_dirs({});
    auto m = open();
    EXPECT_EQ(m->sel_idx, -1);
    EXPECT_TRUE(m->row_hitboxes.empty());
    const auto b = buttons(*m);
    // With no entries only the first and last buttons are enabled. The test treats index 2 as
    // Remove and index 4 as OK.
    EXPECT_EQ((std::vector<bool>{b[0].second, b[1].second, b[2].second, b[3].second, b[4].second}),
              (std::vector<bool>{true, false, false, false, true}));
    int dim = 0;  // "No search directories configured" at (20, 51)
    // Counts grey pixels (equal channels, brighter than 40) in the area of the placeholder text.
    for (int y = 51; y < 66; ++y)
        for (int x = 20; x < 150; ++x)
            if (const Rgba p = pixel(*m, x, y); p.r > 40 && p.r == p.g && p.g == p.b) ++dim;
    EXPECT_GT(dim, 0);
    // A click inside the empty list finds no row hitbox, so sel_idx stays -1.
    click(*m, 60, 60);
    EXPECT_EQ(m->sel_idx, -1);
    SDL_MouseWheelEvent e{};
    e.y = -3;
    const Rect r = *m->list_rect;
    // A wheel over the empty list is still taken, but scroll cannot leave 0.
    EXPECT_TRUE(dialogs.handle_scroll(e, r.x + 5, r.y + 5));
    EXPECT_EQ(m->scroll, 0);
    // With no selection these actions are accepted but post nothing.
    for (const SkinDirsAction name : {SkinDirsAction::edit, SkinDirsAction::remove, SkinDirsAction::reveal})
        EXPECT_TRUE(skin_dirs_action(dialogs, m, WidgetAction(name)));
    EXPECT_TRUE(host.posted.empty());
    save_png("skin_dirs_empty.png");
}

TEST_F(SkinDirs, SelectionAndScrollAreClampedEveryFrame) {
    struct Row {
        const char* what;
        int entries;
        int win_h;
        std::int64_t sel, scroll;
        std::int64_t want_sel, want_scroll;
    };
    // Scroll is clamped to entries minus visible rows: 12-7 = 5 with list height 172/24 → 7 rows,
    // and 12-10 = 2 with 262/24 → 10 rows. Selection is clamped to 0..entries-1, or -1 when empty.
    const std::vector<Row> rows = {
        {"negative selection", 3, 230, -5, 0, 0, 0},
        {"selection past the end", 3, 230, 7, 0, 2, 0},
        {"12 entries, 7 rows: scroll up to 5", 12, 230, 0, 99, 0, 5},
        {"12 entries, 10 rows: scroll up to 2", 12, 320, 0, 99, 0, 2},
        {"negative scroll", 12, 230, 0, -4, 0, 0},
        {"emptied list", 0, 230, 4, 3, -1, 0},
    };
    for (const Row& row : rows) {
        // 230-high windows use the narrow width, the others 600 wide.
        host.resize(row.win_h == 230 ? 300 : 600, row.win_h);
        set_dirs(numbered(row.entries));
        auto m = open();
        m->sel_idx = row.sel;
        m->scroll = row.scroll;
        dialogs._draw_modal();
        EXPECT_EQ(m->sel_idx, row.want_sel) << row.what;
        EXPECT_EQ(m->scroll, row.want_scroll) << row.what;
        if (row.entries > 0) {
            // The first hitbox carries the entry index shown in the top row, which equals the
            // clamped scroll.
            EXPECT_EQ(m->row_hitboxes.front().first, row.want_scroll) << row.what;
        }
    }
}

TEST_F(SkinDirs, RowClicksSelectAndGapsDoNot) {
    set_dirs(numbered(12));
    auto m = open();  // rows at y 47..68, 71..92, ...; x 16..157
    struct Row {
        const char* what;
        int x, y;
        std::int64_t want;
    };
    // Rows cover y 47..68, 71..92, and so on. Clicks on the gap pixels 93-94, the 4 px list inset
    // or the strip between list and buttons leave the previous selection. The fourth row's top
    // pixel 47+72 = 119 selects 3.
    const std::vector<Row> rows = {
        {"second row", 40, 80, 1},
        {"gap between rows 2 and 3", 40, 93, 1},
        {"other gap pixel", 40, 94, 1},
        {"fourth row top pixel", 40, 47 + 3 * 24, 3},
        {"inset right of the row", 159, 80, 3},
        {"inset left of the row", 14, 80, 3},
        {"panel between the list and the buttons", 168, 150, 3},
        {"seventh row", 100, 47 + 6 * 24 + 10, 6},
    };
    for (const Row& row : rows) {
        click(*m, row.x, row.y);
        EXPECT_EQ(m->sel_idx, row.want) << row.what;
    }
    // Scrolled, a row selects the entry it shows.
    m->scroll = 4;
    dialogs._draw_modal();
    // y 50 lies in the first visible row, which shows entry 4 while scroll is 4.
    click(*m, 40, 50);
    EXPECT_EQ(m->sel_idx, 4);
    // Outside the dialog: taken, nothing changes, the dialog stays.
    host.resize(600, 400);
    dialogs._draw_modal();
    // The larger window leaves room left of the dialog. The click lands 5 px outside its rect.
    dialogs.handle_click(m->rect->x - 5, m->rect->y + 5, SDL_BUTTON_LEFT);
    EXPECT_TRUE(is_open(m));
    EXPECT_EQ(m->sel_idx, 4);
}

TEST_F(SkinDirs, AScaledDownDialogStillHitsTheRowUnderThePointer) {
    set_dirs(numbered(5));
    host.resize(150, 115);  // half the smallest layout
    auto m = open();
    ASSERT_EQ(*m->_design_size, (Size{300, 230}));
    ASSERT_EQ(m->rect->w, 150);
    // y = 47+72+11 = 130 in design space is row 3. After the 0.5 scale it maps to window y 65, and
    // that still selects row 3.
    click(*m, 60, 47 + 3 * 24 + 11);
    EXPECT_EQ(m->sel_idx, 3);
}

TEST_F(SkinDirs, WheelOnlyInsideTheList) {
    set_dirs(numbered(12));
    auto m = open();
    SDL_MouseWheelEvent e{};
    const Rect r = *m->list_rect;
    struct Row {
        int x, y, steps;
        bool taken;
        std::int64_t want;
    };
    // One step per wheel unit, negative moving down. 0→2, then 2+9 = 11 clamped to 5, then 4.
    // r.x+r.w is one past the right edge and (200,200) is outside, so neither is taken. 30 steps
    // up clamps to 0.
    const std::vector<Row> rows = {
        {r.x + 5, r.y + 5, -2, true, 2},    {r.x + 5, r.y + 5, -9, true, 5}, {r.x + 5, r.y + 5, 1, true, 4},
        {r.x + r.w, r.y + 5, -1, false, 4}, {200, 200, 3, false, 4},         {r.x + 5, r.y + 5, 30, true, 0},
    };
    for (const Row& row : rows) {
        e.y = row.steps;
        EXPECT_EQ(dialogs.handle_scroll(e, row.x, row.y), row.taken);
        EXPECT_EQ(m->scroll, row.want);
    }
}

TEST_F(SkinDirs, ActionsPostForTheLogicThread) {
    set_dirs({"a", "b", "c"});
    auto m = open();
    m->sel_idx = 2;
    struct Row {
        WidgetAction action;
        std::optional<UiEvent> posted;
    };
    // An explicit index wins, e.g. edit with 1. Without one, edit uses sel_idx 2. Index 3 (past
    // the three entries) and -1 post nothing. Add carries no index.
    const std::vector<Row> rows = {
        {WidgetAction(SkinDirsAction::add), UiEvent{UiEventKind::skin_dirs_add, {}}},
        {WidgetAction(SkinDirsAction::edit, std::int64_t{1}), UiEvent{UiEventKind::skin_dirs_edit, UiIndex{1}}},
        {WidgetAction(SkinDirsAction::edit), UiEvent{UiEventKind::skin_dirs_edit, UiIndex{2}}},
        {WidgetAction(SkinDirsAction::remove, std::int64_t{0}), UiEvent{UiEventKind::skin_dirs_remove, UiIndex{0}}},
        {WidgetAction(SkinDirsAction::remove, std::int64_t{3}), std::nullopt},
        {WidgetAction(SkinDirsAction::edit, std::int64_t{-1}), std::nullopt},
    };
    for (const Row& row : rows) {
        host.posted.clear();
        EXPECT_TRUE(skin_dirs_action(dialogs, m, row.action)) << row.action.id.value();
        if (row.posted)
            EXPECT_EQ(host.posted, std::vector<UiEvent>{*row.posted}) << row.action.id.value();
        else
            EXPECT_TRUE(host.posted.empty()) << row.action.id.value();
        EXPECT_TRUE(is_open(m));
    }
    // An action of another dialog's kind is refused, not taken.
    EXPECT_FALSE(skin_dirs_action(dialogs, m, WidgetAction(SkinAction::tab_switch, std::string("n64"))));
    // Through the buttons: Remove names the selection of the frame that drew it.
    host.posted.clear();
    m->sel_idx = 1;
    dialogs._draw_modal();
    // sel_idx is changed to 1 and redrawn first, so the Remove button carries the new selection.
    const Rect remove = buttons(*m)[2].first;
    click(*m, remove.x + 5, remove.y + 5);
    EXPECT_EQ(host.posted, (std::vector<UiEvent>{{UiEventKind::skin_dirs_remove, UiIndex{1}}}));
    const Rect ok = buttons(*m)[4].first;
    click(*m, ok.x + 5, ok.y + 5);
    EXPECT_FALSE(is_open(m));
}

TEST_F(SkinDirs, SelectionKeepsItsIndexWhenTheListChanges) {
    set_dirs({"a", "b", "c"});
    auto m = open();
    m->sel_idx = 2;
    set_dirs({"a", "b"});  // the logic thread removed the selected last entry
    dialogs._draw_modal();
    // Three entries → two clamps selection 2 down to 1. Adding an entry afterwards does not move
    // it back.
    EXPECT_EQ(m->sel_idx, 1);
    set_dirs({"a", "b", "new"});  // an add leaves the selection where it was
    dialogs._draw_modal();
    EXPECT_EQ(m->sel_idx, 1);
    set_dirs({});
    dialogs._draw_modal();
    EXPECT_EQ(m->sel_idx, -1);
    EXPECT_TRUE(m->row_hitboxes.empty());
}

TEST_F(SkinDirs, LongEntriesAreCutToTheirRow) {
    const std::string long_entry = "/home/someone/a/rather/deep/folder/of/skins/that/never/ends/here";
    set_dirs({long_entry});
    auto m = open();
    const Rect row = m->row_hitboxes.at(0).second;
    // Tracks the rightmost bright grey text pixel in the row, scanning past the row to x 170. The
    // text must end 8 to 40 px before the row's right edge.
    int right = 0;
    for (int y = row.y; y < row.y + row.h; ++y)
        for (int x = row.x; x < 170; ++x)
            if (const Rgba p = pixel(*m, x, y); p.r > 150 && p.r == p.g) right = std::max(right, x);
    EXPECT_GT(right, row.x + row.w - 40);
    EXPECT_LT(right, row.x + row.w - 8);
    // Ellipsizing to the row width minus 16 px must replace the tail with "...".
    const std::string shown = _ellipsize(host.fonts()._mb_font, long_entry, row.w - 16);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    save_png("skin_dirs_long.png");
}

TEST_F(SkinDirs, ShowInFilesOnlyOpensExistingFolders) {
    const fs::path base = host.tmp.path();
    fs::create_directories(base / "skins");
    fs::create_directories(base / "other dir");
    std::ofstream(base / "notes.txt") << "x";
    struct Row {
        const char* what;
        std::string entry;
        std::vector<std::string> shown;
    };
    // Relative entries resolve against the fake host's temp folder, with "." and ".." collapsed
    // and the trailing slash dropped. Missing paths and plain files show nothing.
    const std::vector<Row> rows = {
        {"relative to the application folder", "skins", {(base / "skins").string()}},
        {"dot parts collapsed", "./skins/../other dir/", {(base / "other dir").string()}},
        {"absolute", (base / "other dir").string(), {(base / "other dir").string()}},
        {"a folder that is not there", "gone", {}},
        {"a file", "notes.txt", {}},
        {"an absolute file", (base / "notes.txt").string(), {}},
    };
    for (const Row& row : rows) {
        set_dirs({row.entry});
        auto m = open();
        // Cleared after opening, so each row checks only what the reveal action did.
        host.desktop_seam.shown_dirs.clear();
        host.toasts.clear();
        EXPECT_TRUE(skin_dirs_action(dialogs, m, WidgetAction(SkinDirsAction::reveal, std::int64_t{0}))) << row.what;
        EXPECT_EQ(host.desktop_seam.shown_dirs, row.shown) << row.what;
        EXPECT_TRUE(host.toasts.empty()) << row.what;  // failures are silent
        EXPECT_TRUE(is_open(m));
    }
}

}  // namespace
}  // namespace korvi::ui
