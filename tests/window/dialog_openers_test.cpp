// The dialogs of src/ui as the render thread opens them: start-up guide,
// update offers parked and opened by the intake and the frame, the port error
// dialog, and widget presses carried out by the dispatcher.
#include <gtest/gtest.h>

#include "keys/keybinds.h"
#include "render_fixture.h"
#include "support/recording_injector.h"
#include "ui/kit/desktop.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/kit/modal_draw.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace korvi::testing {
namespace {

// Builds an offer with the given version, a fixed url and one changelog section; the tests compare
// only versions.
UpdateInfo offer(std::string version) {
    UpdateInfo info;
    info.version = std::move(version);
    info.url = "https://example.org/korvi";
    info.changelog = {{"V9", {"one", "two"}}};
    return info;
}

class Openers : public RenderCore {
protected:
    // Writes the offer under shared.lock, where the intake's _apply_shared_state reads it.
    void publish(const UpdateInfo& info) {
        std::lock_guard lk(shared.lock);
        shared.update_info = info;
    }
    // Returns null when no dialog is open or the open dialog's record is not an update offer.
    std::shared_ptr<ui::UpdateAvailableRecord> offer_open() const {
        const auto m = dialog_host().slot().modal();
        return m ? m->record_as<ui::UpdateAvailableRecord>() : nullptr;
    }
};

TEST_F(Openers, StartUpOpensTheGuideWhileTheSettingIsOn) {
    settings->set("show_startup_help", true);
    start({});
    // This is an ASSERT because the next line dereferences modal().
    ASSERT_EQ(open_kind(), ui::ModalKind::startup_help);
    EXPECT_EQ(dialog_host().slot().modal()->record_as<ui::StartupHelpRecord>()->idx, 0);
}

#ifndef _WIN32
TEST_F(Openers, TheSystemLauncherIsTheDefaultDesktop) {
    std::vector<std::vector<std::string>> launched;
    RenderSeams seams;
    // The seam records each argv and reports success instead of spawning a process.
    seams.launcher_spawn = [&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    };
    // The thread is built directly rather than through start(), so the default desktop is used
    // instead of the fixture's recording one.
    RenderThread t(shared, *settings, ui_q, {}, "V", nullptr, clock, std::move(seams));
    EXPECT_TRUE(t.desktop().open_url("https://example.org/korvi"));
    // The file url is refused before anything is spawned, so expected holds only two launches.
    EXPECT_FALSE(t.desktop().open_url("file:///etc/passwd")) << "the system launcher's own check";
    EXPECT_TRUE(t.desktop().show_directory(tmp.path().string()));
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", "https://example.org/korvi"},
                                                            {"xdg-open", tmp.path().string()}};
    EXPECT_EQ(launched, expected);
}
#endif

TEST_F(Openers, AutomaticOffersAreParkedUnlessSkippedOrSwitchedOff) {
    struct Row {
        const char* name;
        bool disabled;
        std::string skipped;
        std::optional<UpdateInfo> parked_before;
        // nullopt means nothing is parked after the intake runs.
        std::optional<std::string> parked_after;  // the version parked afterwards
    };
    // The rows run in order on one started thread. Each row sets both settings and the parked
    // slot, so no row depends on the one before it. In the last row, the already parked V2.5.0
    // stays and the published V3.0.0 is dropped.
    const std::vector<Row> rows = {
        {"parked", false, "", std::nullopt, "V3.0.0"},
        {"skipped version", false, "V3.0.0", std::nullopt, std::nullopt},
        {"another version skipped", false, "V2.9.0", std::nullopt, "V3.0.0"},
        {"checks switched off", true, "", std::nullopt, std::nullopt},
        {"a second offer is dropped", false, "", offer("V2.5.0"), "V2.5.0"},
    };
    start({});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings->set("disable_update_check", row.disabled);
        settings->set("skip_app_update_version", row.skipped);
        intake().pending_update_info() = row.parked_before;
        publish(offer("V3.0.0"));
        // Calling the intake directly runs only the shared-state intake, without drawing a frame.
        intake()._apply_shared_state();
        if (row.parked_after) {
            ASSERT_TRUE(intake().pending_update_info());
            EXPECT_EQ(intake().pending_update_info()->version, *row.parked_after);
        } else {
            EXPECT_FALSE(intake().pending_update_info());
        }
    }
}

TEST_F(Openers, TheFrameOpensAParkedOfferOnlyWithoutADialogAndWithChecksOn) {
    start({});
    intake().pending_update_info() = offer("V3.0.0");
    settings->set("disable_update_check", true);
    // With checks switched off, the frame opens nothing and the offer stays parked.
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_FALSE(dialog_host().slot().is_open());
    EXPECT_TRUE(intake().pending_update_info()) << "stays parked while the check is off";
    settings->set("disable_update_check", false);
    open_dialog(ui::ModalKind::about);
    // An open dialog also keeps the frame from opening the parked offer.
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_EQ(open_kind(), ui::ModalKind::about);
    dialog_host().slot().close();
    // With no dialog open and checks on, the frame moves the parked offer into an open dialog and
    // clears the parked slot.
    RenderThreadTestApi(*rt).draw_frame();
    ASSERT_TRUE(offer_open());
    EXPECT_EQ(offer_open()->version, "V3.0.0");
    EXPECT_FALSE(intake().pending_update_info());
    EXPECT_EQ(offer_open()->current_version, "V2.1.1");
}

