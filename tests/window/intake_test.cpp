/*
 * Tests the intake step, _apply_shared_state, which reads what other threads left in SharedState
 * under shared.lock. It empties the mailbox values it delivers and turns them into toasts, dialog
 * changes, parked update offers, skin choice and counter resets. Each test fills shared under the
 * lock, or uses the fixture's report and unplug. It then runs the step directly or through a pass,
 * and inspects the toast, the open dialog, the presenter and the pass statistics.
 */
#include "render_fixture.h"
#include "ui/dialogs/hint_dialogs.h"

namespace korvi::testing {
namespace {

using Intake = RenderCore;

// One mailbox value, the dialog open before the pass, and what the pass leaves.
struct MailboxCase {
    const char* name;
    // Runs under shared.lock, after connected has been set true.
    std::function<void(SharedState&)> fill;
    // Opened through open_dialog before the step. none leaves the slot empty.
    std::optional<ui::ModalKind> open_before;
    const char* toast;  // "" when none is expected
    // Compared only when the expected toast is not empty.
    Rgb toast_color;
    std::optional<ui::ModalKind> kind_after;  // none when no dialog stays open
    // Runs on the modal still open after the step, if there is one.
    std::function<void(const ui::Modal&)> check;
};

TEST_F(Intake, MailboxTable) {
    start({});
    // Each builder returns the fill function for one mailbox field, so a case names only its
    // value.
    const auto fw = [](FwCheckResult r) { return [r](SharedState& s) { s.fw_manual_check_result = r; }; };
    const auto port_err = [](std::string text) {
        return [text](SharedState& s) { s.port_open_error = PortOpenError{"/dev/ttyUSB7", text}; };
    };
    const auto combo = [](std::string r) { return [r](SharedState& s) { s.menu_combo_save_result = r; }; };
    const auto name = [](bool ok) { return [ok](SharedState& s) { s.keybind_name_result = KeybindNameResult{ok, "Jump"}; }; };
    using K = ui::ModalKind;
    const auto none = std::nullopt;
    // What the binding editor and the firmware check make of their answers is
    // theirs; here: the answer reaches only a dialog of its kind, once.
    const MailboxCase cases[] = {
        {"combo ok closes its editor", combo("ok"), K::menu_combo, "Menu combo updated.", {80, 200, 120}, none, {}},
        {"combo ok leaves another dialog", combo("ok"), K::keybind_edit, "Menu combo updated.", {80, 200, 120},
         K::keybind_edit, {}},
        {"combo fail", combo("fail"), K::menu_combo, "Failed to update menu combo.", {220, 80, 80}, none, {}},
        {"combo other text", combo("maybe"), K::menu_combo, "", {}, K::menu_combo, {}},
        {"manual up to date", [](SharedState& s) { s.manual_update_result = UpToDate{false}; }, none,
         "Korvi is up to date.", {80, 200, 120}, none, {}},
        {"manual check failed", [](SharedState& s) { s.manual_update_result = UpToDate{true}; }, none,
         "Could not check for updates.", {220, 140, 80}, none, {}},
        {"fw not found", fw({false, std::nullopt, false}), K::fw_check, "", {}, K::fw_check, {}},
        {"fw check failed is no all-clear", fw({false, std::nullopt, true}), K::fw_check, "", {}, K::fw_check, {}},
        {"fw check failed with an offer still opens none", fw({true, FwUpdateInfo{"dev", "V3", "u", "p", {}}, true}),
         K::fw_check, "", {}, K::fw_check, {}},
        {"fw found replaces the check by the offer", fw({true, FwUpdateInfo{"dev", "V3", "u", "p", {}}, false}),
         K::fw_check, "", {}, K::fw_update_available, {}},
        {"fw result without its dialog", fw({false, std::nullopt, false}), K::about, "", {}, K::about, {}},
        {"permission error opens the hint", port_err("Errno 13 PERMISSION denied"), none, "", {}, K::port_error,
         [](const ui::Modal& m) {
             const auto r = m.record_as<ui::PortErrorRecord>();
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->port, "/dev/ttyUSB7");
             EXPECT_EQ(r->error, "Errno 13 PERMISSION denied");
             EXPECT_FALSE(r->hint_lines.empty());
             EXPECT_EQ(r->copy_result, ui::CopyResult{});
         }},
        {"access is denied, any case", port_err("ACCESS IS DENIED"), K::port_error, "", {}, K::port_error,
         [](const ui::Modal& m) { EXPECT_NE(m.record_as<ui::PortErrorRecord>(), nullptr); }},
        {"other port errors open nothing", port_err("no such device"), none, "", {}, none, {}},
        {"permission error over the skin dialog", port_err("permission denied"), K::skin, "", {}, K::skin, {}},
        {"name for the editor", name(true), K::keybind_edit, "", {}, K::keybind_edit, {}},
        {"name without the editor", name(true), K::keybinds, "", {}, K::keybinds, {}},
    };
    // A permission or access-denied message, in any letter case, opens the port_error dialog with
    // the port, the error and hint lines when no dialog is open. It leaves another dialog, such as
    // skin, in place. Only a firmware result with an offer and a false last field replaces
    // fw_check with fw_update_available.
    for (const MailboxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The toast is cleared and the slot closed, so nothing carries over from the previous
        // case.
        displays()._set_toast("", {}, 0.0);  // no toast before the case
        dialog_host().slot().close();
        if (c.open_before) open_dialog(*c.open_before);
        {
            std::lock_guard lk(shared.lock);
            // connected is set true because an open menu_combo editor is closed when it is false,
            // as ComboEditorClosesWhenTheDeviceIsGone shows.
            shared.connected = true;
            c.fill(shared);
        }
        intake()._apply_shared_state();
        EXPECT_EQ(displays().toast()._status_msg, c.toast);
        // *c.toast tests the first character, so the colour is checked only when a toast is
        // expected.
        if (*c.toast) {
            EXPECT_EQ(displays().toast()._status_color, c.toast_color);
        }
        EXPECT_EQ(open_kind(), c.kind_after);
        if (c.check && dialog_host().slot().modal()) c.check(*dialog_host().slot().modal());
        // Each value is delivered once.
        std::lock_guard lk(shared.lock);
        EXPECT_FALSE(shared.menu_combo_save_result || shared.port_open_error || shared.keybind_name_result ||
                     shared.fw_manual_check_result || shared.manual_update_result);
    }
}

TEST_F(Intake, LaterStatusWinsAndKeepsItsDeadline) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        // The second status overwrites the first before the step runs. The combo toast is applied
        // earlier in the step, so the status replaces it and keeps its own deadline of 77 instead
        // of now + 2 s.
        shared.status = StatusMessage{"first", {1, 2, 3}, 5};
        shared.status = StatusMessage{"second", {4, 5, 6}, 77};
        shared.menu_combo_save_result = "ok";  // its toast comes earlier in the pass
    }
    intake()._apply_shared_state();
    EXPECT_EQ(displays().toast()._status_msg, "second");
    EXPECT_EQ(displays().toast()._status_color, (Rgb{4, 5, 6}));
    EXPECT_EQ(displays().toast()._status_until_ns, 77);
}

