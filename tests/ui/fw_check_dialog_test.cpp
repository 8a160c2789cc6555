/*
 * Tests the firmware check dialog on FwDialogRig. It covers what the dialog shows when opened, how
 * a check result moves it to a state or replaces it with the update offer, which actions each
 * state accepts, the guard for a blank device name, the dots and device-line helpers, and scaling
 * to a small window. Tests open the dialog with open_fw_check, drive it through fw_check_action,
 * apply_fw_check_result or clicks on drawn buttons, and then read the record's state and the
 * host's posted events.
 */
#include <gtest/gtest.h>

#include "fw_dialogs_fixture.h"

namespace korvi::ui {
namespace {

using testing::FwDialogRig;
using S = FwCheckState;

// A found update for Bridge offering V2.0.0 with one changelog entry.
FwUpdateInfo fw_offer() {
    return {"Bridge", "V2.0.0", "https://fw.example/bridge.bin", "https://fw.example/", {{"V2.0.0", {"Faster"}}}};
}

// The device name and version are taken when the dialog opens; changing host.device afterwards
// does not change them.
TEST(FwCheck, OpensIdleWithTheDeviceAsItWas) {
    FwDialogRig rig;
    rig.host.device = {"Bridge", "V1.2.0", true};
    auto m = open_fw_check(rig.dialogs);
    rig.host.device = {"Other", "V9", true};  // later changes are not followed
    rig.draw();
    EXPECT_EQ(m->state, S::idle);
    EXPECT_EQ(m->device, "Bridge");
    EXPECT_EQ(m->version, "V1.2.0");
    EXPECT_EQ(rig.button_labels(), (std::vector<std::string>{"Update from file", "Check for Updates"}));
    ASSERT_TRUE(m->rect);
    EXPECT_EQ(m->rect->w, 420);
}

// Each row starts a check and applies a result together with a streaming flag. The row then
// expects either the offer dialog in place of the check dialog, or the check dialog kept with one
// OK button that closes it.
TEST(FwCheck, ResultTable) {
    struct Row {
        const char* what;
        FwCheckResult result;
        bool streaming;
        std::optional<S> state;  // none: the offer replaced the check
        std::vector<std::string> buttons;
        const char* text;  // "" when the offer opened
    };
    const Row rows[] = {
        {"newer found", {true, fw_offer(), false}, true, std::nullopt, {}, ""},
        {"nothing newer", {false, std::nullopt, false}, true, S::up_to_date, {"OK"}, "up to date"},
        {"manifest unreadable", {false, std::nullopt, true}, true, S::failed, {"OK"}, "could not"},
        {"found but broken", {true, std::nullopt, false}, true, S::failed, {"OK"}, "could not"},
        {"no device streaming", {false, std::nullopt, true}, false, S::no_device, {"OK"}, "no device"},
    };
    // A found flag with no offer ends in failed, just as an unreadable manifest does. With no
    // device streaming, the state is no_device even though the result also reports unreadable.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FwDialogRig rig;
        rig.host.device = {"Bridge", "V1.2.0", true};
        auto m = open_fw_check(rig.dialogs);
        ASSERT_TRUE(fw_check_action(rig.dialogs, m, WidgetAction(FwCheckAction::start)));
        EXPECT_EQ(m->state, S::checking);
        EXPECT_TRUE(apply_fw_check_result(rig.dialogs, r.result, r.streaming));
        rig.draw();
        if (!r.state) {
            auto o = rig.dialogs.modal()->record_as<FwUpdateAvailableRecord>();
            ASSERT_TRUE(o);
            EXPECT_EQ(o->version, "V2.0.0");
            continue;
        }
        EXPECT_EQ(rig.dialogs.modal()->record().get(), m.get());
        EXPECT_EQ(m->state, *r.state);
        EXPECT_EQ(rig.button_labels(), r.buttons);
        EXPECT_TRUE(rig.click_button("OK"));
        EXPECT_FALSE(rig.dialogs.is_open());
    }
}

// A result is refused when the open dialog is of another kind, which stays open, and also when
// nothing is open.
TEST(FwCheck, ResultWithoutCheckDialogIsDropped) {
    testing::SettingRig rig;  // another kind open
    open_setting(rig.dialogs, "advanced");
    EXPECT_FALSE(apply_fw_check_result(rig.dialogs, {true, fw_offer(), false}));
    EXPECT_TRUE(rig.dialogs.modal()->record_as<SettingRecord>());
    rig.dialogs.close();
    EXPECT_FALSE(apply_fw_check_result(rig.dialogs, {false, std::nullopt, false}));
}

TEST(FwCheck, ActionsOnlyInTheirState) {
    struct Row {
        ActionId action;
        S state;
        bool handled;
        bool open_after;
        std::optional<UiEventKind> posted;
    };
    const Row rows[] = {
        {FwCheckAction::start, S::idle, true, true, UiEventKind::fw_manual_check},
        {FwCheckAction::start, S::checking, false, true, std::nullopt},
        {FwCheckAction::file, S::idle, true, false, UiEventKind::fw_dialog},
        {FwCheckAction::file, S::up_to_date, false, true, std::nullopt},
        {FwCheckAction::cancel, S::checking, true, false, std::nullopt},
        {FwCheckAction::cancel, S::idle, false, true, std::nullopt},
        {FwCheckAction::ok, S::up_to_date, true, false, std::nullopt},
        {FwCheckAction::ok, S::failed, true, false, std::nullopt},
        {FwCheckAction::ok, S::no_device, true, false, std::nullopt},
        {FwCheckAction::ok, S::checking, false, true, std::nullopt},
        {FwUpdateAction::yes, S::idle, false, true, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.action.value()) + " in state " + std::to_string(static_cast<int>(r.state)));
        FwDialogRig rig;
        rig.host.device = {"Bridge", "V1", true};
        auto m = open_fw_check(rig.dialogs);
        // The state is set directly, so each action is tried in exactly the state its row names.
        m->state = r.state;
        EXPECT_EQ(fw_check_action(rig.dialogs, m, WidgetAction(r.action)), r.handled);
        EXPECT_EQ(rig.dialogs.is_open(), r.open_after);
        // Asserting the count first keeps posted[0] from being read when no event was expected.
        ASSERT_EQ(rig.host.posted.size(), r.posted ? 1u : 0u);
        if (r.posted) {
            EXPECT_EQ(rig.host.posted[0].kind, *r.posted);
        }
    }
}

