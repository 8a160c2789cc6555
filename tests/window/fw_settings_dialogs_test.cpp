/*
 * Checks dialogs for firmware and settings against a started render core. A manual firmware-check
 * result with the device disconnected moves the check dialog to its no-device state. A parked
 * update offer for bridge firmware opens as a forced dialog even when listed as skipped, and the
 * pending offer is then cleared. The setting and about openers fill their records, and the GUI
 * layer can be swapped and restored through the render thread.
 */
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/setting_dialog.h"

namespace korvi::testing {
namespace {

using FwSettingsWindow = RenderCore;

TEST_F(FwSettingsWindow, CheckAnswersReachTheCheckDialog) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.device_name = "Bridge";
        shared.device_version = "V1.2.0";
    }
    dialog_host()._open_fw_check_modal();
    // The record is read before the intake runs, so the state change below is seen through the
    // same shared record.
    auto m = dialog_host().slot().modal()->record_as<ui::FwCheckRecord>();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->device, "Bridge");
    {
        std::lock_guard lk(shared.lock);
        shared.connected = false;
        // Checks that a disconnected device sets the no-device state.
        shared.fw_manual_check_result = FwCheckResult{false, std::nullopt, true};
    }
    intake()._apply_shared_state();
    EXPECT_EQ(m->state, ui::FwCheckState::no_device);
    rt->pass();  // drawn without failing
    // A failing-pass count of zero shows the dialog in its new state drew without throwing.
    EXPECT_EQ(dialog_host().slot().failing_passes(), 0);
}

TEST_F(FwSettingsWindow, ParkedOfferOpensForcedOnBridgeFirmwareAndSkipsAreKept) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        // The device's version is set beside an update offer for Bridge V2, which the skip list
        // below names.
        shared.device_version = "V1.10.0";
        shared.fw_update_info = FwUpdateInfo{"Bridge", "V2", "https://u", "https://p", {}};
    }
    settings->set("skip_fw_update_versions", Json{{"Bridge", "V2"}});
    intake()._apply_shared_state();
    ASSERT_TRUE(intake().pending_fw_update_info());  // bridge firmware is never skipped
    // The pass, not the intake, opens the parked offer and empties the pending slot.
    rt->pass();
    auto offer = dialog_host().slot().modal()->record_as<ui::FwUpdateAvailableRecord>();
    ASSERT_TRUE(offer);
    EXPECT_TRUE(offer->forced);
    EXPECT_FALSE(intake().pending_fw_update_info());
    // Parks a fresh offer so that clear_pending_fw_update can be checked to empty it.
    intake().pending_fw_update_info() = FwUpdateInfo{};
    rt->clear_pending_fw_update();
    EXPECT_FALSE(intake().pending_fw_update_info());
}

TEST_F(FwSettingsWindow, OpenersAndTheLayerSeam) {
    start({});
    dialog_host()._open_setting_modal("deadzones");
    EXPECT_TRUE(dialog_host().slot().modal()->record_as<ui::SettingRecord>());
    dialog_host()._open_about_modal();
    auto about = dialog_host().slot().modal()->record_as<ui::AboutRecord>();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->version, "V2.1.1");
    rt->pass();
    EXPECT_EQ(dialog_host().slot().failing_passes(), 0);

    const ui::GuiLayer real = rt->gui_layer();
    // The fields are target, GUI width and height, scale, and window width and height. The window
    // size is kept from the real layer.
    rt->set_gui_layer({nullptr, 1000, 700, 0.5, real.win_w, real.win_h});
    EXPECT_EQ(rt->gui_layer().gui_w, 1000);
    EXPECT_DOUBLE_EQ(rt->gui_layer().gui_scale, 0.5);
    // Restoring the saved layer must bring back its target unchanged.
    rt->set_gui_layer(real);
    EXPECT_EQ(rt->gui_layer().target, real.target);
}

}  // namespace
}  // namespace korvi::testing