TEST_F(Intake, ToastDeadlineIsOnTheInjectedClock) {
    start({});
    // 50 s on the clock plus the toast's 2 s life gives 52'000'000'000.
    clock.set_ns(50'000'000'000);
    {
        std::lock_guard lk(shared.lock);
        shared.menu_combo_save_result = "ok";
    }
    intake()._apply_shared_state();
    EXPECT_EQ(displays().toast()._status_until_ns, 52'000'000'000);
}

TEST_F(Intake, ComboEditorClosesWhenTheDeviceIsGone) {
    start({});
    open_dialog(ui::ModalKind::menu_combo);
    intake()._apply_shared_state();  // connected is false
    EXPECT_FALSE(dialog_host().slot().is_open());
}

TEST_F(Intake, OffersAreParkedUnlessDisabledOrOneWaits) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.update_info = UpdateInfo{"V9", "u", "d", {}};
        shared.fw_update_info = FwUpdateInfo{"dev", "V3", "u", "p", {}};
    }
    // Both offers are parked for later showing, since none was waiting.
    intake()._apply_shared_state();
    ASSERT_TRUE(intake().pending_update_info());
    EXPECT_EQ(intake().pending_update_info()->version, "V9");
    ASSERT_TRUE(intake().pending_fw_update_info());
    {
        std::lock_guard lk(shared.lock);
        shared.update_info = UpdateInfo{"V10", "u", "d", {}};
    }
    intake()._apply_shared_state();
    EXPECT_EQ(intake().pending_update_info()->version, "V9");  // the parked one stays, the new one is dropped

    // The parked firmware offer is dropped, so only the setting can stop the next one from being
    // parked.
    intake().pending_fw_update_info().reset();
    settings->set("disable_fw_update_check", true);
    {
        std::lock_guard lk(shared.lock);
        shared.fw_update_info = FwUpdateInfo{"dev", "V4", "u", "p", {}};
    }
    intake()._apply_shared_state();
    EXPECT_FALSE(intake().pending_fw_update_info());
}

