/*
 * Tests for the menu-combination editor dialog, run through the EditorsRig fixture. Each test sets
 * the combination the host reports, opens the editor and draws one frame so that widgets and their
 * rects exist. It then acts on the typed MenuComboRecord, either directly with menu_combo_action
 * or through press and the dialog dispatcher. The checks cover tab order, labels and the active
 * tab, the button pictures, the toggle rules, checking and posting a save, and cancel. They also
 * cover the helpers for art paths, hit tests and offered buttons.
 */
#include <gtest/gtest.h>

#include "editors_fixture.h"

namespace korvi::ui {
namespace {

using editors_testing::EditorsRig;

// Keeps the pairs in the order given, so a test can feed the device order and check that the
// editor reorders it.
MenuCombo combo(std::vector<std::pair<std::string, std::vector<std::string>>> entries) {
    return MenuCombo{std::move(entries)};
}

struct MenuComboEditor : EditorsRig {
    // Every test starts with the shipped art; ButtonsWithoutAPictureAreNotOffered replaces
    // host.art_root to run without it.
    MenuComboEditor() { use_shipped_art(); }

    // Returns nullptr when the slot stays closed, which is how
    // NothingOpensWithoutAUsableCombination sees a refusal; otherwise one draw builds the widgets
    // before the record is handed back.
    std::shared_ptr<MenuComboRecord> open_editor(std::optional<MenuCombo> device) {
        host.device_menu_combo = std::move(device);
        _open_menu_combo_modal(dialogs);
        if (!dialogs.is_open()) return nullptr;
        draw();
        return open_record<MenuComboRecord>();
    }
    // Skips the dispatcher by calling menu_combo_action with a button_toggle action whose tuple is
    // (tag, button), and returns whether it was handled.
    bool toggle(const std::shared_ptr<MenuComboRecord>& m, const std::string& tag, const std::string& button) {
        return menu_combo_action(dialogs, m, WidgetAction(MenuComboAction::button_toggle, ActionTuple{{tag, button}}));
    }
    std::vector<std::string> list(const std::shared_ptr<MenuComboRecord>& m, const std::string& tag) {
        const auto* l = m->draft.find(tag);
        return l ? *l : std::vector<std::string>{"<none>"};
    }
};

// Whatever order the device gives, tabs and draft follow GC, N64, WCC, and a tag outside those
// three (SNES here) is dropped from both.
TEST_F(MenuComboEditor, TabsFollowTheFixedOrderWhateverTheDeviceOrder) {
    struct Row {
        const char* what;
        MenuCombo device;
        std::vector<std::string> tabs;
        std::vector<std::string> labels;
    };
    const Row rows[] = {
        {"all three", combo({{"WCC", {"Home"}}, {"N64", {"Start"}}, {"GC", {"Start"}}}), {"GC", "N64", "WCC"},
         {"GameCube", "N64", "Wii"}},
        {"GC only", combo({{"GC", {"A", "B"}}}), {"GC"}, {"GameCube"}},
        {"other tags left out", combo({{"SNES", {"L"}}, {"N64", {"A"}}}), {"N64"}, {"N64"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto m = open_editor(r.device);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->tab_types, r.tabs);
        std::vector<std::string> draft_tags, labels;
        // The draft's entries must come out in the same order as tab_types, not in the device
        // order.
        for (const auto& [tag, buttons] : m->draft.entries) draft_tags.push_back(tag);
        EXPECT_EQ(draft_tags, r.tabs);
        // Labels are read from TabWidget text in widget order, so this also checks the order in
        // which tabs are drawn.
        for (const auto& w : widgets())
            if (const auto* tab = dynamic_cast<const TabWidget*>(w.get())) labels.push_back(tab->text);
        EXPECT_EQ(labels, r.labels);
    }
}

TEST_F(MenuComboEditor, NothingOpensWithoutAUsableCombination) {
    // The three refusals are no combination, an empty one, and one whose only tag (NES) has no
    // tab.
    for (const std::optional<MenuCombo>& device :
         {std::optional<MenuCombo>{}, std::optional<MenuCombo>{combo({})}, std::optional<MenuCombo>{combo({{"NES", {"A"}}})}}) {
        EXPECT_EQ(open_editor(device), nullptr);
        EXPECT_FALSE(dialogs.is_open());
    }
}

// A skin that matches a present tab picks it: n64 gives N64 and classiccontroller gives WCC.
// Otherwise the first tab in the fixed order wins, so nes with GC and N64 gives GC, and no skin
// with WCC and N64 gives N64.
TEST_F(MenuComboEditor, TheShownSkinPicksTheFirstTab) {
    struct Row {
        std::string skin;
        MenuCombo device;
        std::string active;
    };
    const Row rows[] = {
        {"n64", combo({{"GC", {"A"}}, {"N64", {"A"}}}), "N64"},
        {"nes", combo({{"GC", {"A"}}, {"N64", {"A"}}}), "GC"},
        {"n64", combo({{"GC", {"A"}}, {"WCC", {"A"}}}), "GC"},
        {"classiccontroller", combo({{"GC", {"A"}}, {"WCC", {"A"}}}), "WCC"},
        {"", combo({{"WCC", {"A"}}, {"N64", {"A"}}}), "N64"},
    };
    for (const Row& r : rows) {
        // An empty skin string in the table means no skin is shown, so host.skin becomes nullptr.
        host.skin = r.skin.empty() ? nullptr : skin_of(r.skin);
        EXPECT_EQ(open_editor(r.device)->active_ctrl_type, r.active) << r.skin;
    }
}

// The GC tab offers 12 buttons. A picture is selected exactly when its button is in the device
// list, and each one carries the toggle action for ("GC", its name).
TEST_F(MenuComboEditor, GameCubePickerShowsTheDeviceButtonsSelected) {
    const auto m = open_editor(combo({{"GC", {"A", "B"}}}));
    std::size_t pictures = 0;
    for (const auto& w : widgets()) {
        const auto* img = dynamic_cast<const ImageButtonWidget*>(w.get());
        if (!img) continue;
        ++pictures;
        EXPECT_EQ(img->is_selected, img->btn_name == "A" || img->btn_name == "B") << img->btn_name;
        EXPECT_EQ(img->action,
                  WidgetAction(MenuComboAction::button_toggle, ActionTuple{{std::string("GC"), img->btn_name}}));
    }
    EXPECT_EQ(pictures, 12u);  // every button of the tab has its picture
    // Worked positions: A of each tab on a 388-wide picker area at (16, 82).
    struct Row {
        std::string tag;
        Point centre;
    };
    // The centre is rect.x + w / 2 with integer division, so an odd width rounds down.
    for (const Row& r : {Row{"N64", {303, 202}}, Row{"GC", {334, 179}}, Row{"WCC", {378, 165}}}) {
        const auto mm = open_editor(combo({{r.tag, {"A"}}}));
        // ASSERT stops the row before a null widget would be dereferenced.
        const ModalWidget* a = find(MenuComboAction::button_toggle, ActionTuple{{r.tag, std::string("A")}});
        ASSERT_TRUE(a) << r.tag;
        EXPECT_EQ(a->rect.x + a->rect.w / 2, r.centre.x) << r.tag;
        EXPECT_EQ(a->rect.y + a->rect.h / 2, r.centre.y) << r.tag;
    }
}

// Rules shown by the rows: the only selected button cannot be deselected, a new button is
// appended, and picking one D-pad direction removes its opposite before appending. For example,
// {D-down, R} plus D-up gives {R, D-up}, not an in-place swap. A button the tab does not picture
// still counts as selected.
TEST_F(MenuComboEditor, ToggleTable) {
    struct Row {
        const char* what;
        std::vector<std::string> before;
        std::string click;
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {"the last button stays", {"A"}, "A", {"A"}},
        {"deselect one of two", {"A", "L"}, "A", {"L"}},
        {"select appends", {"A"}, "L", {"A", "L"}},
        {"D-left replaces D-right", {"A", "D-right"}, "D-left", {"A", "D-left"}},
        {"D-up replaces D-down", {"D-down", "R"}, "D-up", {"R", "D-up"}},
        {"a button the tab does not offer counts", {"Home"}, "A", {"Home", "A"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The GC entry is there only to prove that a toggle on N64 leaves other tabs alone.
        const auto m = open_editor(combo({{"N64", r.before}, {"GC", {"A"}}}));
        EXPECT_TRUE(toggle(m, "N64", r.click));
        EXPECT_EQ(list(m, "N64"), r.after);
        EXPECT_EQ(list(m, "GC"), (std::vector<std::string>{"A"}));
    }
    // Home is the only button on GC, so the last-button rule keeps it even though GC offers no
    // Home picture.
    const auto m = open_editor(combo({{"GC", {"Home"}}}));
    EXPECT_TRUE(toggle(m, "GC", "Home"));  // kept, though the GC picker does not offer it
    EXPECT_EQ(list(m, "GC"), (std::vector<std::string>{"Home"}));
    // The toggle is still reported handled, but no entry is added for a tab the draft does not
    // hold.
    EXPECT_TRUE(toggle(m, "N64", "A"));  // a tab the draft does not hold
    EXPECT_EQ(m->draft.entries.size(), 1u);
}

// The same button_toggle action routed through the dispatcher has the same effect as a direct
// toggle.
TEST_F(MenuComboEditor, PressingAPictureTogglesThroughTheDispatcher) {
    const auto m = open_editor(combo({{"N64", {"A"}}}));
    EXPECT_TRUE(press(MenuComboAction::button_toggle, ActionTuple{{std::string("N64"), std::string("L")}}));
    EXPECT_EQ(list(m, "N64"), (std::vector<std::string>{"A", "L"}));
}

// Switching to the tab that is already active, after a draw, is still handled and changes nothing.
// Edits made on GC survive both switches.
TEST_F(MenuComboEditor, TabSwitchKeepsTheDraftOfEveryTab) {
    const auto m = open_editor(combo({{"N64", {"A"}}, {"GC", {"B"}}}));
    toggle(m, "GC", "X");
    EXPECT_TRUE(press(MenuComboAction::tab_switch, std::string("N64")));
    EXPECT_EQ(m->active_ctrl_type, "N64");
    draw();
    EXPECT_TRUE(press(MenuComboAction::tab_switch, std::string("N64")));
    EXPECT_EQ(m->active_ctrl_type, "N64");
    EXPECT_EQ(list(m, "GC"), (std::vector<std::string>{"B", "X"}));
}

// A save with any empty tab posts nothing, shows one toast naming that tab for 2.5 seconds, and
// leaves the dialog open for further edits.
TEST_F(MenuComboEditor, SaveChecksForEmptyTabsThenPostsACopy) {
    auto m = open_editor(combo({{"N64", {}}, {"GC", {"A"}}}));
    EXPECT_TRUE(press(MenuComboAction::save));
    EXPECT_TRUE(host.posted.empty());
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0].text, "N64 must have at least one button selected.");
    EXPECT_EQ(host.toasts[0].color, (Rgb{220, 80, 80}));
    EXPECT_DOUBLE_EQ(host.toasts[0].seconds, 2.5);
    EXPECT_TRUE(dialogs.is_open());

    // With N64 no longer empty the save goes through, and the posted combination lists GC before
    // N64, in the fixed tab order.
    toggle(m, "N64", "Z");
    EXPECT_TRUE(press(MenuComboAction::save));
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].kind, UiEventKind::menu_combo_save);
    const auto* sent = std::get_if<UiMenuComboSave>(&host.posted[0].payload);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->combo, combo({{"GC", {"A"}}, {"N64", {"Z"}}}));
    // The payload is held apart from the draft: adding B to GC afterwards leaves the posted GC
    // list at one button.
    toggle(m, "GC", "B");  // later edits do not touch what was posted
    EXPECT_EQ(sent->combo.find("GC")->size(), 1u);
    EXPECT_TRUE(dialogs.is_open());  // open until the answer arrives

