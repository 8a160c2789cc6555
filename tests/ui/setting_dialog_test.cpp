/*
 * Exercises the setting dialog through SettingRig. It covers setting_action on toggle,
 * inverted-toggle and stepper actions against stored values, the layouts the deadzones and
 * advanced presets produce, and setting_number's fallback. Each changed value is written to the
 * host's settings and posted as one settings_changed event, while an unchanged value posts
 * nothing. Widgets are re-fetched after each rig.draw(), and enabled state reflects a change only
 * after that next draw.
 */
#include <gtest/gtest.h>

#include "fw_dialogs_fixture.h"
#include "support/skin_fixtures.h"

namespace korvi::ui {
namespace {

using testing::SettingRig;

// The payload is (key, step, 0, 127); the rows show values held within 0..127.
WidgetAction step(ActionId name, const std::string& key, std::int64_t s = 1) {
    return WidgetAction(name, ActionTuple{{key, s, std::int64_t{0}, std::int64_t{127}}});
}

TEST(SettingDialog, ActionTable) {
    struct Row {
        const char* what;
        Json stored;  // null: not stored (the key's default)
        WidgetAction action;
        Json after;
        bool posted;
    };
    const std::string dz = "n64_dz";
    // Toggles store the integers 0 or 1 even from true or 2, while inverted toggles flip booleans.
    // Text, unset and huge real values start from the key's default, 8 here (9 after +1, 7 after
    // -1). Integer extremes saturate at the bounds instead of overflowing, and above the maximum
    // inc falls to 127 while dec steps 200 to 199.
    const Row rows[] = {
        {"toggle on 2", 2, WidgetAction(SettingAction::toggle, std::string("n64_dz_en")), 0, true},
        {"toggle on 0", 0, WidgetAction(SettingAction::toggle, std::string("n64_dz_en")), 1, true},
        {"toggle on true stores an integer", true, WidgetAction(SettingAction::toggle, std::string("n64_dz_en")), 0,
         true},
        {"inverted false", false, WidgetAction(SettingAction::toggle_inverted, std::string("disable_update_check")),
         true, true},
        {"inverted true", true, WidgetAction(SettingAction::toggle_inverted, std::string("disable_update_check")),
         false, true},
        {"plus at max", 127, step(SettingAction::inc, dz), 127, false},
        {"minus at max", 127, step(SettingAction::dec, dz), 126, true},
        {"minus at min", 0, step(SettingAction::dec, dz), 0, false},
        {"plus above max falls to max", 200, step(SettingAction::inc, dz), 127, true},
        {"minus above max steps down", 200, step(SettingAction::dec, dz), 199, true},
        {"text starts from the default", "abc", step(SettingAction::inc, dz), 9, true},
        {"unset starts from the default", nullptr, step(SettingAction::dec, dz), 7, true},
        {"largest integer saturates", Json(std::int64_t{9223372036854775807}), step(SettingAction::inc, dz), 127, true},
        {"smallest integer saturates", Json(std::int64_t{-9223372036854775807 - 1}), step(SettingAction::dec, dz, 5), 0,
         true},
        {"huge real starts from the default", 1e300, step(SettingAction::inc, dz), 9, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SettingRig rig;
        auto m = open_setting(rig.dialogs, "deadzones");
        // A toggle carries its key as a plain string, a stepper as its tuple's first item.
        const std::string key = (r.action.id == SettingAction::toggle || r.action.id == SettingAction::toggle_inverted)
                                    ? std::get<std::string>(r.action.payload)
                                    : std::get<std::string>(std::get<ActionTuple>(r.action.payload).items[0]);
        // A null stored value leaves the key unset.
        if (!r.stored.is_null()) rig.host.settings().set(key, r.stored);
        EXPECT_TRUE(setting_action(rig.dialogs, m, r.action));
        EXPECT_EQ(rig.host.settings().get(key), r.after);
        // The stored type matters too: a toggle writes an integer, an inverted toggle a boolean.
        EXPECT_EQ(rig.host.settings().get(key).is_boolean(), r.after.is_boolean());
        ASSERT_EQ(rig.host.posted.size(), r.posted ? 1u : 0u);
        if (r.posted) {
            EXPECT_EQ(rig.host.posted[0], (UiEvent{UiEventKind::settings_changed, UiSettingsChanged{key, r.after}}));
        }
        EXPECT_TRUE(rig.dialogs.is_open());
    }
}

TEST(SettingDialog, MalformedPayloadsAreNoAction) {
    SettingRig rig;
    auto m = open_setting(rig.dialogs, "deadzones");
    // Four malformed actions: a stepper without a tuple, a toggle with a number, a tuple holding
    // only the key, and another dialog's action.
    EXPECT_FALSE(setting_action(rig.dialogs, m, WidgetAction(SettingAction::inc, std::string("n64_dz"))));
    EXPECT_FALSE(setting_action(rig.dialogs, m, WidgetAction(SettingAction::toggle, std::int64_t{3})));
    EXPECT_FALSE(
        setting_action(rig.dialogs, m, WidgetAction(SettingAction::dec, ActionTuple{{std::string("n64_dz")}})));
    EXPECT_FALSE(setting_action(rig.dialogs, m, WidgetAction(FwCheckAction::ok)));
    EXPECT_TRUE(rig.host.posted.empty());
}

TEST(SettingDialog, DeadzoneLayoutOnALargeWindow) {
    SettingRig rig;
    auto m = open_setting(rig.dialogs, "deadzones");
    rig.draw();
    ASSERT_TRUE(m->rect && m->_design_size);
    EXPECT_EQ(*m->_design_size, (Size{440, 200}));
    const auto& w = rig.widgets();
    // The widgets are three rows of toggle, minus and plus, then OK, making 10; rows start at y
    // 44, 30 apart.
    ASSERT_EQ(w.size(), 10u);
    for (int row = 0; row < 3; ++row) {
        const int y = 44 + 30 * row;
        EXPECT_EQ(w[3 * row]->rect, (Rect{184, y, 107, 20}));
        EXPECT_EQ(w[3 * row + 1]->rect, (Rect{299, y, 22, 20}));
        EXPECT_EQ(w[3 * row + 2]->rect, (Rect{408, y, 22, 20}));
        EXPECT_FALSE(w[3 * row + 1]->enabled);  // the deadzone is off: stepper inert
    }
    EXPECT_EQ(w[9]->rect, (Rect{344, 168, 84, 20}));
    // Switching the first deadzone on enables its stepper on the next pass.
    EXPECT_TRUE(rig.click(*w[0]));
    EXPECT_EQ(rig.host.settings().get("n64_dz_en"), 1);
    rig.draw();
    EXPECT_TRUE(rig.widgets()[1]->enabled);
    EXPECT_TRUE(rig.click(*rig.widgets()[2]));
    EXPECT_EQ(rig.host.settings().get("n64_dz"), 9);
    EXPECT_TRUE(rig.click_button("OK"));
    EXPECT_FALSE(rig.dialogs.is_open());
}

TEST(SettingDialog, AdvancedRowsAndTheirEnabledRules) {
    SettingRig rig;
    rig.host.device.port_open = true;
    auto m = open_setting(rig.dialogs, "advanced");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, "Advanced Settings");
    std::vector<std::string> labels;
    for (const auto& r : m->rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Show Device Menu", "Show Counters", "Force Legacy Mode",
                                                "App Update Check", "Firmware Update Check"}));
    // Closing the port after opening changes nothing, because the dialog keeps the port state from
    // its opening, so Force Legacy Mode stays disabled.
    rig.host.device.port_open = false;  // the port as it was at opening counts
    rig.draw();
    EXPECT_EQ(*m->_design_size, (Size{440, 248}));
    const auto& w = rig.widgets();
    // Five toggles plus OK.
    ASSERT_EQ(w.size(), 6u);
    EXPECT_TRUE(w[0]->enabled);
    EXPECT_FALSE(w[1]->enabled);  // no skin shown
    EXPECT_FALSE(w[2]->enabled);
    EXPECT_TRUE(w[3]->enabled);
    const auto* app = dynamic_cast<const ToggleButtonWidget*>(w[3].get());
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->is_on);  // checks on while disable_update_check is false
    EXPECT_EQ(app->action->id, ActionId(SettingAction::toggle_inverted));
    EXPECT_EQ(w[5]->rect.y, 216);
    EXPECT_TRUE(rig.click(*w[3]));
    EXPECT_EQ(rig.host.settings().get("disable_update_check"), true);
    rig.draw();
    EXPECT_FALSE(dynamic_cast<const ToggleButtonWidget*>(rig.widgets()[3].get())->is_on);

    // A fresh open reads the now-closed port and builds its own rows.
    auto reopened = open_setting(rig.dialogs, "advanced");
    rig.draw();
    EXPECT_TRUE(rig.widgets()[2]->enabled);  // opened again with the port closed
    EXPECT_NE(&reopened->rows, &m->rows);
}