TEST_F(Intake, ControllerRoad) {
    add_skin("n64", "n64", "Sixty");
    add_skin("gc", "gamecube", "Cube");
    add_skin("nes", "nes", "Eight");
    settings->set("last_controller_type", "n64");
    start(catalog());
    ASSERT_EQ(presenter().skin()->type, "n64");
    // The pixel colours the test skins' first button shows when pressed and when released.
    const Rgba pressed{255, 0, 0, 255}, released{10, 20, 30, 255};
    const auto button_pixel = [&] {
        RenderThreadTestApi(*rt).draw_frame();
        return pixel_at(presenter().view()._skin_surface.get(), 3, 3);  // the first button's image at (2, 2)
    };
    EXPECT_EQ(button_pixel(), released);

    // A new type and its packet in one pass: the new skin is chosen first and gets the packet.
    report("gamecube", all_pressed(64), 100);
    intake()._apply_shared_state();
    EXPECT_EQ(presenter().skin()->type, "gamecube");
    EXPECT_EQ(presenter().last_ctrl_ts(), 100);
    EXPECT_EQ(button_pixel(), pressed);
    EXPECT_EQ(settings->get_string("last_controller_type"), "gamecube");

    // The same time stamp again is not a new packet.
    const long renders = presenter().view().renders;
    // The report still carries stamp 100, so the step and the frame after it do not render the
    // skin again.
    intake()._apply_shared_state();
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(presenter().view().renders, renders);

    // Unplugged: the neutral report puts the skin at rest.
    unplug();
    intake()._apply_shared_state();
    EXPECT_EQ(presenter().last_ctrl_type(), "");
    EXPECT_EQ(button_pixel(), released);

    // A packet of a type with a skin of another type on show (no snes skin): not applied, time stamp taken.
    report("snes", all_pressed(16), 200);
    // No skin of type snes exists, so the gamecube skin stays. Its buttons keep the released look,
    // although the stamp 200 is recorded.
    intake()._apply_shared_state();
    EXPECT_EQ(presenter().skin()->type, "gamecube");
    EXPECT_EQ(presenter().last_ctrl_ts(), 200);
    EXPECT_EQ(button_pixel(), released);
}