    // An unchanged draft is sent as it is.
    m = open_editor(combo({{"WCC", {"Minus", "Plus"}}, {"GC", {"Start"}}}));
    // Posts from the earlier save are cleared so this save's event is the only one counted.
    host.posted.clear();
    press(MenuComboAction::save);
    ASSERT_EQ(host.posted.size(), 1u);
    // Tags come out in the fixed order (GC before WCC), while the buttons within a tab keep their
    // draft order (Minus, Plus).
    EXPECT_EQ(std::get<UiMenuComboSave>(host.posted[0].payload).combo,
              combo({{"GC", {"Start"}}, {"WCC", {"Minus", "Plus"}}}));
}

// Clearing the entries reaches a state the dialog's own controls cannot make. Saving it is still
// handled but posts nothing, and it shows a different toast for 3.0 seconds.
TEST_F(MenuComboEditor, AnEmptyDraftIsNeverSent) {
    auto m = open_editor(combo({{"N64", {"A"}}}));
    ASSERT_TRUE(m);
    m->draft.entries.clear();
    host.posted.clear();
    host.toasts.clear();
    EXPECT_TRUE(menu_combo_action(dialogs, m, WidgetAction(MenuComboAction::save)));
    EXPECT_TRUE(host.posted.empty());
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0].text, "Failed to update menu combo.");
    EXPECT_EQ(host.toasts[0].color, (Rgb{220, 80, 80}));
    EXPECT_DOUBLE_EQ(host.toasts[0].seconds, 3.0);
}