// A name of only whitespace counts as no device. The button shows the no-device label, is
// disabled, carries no action, and clicking it neither closes the dialog nor posts anything.
TEST(FwCheck, BlankDeviceNameCannotStartACheck) {
    FwDialogRig rig;
    rig.host.device = {"  \t", "V1", true};
    open_fw_check(rig.dialogs);
    rig.draw();
    const ButtonWidget* b = rig.button("No device connected");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->enabled);
    EXPECT_FALSE(b->action);
    rig.click(*b);  // a disabled button gives nothing
    EXPECT_TRUE(rig.dialogs.is_open());
    EXPECT_TRUE(rig.host.posted.empty());
}

// After the click, the next frame shows Cancel alone and the panel is 2 pixels shorter than in
// idle.
TEST(FwCheck, ClickedCheckGoesToCheckingAndLosesTwoPixels) {
    FwDialogRig rig;
    rig.host.device = {"Bridge", "V1", true};
    auto m = open_fw_check(rig.dialogs);
    rig.draw();
    const int idle_h = m->rect->h;
    EXPECT_TRUE(rig.click_button("Check for Updates"));
    EXPECT_EQ(m->state, S::checking);
    rig.draw();
    EXPECT_EQ(rig.button_labels(), (std::vector<std::string>{"Cancel"}));
    EXPECT_EQ(m->rect->h, idle_h - 2);
}

TEST(FwCheck, DotsAndDeviceLine) {
    // The count steps every 500,000,000 units and returns to zero at 2,000,000,000. For example,
    // 1,500,000,000 gives 3 and 2,600,000,000 gives 1.
    const std::pair<std::int64_t, int> dots[] = {{0, 0},          {499'999'999, 0}, {500'000'000, 1},
                                                 {1'500'000'000, 3}, {2'000'000'000, 0}, {2'600'000'000, 1}};
    for (const auto& [t, n] : dots) EXPECT_EQ(fw_check_dots(t), n) << t;

    struct Row {
        const char* device;
        const char* version;
        const char* line;
    };
    // An empty name falls back to "your device", and an empty version is dropped together with its
    // space.
    const Row rows[] = {{"", "V1.2", "your device V1.2"}, {"", "", "your device"}, {"Bridge", "", "Bridge"},
                        {"Bridge", "V3", "Bridge V3"}};
    for (const Row& r : rows) {
        FwCheckRecord m;
        m.device = r.device;
        m.version = r.version;
        EXPECT_EQ(fw_check_device_line(m), r.line);
    }
}

// In a 300 x 120 window the panel is drawn narrower than its design width, and its top stays on
// screen.
TEST(FwCheck, SmallWindowScalesThePanelDownAndKeepsItOnScreen) {
    FwDialogRig rig{300, 120};
    rig.host.device = {"Bridge", "V1", true};
    auto m = open_fw_check(rig.dialogs);
    rig.draw();
    ASSERT_TRUE(m->rect && m->_design_size);
    EXPECT_LE(m->rect->w, 300);
    EXPECT_GE(m->rect->y, 0);
    EXPECT_GT(m->_design_size->w, m->rect->w);
}

}  // namespace
}  // namespace korvi::ui