// A report of the state on show, new time stamp or not, draws nothing; a
// change does, and a skin put on show since takes the held state at once.
TEST_F(Intake, RepeatedControllerStateDrawsNothing) {
    add_skin("gc", "gamecube", "Cube");
    add_skin("gc2", "gamecube", "Other Cube");
    settings->set("last_controller_type", "gamecube");
    start(catalog());
    std::int64_t ts = 0;
    report("gamecube", all_pressed(64), ++ts);
    // The first report is shown before the steps, so each step compares against a state already
    // drawn.
    rt->pass();
    struct Step {
        const char* name;
        std::string packet;
        bool drawn;
    };
    std::string stick = none_pressed(64);
    // One position of an all-released packet is set, giving a state that differs only there.
    stick[20] = '1';
    const Step steps[] = {
        {"the same state, a new stamp", all_pressed(64), false},
        {"and again", all_pressed(64), false},
        {"a release", none_pressed(64), true},
        {"held", none_pressed(64), false},
        {"a stick", stick, true},
        {"the stick held", stick, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step must add exactly one either to changed_passes, when it draws, or to
        // frames_skipped, when it does not.
        const RenderThreadTestApi::PassStats before = RenderThreadTestApi(*rt).pass_stats();
        const long changed = before.changed_passes, skipped = before.frames_skipped;
        report("gamecube", step.packet, ++ts);
        rt->pass();
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().changed_passes, changed + (step.drawn ? 1 : 0));
        EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped + (step.drawn ? 0 : 1));
    }
    // Another skin of the type: the held stick shows on it without a new report.
    const SkinPtr before = presenter().skin();
    for (const SkinPtr& s : presenter().catalog())
        if (s != before && s->type == "gamecube") presenter()._apply_skin(s, &s->backgrounds.front());
    ASSERT_NE(presenter().skin(), before);
    rt->pass();
    EXPECT_EQ(presenter().packet_shown_on(), presenter().skin());
    EXPECT_EQ(presenter().packet_shown(), stick);
}

TEST_F(Intake, CounterResetIsCarriedOutBetweenPassesAndShowsAtOnce) {
    add_skin("n64", "n64", "Sixty");
    start(catalog());
    // A pressed packet followed by a released one leaves the first counter at 1.
    report("n64", all_pressed(32), 1);
    intake()._apply_shared_state();
    report("n64", none_pressed(32), 2);
    intake()._apply_shared_state();
    RenderThreadTestApi(*rt).draw_frame();
    ASSERT_FALSE(presenter().skin()->counters.empty());
    EXPECT_EQ(presenter().skin()->counters.front().value, 1);
    const long renders = presenter().view().renders + presenter().view().partial_renders;

    // The reset is requested through the RenderLink interface. It takes effect only at the next
    // intake step, which runs where the passes run.
    static_cast<RenderLink&>(*rt).reset_shown_skin_counters();
    EXPECT_EQ(presenter().skin()->counters.front().value, 1);  // nothing happens on the calling thread
    intake()._apply_shared_state();
    EXPECT_EQ(presenter().skin()->counters.front().value, 0);
    // This one frame draws the zeroed counter, fully or partly, before any new packet arrives.
    RenderThreadTestApi(*rt).draw_frame();
    // The zero is drawn without waiting for a packet.
    EXPECT_EQ(presenter().view().renders + presenter().view().partial_renders, renders + 1);
}

TEST_F(Intake, OledPictureFollowsTheSetting) {
    start({});
    ASSERT_TRUE(displays().oled().update(std::make_shared<const std::vector<std::uint8_t>>(1024, 0x00), {128, 64}));
    // With the setting at 0, new menu pixels clear the picture instead of updating it.
    settings->set("show_adapter_menu", 0);
    {
        std::lock_guard lk(shared.lock);
        shared.menu_pixels = std::make_shared<const std::vector<std::uint8_t>>(1024, 0xFF);
    }
    intake()._apply_shared_state();
    EXPECT_EQ(displays().oled().surface(), nullptr);
}

}  // namespace
}  // namespace korvi::testing