// Cancel closes the dialog and throws the draft away, so a reopen shows only the device's A
// without the B toggled before. A left press at (2, 2) then closes the editor as well.
TEST_F(MenuComboEditor, CancelDropsTheDraftAndAClickOutsideCloses) {
    auto m = open_editor(combo({{"N64", {"A"}}}));
    toggle(m, "N64", "B");
    EXPECT_TRUE(press(MenuComboAction::cancel));
    EXPECT_FALSE(dialogs.is_open());
    m = open_editor(combo({{"N64", {"A"}}}));
    EXPECT_EQ(list(m, "N64"), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(dialogs.handle_click(2, 2, SDL_BUTTON_LEFT));
    EXPECT_FALSE(dialogs.is_open());
}

TEST_F(MenuComboEditor, ButtonsWithoutAPictureAreNotOffered) {
    // art_root now points at an empty directory, so no button picture can be found.
    host.art_root = art.path().string();  // no art at all
    const auto m = open_editor(combo({{"N64", {"A"}}}));
    ASSERT_TRUE(m);
    // With no pictures, no toggle widget is offered, but Save still is.
    EXPECT_EQ(find(MenuComboAction::button_toggle), nullptr);
    EXPECT_TRUE(find(MenuComboAction::save));
    // Writing one picture and drawing again makes only that button appear; the name C-left maps to
    // the file c_left.png.
    editors_testing::write_art(art.path(), "images/buttons/N64/c_left.png", 22, 22);
    draw();  // looked for again every frame
    EXPECT_TRUE(find(MenuComboAction::button_toggle, ActionTuple{{std::string("N64"), std::string("C-left")}}));
}

// Paths are images/buttons/<tag>/<name>, lower-cased with the hyphen turned to an underscore, and
// an empty tag gives an empty path. Round buttons (N64 C-up, GC-tab-less WCC X) are hit-tested as
// a circle inside the rect; the others are hit-tested as the rect itself.
TEST(MenuComboArt, PathsAndHitTest) {
    EXPECT_EQ(_get_button_image_path("N64", "D-up"), "images/buttons/N64/d_up.png");
    EXPECT_EQ(_get_button_image_path("WCC", "Zl"), "images/buttons/WCC/zl.png");
    EXPECT_EQ(_get_button_image_path("", "A"), "");
    const Rect r{0, 0, 22, 22};  // centre (11, 11), radius 11
    // (22, 11) is exactly 11 from the centre, so the circle's edge counts as inside.
    EXPECT_TRUE(_menu_combo_hit_test(r, "N64", "C-up", 22, 11));  // exactly r
    // (1, 1) is about 14.1 from (11, 11), beyond the radius of 11, so it misses the circle
    // although it lies inside the rect.
    EXPECT_FALSE(_menu_combo_hit_test(r, "N64", "C-up", 1, 1));
    EXPECT_TRUE(_menu_combo_hit_test(r, "N64", "L", 1, 1));
    // For rectangular buttons the right and bottom edges, x 22 and y 11 / y 22 here, fall outside.
    EXPECT_FALSE(_menu_combo_hit_test(r, "N64", "L", 22, 11));  // right edge outside
    EXPECT_FALSE(_menu_combo_hit_test(r, "N64", "L", 11, 22));  // bottom edge outside
    EXPECT_TRUE(_menu_combo_hit_test(r, "GC", "X", 1, 1));      // X is round only on the Wii pad
    EXPECT_FALSE(_menu_combo_hit_test(r, "WCC", "X", 1, 1));
    // A tag with no tab (SNES) falls back to the rectangle test.
    EXPECT_TRUE(_menu_combo_hit_test(r, "SNES", "A", 1, 1));
}

// The GC list has 12 buttons, which matches the picture count checked in
// GameCubePickerShowsTheDeviceButtonsSelected; N64 has 14 and WCC has 15.
TEST(MenuComboTabs, LabelsAndOfferedButtonsPerTag) {
    EXPECT_EQ(menu_combo_tab_order(), (std::vector<std::string>{"GC", "N64", "WCC"}));
    EXPECT_EQ(menu_combo_tab_labels(),
              (std::map<std::string, std::string>{{"N64", "N64"}, {"GC", "GameCube"}, {"WCC", "Wii"}}));
    const std::map<std::string, std::vector<std::string>> want{
        {"N64",
         {"A", "B", "Z", "Start", "D-up", "D-down", "D-left", "D-right", "C-up", "C-down", "C-left", "C-right", "L",
          "R"}},
        {"GC", {"A", "B", "X", "Y", "Z", "Start", "D-up", "D-down", "D-left", "D-right", "L", "R"}},
        {"WCC",
         {"A", "B", "X", "Y", "Zl", "Zr", "Home", "Minus", "Plus", "D-up", "D-down", "D-left", "D-right", "L", "R"}},
    };
    EXPECT_EQ(menu_combo_available_buttons(), want);
}

// Loads every offered button's picture from the real resource directory, and names the tag and
// button of any that fail to load.
TEST(MenuComboArt, EveryOfferedButtonHasItsPicture) {
    testing::Fakes<testing::FakeEditors> host;
    host.art_root = KORVI_RESOURCES_DIR;
    for (const auto& [tag, buttons] : menu_combo_available_buttons())
        for (const std::string& b : buttons)
            EXPECT_TRUE(host.load_button_image(_get_button_image_path(tag, b))) << tag << " " << b;
}

}  // namespace
}  // namespace korvi::ui
