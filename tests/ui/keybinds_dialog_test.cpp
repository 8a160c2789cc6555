/*
 * Tests the list dialog that shows the stored keybindings of one controller type at a time. It
 * covers opening on a type, tab labels with counts, selection, row and checkbox clicks, the add,
 * edit and remove actions, the master switch, and wheel scrolling. The fixture stores five records
 * of mixed types and gives them to a recording engine, so tests can see which records the engine
 * treats as active after each change. Selection, payloads and hitboxes use positions in the whole
 * list, not within the shown type.
 */
#include <gtest/gtest.h>

#include "editors_fixture.h"
#include "keys/keybinds.h"
#include "ui/dialogs/keybind_store.h"

namespace korvi::ui {
namespace {

using editors_testing::bind;
using editors_testing::EditorsRig;
using Json = nlohmann::ordered_json;

struct KeybindsList : EditorsRig {
    testing::RecordingInjector injector;
    KeybindEngine engine{injector};

    KeybindsList() {
        host.keybinds = &engine;
        // Positions 0..4: two N64 bindings around an NES one, then a disabled N64 one and a SNES one.
        set_binds(Json::array({bind("n64", {"a"}, "f1", "Split"), bind("nes", {"start"}, "f2"),
                               bind("n64", {"l", "r"}, "f3"), bind("n64", {"z"}, "f4", "", false),
                               bind("snes", {"x"}, "f5")}));
        // The engine gets the same records, so its active list starts in step with the store.
        engine.set_bindings(binds());
    }