TEST_F(Openers, OkOnTheDrawnOfferGoesThroughTheDispatcher) {
    start({});
    // The offer is opened directly while a second offer is parked; the last line shows that Skip
    // clears the parked one too.
    dialog_host()._open_update_modal(offer("V3.0.0"));
    intake().pending_update_info() = offer("V3.0.1");  // arrived meanwhile
    // Drawing lays out the panel, so the widgets and their rectangles exist.
    RenderThreadTestApi(*rt).draw_frame();
    const auto rec = offer_open();
    ASSERT_TRUE(rec && rec->_ui_panel);
    const auto& widgets = rec->_ui_panel->widgets();
    ASSERT_EQ(widgets.size(), 4u);  // link, OK, Skip, check box
    // Tick the box, then Skip.
    const ui::Rect box = ui::_modal_abs_rect(*rec, widgets[3]->rect);
    // The click lands 3 pixels inside the box's left edge at its vertical middle, in window
    // coordinates from _modal_abs_rect.
    dialog_host().slot().handle_click(box.x + 3, box.y + box.h / 2, SDL_BUTTON_LEFT);
    EXPECT_TRUE(rec->disable_checked);
    const ui::Rect skip = ui::_modal_abs_rect(*rec, widgets[2]->rect);
    // Skip closes the dialog. It stores the ticked box as disable_update_check and skips the open
    // offer's version, V3.0.0, not the parked V3.0.1.
    dialog_host().slot().handle_click(skip.x + 3, skip.y + 3, SDL_BUTTON_LEFT);
    EXPECT_FALSE(dialog_host().slot().is_open());
    EXPECT_TRUE(settings->get_bool("disable_update_check"));
    EXPECT_EQ(settings->get_string("skip_app_update_version"), "V3.0.0");
    EXPECT_FALSE(intake().pending_update_info());
}

TEST_F(Openers, ManualResultsOpenTheOfferButNotOverAnOpenOffer) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.manual_update_result = offer("V3.0.0");
    }
    // A settings dialog is open first, so the manual result has to replace it.
    open_dialog(ui::ModalKind::setting);
    intake()._apply_shared_state();
    ASSERT_TRUE(offer_open()) << "a manual result replaces a settings dialog";
    // The scroll position is marked so the next check can tell the open offer was left in place
    // rather than opened again.
    offer_open()->cl_scroll = 2;
    {
        std::lock_guard lk(shared.lock);
        shared.manual_update_result = offer("V3.0.1");
    }
    // A second manual result arriving while an offer is open leaves that offer's version and
    // scroll unchanged.
    intake()._apply_shared_state();
    EXPECT_EQ(offer_open()->version, "V3.0.0");
    EXPECT_EQ(offer_open()->cl_scroll, 2);
}

TEST_F(Openers, PortErrorUsesTheHintDialog) {
    // A node that does not exist has no owner group: the advice is the plain one.
    const std::string port = (tmp / "ttyUSB3").string();
    struct Row {
        const char* error;
        HintLines hint;
    };
    // There is one row per platform, both for errno 13, each with the advice text expected there.
    const Row rows[] = {
#ifdef _WIN32
        {"[Errno 13] Permission denied", {{HintLine::Kind::text, "Try running Korvi as Administrator."}}},
#else
        {"[Errno 13] Permission denied",
         {{HintLine::Kind::text,
           "Your user needs read and write access to " + port + ". Ask the administrator of this system to grant it."}}},
#endif
    };
    start({});
    // Any other error opens nothing.
    dialog_host()._open_port_error_modal(port, "[Errno 16] Device or resource busy");
    EXPECT_FALSE(dialog_host().slot().is_open());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        dialog_host()._open_port_error_modal(port, row.error);
        const auto rec = dialog_host().slot().modal()->record_as<ui::PortErrorRecord>();
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->port, port);
        EXPECT_EQ(rec->error, row.error);
        EXPECT_EQ(rec->hint_lines, row.hint);
        rt->pass();
        // The rectangle is set only once a pass has drawn the dialog.
        ASSERT_TRUE(rec->rect);
    }
}

TEST_F(Openers, KeybindsUnavailableDescribesThePlatformBackend) {
    start({});
    // Without an engine the platform's own backend is described.
    dialog_host()._open_keybinds_unavailable_modal();
    auto rec = dialog_host().slot().modal()->record_as<ui::KeybindsUnavailableRecord>();
    ASSERT_TRUE(rec);
#ifdef __linux__
    EXPECT_NE(rec->overview.find("virtual keyboard on /dev/uinput"), std::string::npos) << rec->overview;
#endif
    // With one, the backend it sends through.
    RecordingInjector injector;
    injector.overview = "Keys go through the test backend.";
    injector.note = "The test backend is switched off.";
    injector.hints = {{HintLine::Kind::text, "Switch it on with:"}, {HintLine::Kind::cmd, "test-backend --on"}};
    // The engine sends through the injector, and both live until the end of the test.
    KeybindEngine engine(injector);
    // The thread is shut down and started again so the new one is built with the engine as its
    // keybinds.
    rt->shutdown();
    keybinds = &engine;
    start({});
    dialog_host()._open_keybinds_unavailable_modal();
    rec = dialog_host().slot().modal()->record_as<ui::KeybindsUnavailableRecord>();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->overview, "Keys go through the test backend.");
    EXPECT_EQ(rec->note, "The test backend is switched off.");
    EXPECT_EQ(rec->hint_lines, (HintLines{{HintLine::Kind::text, "Switch it on with:"},
                                          {HintLine::Kind::cmd, "test-backend --on"}}));
    rt->pass();
    EXPECT_TRUE(rec->rect);
    rt->shutdown();
    // Resetting here ends the thread before the engine and injector leave scope.
    rt.reset();  // before the engine goes
}

}  // namespace
}  // namespace korvi::testing