TEST(SettingDialog, UnknownPresetOpensNothing) {
    SettingRig rig;
    _open_about_modal(rig.dialogs, "V1");
    // An unknown preset returns nullptr and leaves the About modal in place.
    EXPECT_EQ(open_setting(rig.dialogs, "colours"), nullptr);
    EXPECT_TRUE(rig.dialogs.modal()->record_as<AboutRecord>());
}

TEST(SettingDialog, EmptyRowsAndNoTitle) {
    SettingRig rig;
    auto m = open_setting(rig.dialogs, "deadzones");
    m->rows.clear();
    m->title.reset();
    rig.draw();
    // Even with no rows or title, the design size and the OK button's rect match the full deadzone
    // layout.
    EXPECT_EQ(*m->_design_size, (Size{440, 200}));
    EXPECT_EQ(rig.button_labels(), (std::vector<std::string>{"OK"}));
    EXPECT_EQ(rig.buttons()[0]->rect, (Rect{344, 168, 84, 20}));
}

TEST(SettingDialog, StoredTextShowsTheDefault) {
    SettingRig rig;
    rig.host.settings().set("gc_dz", "abc");
    // Text stored for gc_dz reads as its default of 10, while a stored integer reads as itself.
    EXPECT_EQ(setting_number(rig.host.settings(), "gc_dz"), 10);
    rig.host.settings().set("gc_dz", 40);
    EXPECT_EQ(setting_number(rig.host.settings(), "gc_dz"), 40);
}

}  // namespace
}  // namespace korvi::ui