    // Writes the master switch into settings before opening; the draw then fills the hitboxes and
    // the enabled state of the buttons.
    std::shared_ptr<KeybindsRecord> open_list(const std::string& type = "n64", std::int64_t sel = -1,
                                              bool master = true) {
        host.settings().set("keybinds_enabled", master);
        open_keybinds(dialogs, type, sel);
        draw();
        return open_record<KeybindsRecord>();
    }
    // Returns the rect drawn for a whole-list position; if none was drawn, it fails the test and
    // returns an empty rect.
    Rect hitbox(const std::vector<std::pair<std::int64_t, Rect>>& list, std::int64_t pos) {
        for (const auto& [p, r] : list)
            if (p == pos) return r;
        ADD_FAILURE() << "no hitbox for " << pos;
        return {};
    }
    std::vector<bool> enabled_flags() {
        std::vector<bool> flags;
        // One flag per stored record, in list order, as binding_enabled reads it.
        for (const auto& b : binds()) flags.push_back(binding_enabled(b));
        return flags;
    }
};

TEST_F(KeybindsList, OpeningPicksAControllerType) {
    struct Row {
        const char* what;
        std::string arg, last_ctrl, skin;
        std::string shown;
    };
    // The type comes from the argument when it is a known type, else the live controller, else the
    // shown skin, else n64; "N64" is not known because matching is exact. Selection is -1 right
    // after opening.
    const Row rows[] = {
        {"nothing known", "", "", "", "n64"},
        {"argument", "snes", "nes", "", "snes"},
        {"not a type: live controller", "N64", "gamecube", "", "gamecube"},
        {"not a type: shown skin", "wii", "", "classiccontroller", "classiccontroller"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host.last_ctrl = r.last_ctrl;
        host.skin = r.skin.empty() ? nullptr : skin_of(r.skin);
        open_keybinds(dialogs, r.arg);
        const auto m = open_record<KeybindsRecord>();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->ctrl_type, r.shown);
        EXPECT_EQ(m->sel_idx, -1);
        // The list is not dismissed by a click outside it.
        EXPECT_FALSE(modal_kind_info(ModalKind::keybinds).outside_dismiss);
    }
}

TEST_F(KeybindsList, TabsCountEveryBindingOfTheirType) {
    open_list();
    std::vector<std::string> labels;
    for (const auto& w : widgets())
        if (const auto* tab = dynamic_cast<const TabWidget*>(w.get())) labels.push_back(tab->text);
    // Tabs keep a fixed order. Each shows its count of stored records, disabled ones included (N64
    // counts position 3), and a type with none shows no count.
    EXPECT_EQ(labels, (std::vector<std::string>{"NES (1)", "SNES (1)", "N64 (3)", "GameCube", "Wii CC"}));
}

TEST_F(KeybindsList, SelectionFallsToTheFirstRowOfTheShownType) {
    // A selection outside the shown type falls to the type's first row, and a type with no rows
    // selects -1.
    EXPECT_EQ(open_list("n64", 1)->sel_idx, 0);  // 1 is the NES binding
    EXPECT_EQ(open_list("n64", 3)->sel_idx, 3);
    EXPECT_EQ(open_list("gamecube", 2)->sel_idx, -1);
    EXPECT_EQ(open_list("nes")->sel_idx, 1);
    const auto m = open_list("n64", 2);
    // The edit and remove buttons carry the selected whole-list position as their payload.
    EXPECT_EQ(find(KeybindsAction::edit)->action->payload, ActionPayload(std::int64_t{2}));
    EXPECT_EQ(find(KeybindsAction::remove)->action->payload, ActionPayload(std::int64_t{2}));
    // Hit lists hold positions in the whole list.
    ASSERT_EQ(m->row_hitboxes.size(), 3u);
    // N64 records sit at positions 0, 2 and 3, so the second row holds 2 and the third box holds
    // 3.
    EXPECT_EQ(m->row_hitboxes[1].first, 2);
    EXPECT_EQ(m->chk_hitboxes[2].first, 3);
}

TEST_F(KeybindsList, ClicksOnRowsAndBoxes) {
    struct Row {
        const char* what;
        bool master;
        bool on_box;
        std::int64_t pos;
        std::int64_t sel_after;
        std::vector<bool> enabled_after;
    };
    const std::vector<bool> unchanged{true, true, true, false, true};
    // With the switch on, a row click selects the record, and a box click flips that record's flag
    // and selects it. With the switch off, both clicks are taken but the selection stays at 0 and
    // no flag changes.
    const Row rows[] = {
        {"row selects", true, false, 2, 2, unchanged},
        {"box toggles one record and selects it", true, true, 2, 2, {true, true, false, false, true}},
        {"box turns a disabled record on", true, true, 3, 3, {true, true, true, true, true}},
        {"master off: row swallowed", false, false, 2, 0, unchanged},
        {"master off: box swallowed", false, true, 2, 0, unchanged},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Records are reset for every row, since box clicks change them.
        set_binds(Json::array({bind("n64", {"a"}, "f1", "Split"), bind("nes", {"start"}, "f2"),
                               bind("n64", {"l", "r"}, "f3"), bind("n64", {"z"}, "f4", "", false),
                               bind("snes", {"x"}, "f5")}));
        const auto m = open_list("n64", 0, r.master);
        const Rect target = hitbox(r.on_box ? m->chk_hitboxes : m->row_hitboxes, r.pos);
        EXPECT_TRUE(press_design(centre_of(target)));
        EXPECT_EQ(m->sel_idx, r.sel_after);
        EXPECT_EQ(enabled_flags(), r.enabled_after);
        EXPECT_EQ(open_kind(), ModalKind::keybinds);
    }
}

TEST_F(KeybindsList, BoxClickDisablesTheRecordAndTheEngineFollows) {
    Json raw = Json::array({bind("n64", {"a"}, "f1")});
    set_binds(raw);
    engine.set_bindings(binds());
    const auto m = open_list();
    EXPECT_EQ(engine.active_bindings().size(), 1u);
    // The click writes enabled false into the store, and the engine drops the record at once.
    press_design(centre_of(m->chk_hitboxes.at(0).second));
    EXPECT_EQ(binds()[0]["enabled"], false);
    EXPECT_TRUE(engine.active_bindings().empty());
}

TEST_F(KeybindsList, StaleHitboxesOutsideTheListChangeNothing) {
    const auto m = open_list();
    // The box for position 3 comes from a draw with five records. After the store shrinks to one,
    // the click lands where no record is, and it is taken without changing anything.
    const Rect box = hitbox(m->chk_hitboxes, 3);
    set_binds(Json::array({bind("n64", {"a"}, "f1")}));  // changed elsewhere before the next frame
    EXPECT_TRUE(press_design(centre_of(box)));
    EXPECT_EQ(binds().size(), 1u);
    EXPECT_EQ(binds()[0]["enabled"], true);
}

TEST_F(KeybindsList, ButtonsFollowTheMasterSwitch) {
    struct Row {
        bool master;
        std::string type;
        bool add, edit, remove;
    };
    // Add needs only the switch on; edit and remove also need a selected row. Close and the switch
    // stay enabled in every row.
    const Row rows[] = {
        {true, "n64", true, true, true},
        {true, "gamecube", true, false, false},  // no bindings, nothing selected
        {false, "n64", false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type + (r.master ? " on" : " off"));
        open_list(r.type, -1, r.master);
        EXPECT_EQ(find(KeybindsAction::add)->enabled, r.add);
        EXPECT_EQ(find(KeybindsAction::edit)->enabled, r.edit);
        EXPECT_EQ(find(KeybindsAction::remove)->enabled, r.remove);
        EXPECT_TRUE(find(CommonAction::close_modal)->enabled);
        EXPECT_TRUE(find(KeybindsAction::enable_toggle)->enabled);
    }
}

TEST_F(KeybindsList, RemoveThenTheNextSelection) {
    auto m = open_list("n64", 2);
    // Removing position 2 moves later records up and clears the selection; the next draw then
    // picks the type's first row. The engine keeps three active records: of the four enabled ones,
    // position 2 is gone.
    EXPECT_TRUE(press(KeybindsAction::remove));
    EXPECT_EQ(binds().size(), 4u);
    EXPECT_EQ(binds()[2]["key"], "f4");  // later bindings moved up
    EXPECT_EQ(m->sel_idx, -1);
    EXPECT_EQ(engine.active_bindings().size(), 3u);
    draw();
    EXPECT_EQ(m->sel_idx, 0);

    // Removing NES's only record leaves the type empty, so the draw selects -1.
    m = open_list("nes");
    EXPECT_TRUE(press(KeybindsAction::remove));
    draw();
    EXPECT_EQ(m->sel_idx, -1);
    EXPECT_TRUE(_keybinds_for_type(host.settings(), "nes").empty());
}

TEST_F(KeybindsList, ActionTable) {
    struct Row {
        const char* what;
        WidgetAction action;
        bool handled;
        ModalKind open_after;
        std::int64_t edit_idx;  // of the editor, when one opens
        std::size_t binds_after;
    };
    using A = WidgetAction;
    // The list opens on n64 with position 2 selected. Edit opens the editor on the payload
    // position, or on the selection when there is no payload. A payload of -1 or past the end is
    // taken but opens nothing, and remove past the end does the same. An action of another
    // dialog's kind is not handled. edit_idx is checked only where the editor opens.
    const Row rows[] = {
        {"add", A(KeybindsAction::add), true, ModalKind::keybind_edit, -1, 5},
        {"edit the payload", A(KeybindsAction::edit, std::int64_t{3}), true, ModalKind::keybind_edit, 3, 5},
        {"edit the selection", A(KeybindsAction::edit), true, ModalKind::keybind_edit, 2, 5},
        {"edit -1", A(KeybindsAction::edit, std::int64_t{-1}), true, ModalKind::keybinds, 0, 5},
        {"edit past the end", A(KeybindsAction::edit, std::int64_t{5}), true, ModalKind::keybinds, 0, 5},
        {"remove past the end", A(KeybindsAction::remove, std::int64_t{9}), true, ModalKind::keybinds, 0, 5},
        {"remove the selection", A(KeybindsAction::remove), true, ModalKind::keybinds, 0, 4},
        {"another kind's name", A(KeybindEditAction::save), false, ModalKind::keybinds, 0, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        set_binds(Json::array({bind("n64", {"a"}, "f1", "Split"), bind("nes", {"start"}, "f2"),
                               bind("n64", {"l", "r"}, "f3"), bind("n64", {"z"}, "f4", "", false),
                               bind("snes", {"x"}, "f5")}));
        const auto m = open_list("n64", 2);
        EXPECT_EQ(keybinds_action(dialogs, m, r.action), r.handled);
        EXPECT_EQ(open_kind(), r.open_after);
        if (r.open_after == ModalKind::keybind_edit) {
            const auto e = open_record<KeybindEditRecord>();
            EXPECT_EQ(e->edit_idx, r.edit_idx);
            EXPECT_EQ(e->ctrl_type, "n64");
        }
        EXPECT_EQ(binds().size(), r.binds_after);
    }
}

TEST_F(KeybindsList, TabSwitchResetsSelectionAndScrollOnlyForAnotherTab) {
    const auto m = open_list("n64", 3);
    m->scroll = 1;
    // Re-selecting the shown tab keeps selection and scroll, while another tab resets selection to
    // -1 and scroll to 0.
    EXPECT_TRUE(keybinds_action(dialogs, m, WidgetAction(KeybindsAction::tab, std::string("n64"))));
    EXPECT_EQ(m->sel_idx, 3);
    EXPECT_EQ(m->scroll, 1);
    EXPECT_TRUE(press(KeybindsAction::tab, std::string("snes")));
    EXPECT_EQ(m->ctrl_type, "snes");
    EXPECT_EQ(m->sel_idx, -1);
    EXPECT_EQ(m->scroll, 0);
}

TEST_F(KeybindsList, MasterSwitchTogglesTheSettingAndTheEngine) {
    open_list("n64", -1, false);
    // Starting from off, the first press turns the switch on.
    EXPECT_TRUE(press(KeybindsAction::enable_toggle));
    ASSERT_TRUE(host.settle_keybinds());  // the engine answers on its worker; a pass shows it
    EXPECT_TRUE(host.settings().get_bool("keybinds_enabled"));
    EXPECT_TRUE(engine.is_enabled());
    draw();
    EXPECT_TRUE(press(KeybindsAction::enable_toggle));
    ASSERT_TRUE(host.settle_keybinds());
    EXPECT_FALSE(host.settings().get_bool("keybinds_enabled"));
    EXPECT_FALSE(engine.is_enabled());
    EXPECT_EQ(open_kind(), ModalKind::keybinds);
    // Close leaves no dialog open.
    EXPECT_TRUE(press(CommonAction::close_modal));
    EXPECT_FALSE(dialogs.is_open());
}

TEST_F(KeybindsList, WheelClampsToTheRowsOfTheShownType) {
    Json many = Json::array();
    // Twenty GameCube records, more than fit, plus one N64 record that must not count toward the
    // GameCube scroll range.
    for (int i = 0; i < 20; ++i) many.push_back(bind("gamecube", {"a"}, "f" + std::to_string(i % 12 + 1)));
    many.push_back(bind("n64", {"a"}, "f1"));
    set_binds(many);
    auto m = open_list("gamecube");
    const std::int64_t visible = m->visible_rows.value();
    ASSERT_LT(visible, 20);
    const Rect list = m->list_rect.value();
    const Point inside{list.x + 5, list.y + 5};
    struct Step {
        int wheel;
        std::int64_t scroll;
    };
    // A negative wheel value scrolls down one row per step, clamped between 0 and 20 minus the
    // visible rows. Here -3 gives 3, -100 gives the maximum, +2 from there gives two less, and
    // +100 gives 0.
    for (const Step s : {Step{-3, 3}, Step{-100, 20 - visible}, Step{2, 18 - visible}, Step{100, 0}}) {
        EXPECT_TRUE(wheel(s.wheel, inside));
        EXPECT_EQ(m->scroll, s.scroll) << s.wheel;
    }
    EXPECT_FALSE(wheel(-1, {list.x - 2, list.y + 5}));  // outside the list box
    EXPECT_EQ(m->scroll, 0);

    m = open_list("n64", -1, false);  // fewer rows than fit; the switch being off does not matter
    // With one row there is nothing to scroll, but the wheel inside the box is still taken.
    EXPECT_TRUE(wheel(-5, inside));
    EXPECT_EQ(m->scroll, 0);
}

TEST_F(KeybindsList, ScrollBeyondTheNewEndIsClampedByTheNextDraw) {
    Json many = Json::array();
    for (int i = 0; i < 20; ++i) many.push_back(bind("gamecube", {"a"}, "f1"));
    set_binds(many);
    const auto m = open_list("gamecube");
    // A scroll set past the end is clamped on the next draw to 20 minus the visible rows, and to 0
    // once the store holds a single record.
    m->scroll = 15;
    draw();
    EXPECT_EQ(m->scroll, 20 - *m->visible_rows);
    set_binds(Json::array({bind("gamecube", {"a"}, "f1")}));
    draw();
    EXPECT_EQ(m->scroll, 0);
}

TEST(KeybindsSummary, SingularOnlyForOne) {
    // The singular is used only for exactly one, and the type appears by its display name. With
    // the switch off, count and type are ignored.
    EXPECT_EQ(_keybinds_summary(true, 0, "n64"), "0 keybindings enabled for N64");
    EXPECT_EQ(_keybinds_summary(true, 1, "classiccontroller"), "1 keybinding enabled for Wii CC");
    EXPECT_EQ(_keybinds_summary(true, 2, "nes"), "2 keybindings enabled for NES");
    EXPECT_EQ(_keybinds_summary(false, 2, "nes"), "All keybindings are disabled");
}

TEST_F(KeybindsList, ClickOutsideIsSwallowedAndKeepsTheDialog) {
    open_list();
    // A click near the window's corner is taken and leaves the dialog open, consistent with
    // outside_dismiss being false.
    EXPECT_TRUE(dialogs.handle_click(2, 2, SDL_BUTTON_LEFT));
    EXPECT_EQ(open_kind(), ModalKind::keybinds);
}

}  // namespace
}  // namespace korvi::ui
