// A press on a drawn widget of every dialog kind, through the window's dialog
// slot, reaches that kind's handler.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/site.h"
#include "render_fixture.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/kit/copy_feedback.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/panel.h"

namespace korvi::testing {
namespace {

// Fixture that finds a widget in the open dialog's last drawn panel and checks what a press on it
// queued. Each test drives drawing itself with rt->pass().
class WidgetRoutes : public RenderCore {
protected:
    // The GUI-space centre of the drawn widget with this action (and payload, when given).
    std::optional<ui::Point> widget_centre(ui::ActionId name,
                                           const std::optional<ui::ActionPayload>& payload = std::nullopt) {
        // No open dialog, or a record with no _ui_panel yet (nothing drawn), yields nullopt, which
        // the test reports as "no drawn widget".
        const auto modal = dialog_host().slot().modal();
        if (!modal) return std::nullopt;
        const auto rec = modal->record();
        if (!rec->_ui_panel) return std::nullopt;
        for (const auto& w : rec->_ui_panel->widgets()) {
            // Disabled widgets are skipped, so a row fails rather than pressing a greyed-out
            // button that would do nothing.
            if (!w->enabled || !w->action || w->action->id != name) continue;
            if (payload && w->action->payload != *payload) continue;
            // Widget rects are panel-relative; _modal_abs_rect places them in GUI space, e.g. an
            // absolute rect {100, 40, 80, 20} gives the point (140, 50), integer halves rounding
            // down.
            const ui::Rect r = ui::_modal_abs_rect(*rec, w->rect);
            return ui::Point{r.x + r.w / 2, r.y + r.h / 2};
        }
        return std::nullopt;
    }
    // Looks only at the events drained after the last press, not the live queue.
    bool posted(UiEventKind kind) {
        for (const UiEvent& e : events)
            if (e.kind == kind) return true;
        return false;
    }
    // The version is what Skip must write to skip_app_update_version, and the url is what the link
    // row expects to be opened.
    static UpdateInfo app_offer() {
        UpdateInfo info;
        info.version = "V3.0.0";
        info.url = "https://example.org/korvi/v3";
        info.changelog = {{"V3.0.0", {"Faster"}}};
        return info;
    }
    // The device name matches shared.device_name set in the test, so Skip stores the pair Bridge →
    // V2.0.0; the fourth string is the page the link row expects opened.
    static FwUpdateInfo fw_offer() {
        return {"Bridge", "V2.0.0", "https://example.org/fw.bin", "https://example.org/fw", {{"V2.0.0", {"Faster"}}}};
    }

    // Filled from ui_q after each press. The queue is drained before each dialog opens, so this
    // holds what the open, the passes and the press queued.
    std::vector<UiEvent> events;
};

TEST_F(WidgetRoutes, APressOnEachKindsWidgetReachesItsHandler) {
    start({});
    {
        // Shared state is written under its lock, then copied into the intake on the next line, so
        // the firmware and menu-combo dialogs see a connected Bridge with one N64 combo.
        std::lock_guard lk(shared.lock);
        shared.device_name = "Bridge";
        shared.device_version = "V1.2.0";
        shared.port_open = true;
        shared.connected = true;
        shared.menu_combo = MenuCombo{{{"N64", {"Start"}}}};
    }
    intake()._apply_shared_state();
    // Start with no key bindings, so a Save in the binding editor adds the first one.
    settings->set("keybindings", Json::array());

    // before_press runs after the first pass has drawn the dialog. When it changes state that
    // enables a widget, it must pass again so the widget is redrawn enabled.
    struct Row {
        const char* what;
        std::function<void()> open;
        ui::ActionId action;
        std::optional<ui::ActionPayload> payload;
        std::function<void()> check;
        std::function<void()> before_press = {};
    };
    const std::vector<Row> rows = {
        {"about link", [&] { dialog_host()._open_about_modal(); }, ui::CommonAction::open_url, std::nullopt,
         [&] { EXPECT_EQ(desktop->opened_urls, std::vector<std::string>{PRODUCT_PAGE_URL}); }},
        {"about OK", [&] { dialog_host()._open_about_modal(); }, ui::CommonAction::close_modal, std::nullopt,
         [&] { EXPECT_FALSE(dialog_host().slot().is_open()); }},
        {"update offer Skip", [&] { dialog_host()._open_update_modal(app_offer()); }, ui::UpdateAction::skip, std::nullopt,
         [&] {
             // Skip both records the offered version and closes the dialog.
             EXPECT_EQ(settings->get_string("skip_app_update_version"), "V3.0.0");
             EXPECT_FALSE(dialog_host().slot().is_open());
         }},
        {"update offer link", [&] { dialog_host()._open_update_modal(app_offer()); }, ui::CommonAction::open_url, std::nullopt,
         [&] { EXPECT_EQ(desktop->opened_urls, std::vector<std::string>{"https://example.org/korvi/v3"}); }},
        {"firmware offer Skip", [&] { dialog_host()._open_fw_update_modal(fw_offer()); }, ui::FwUpdateAction::skip, std::nullopt,
         [&] {
             // The firmware skip list is keyed by device name.
             EXPECT_EQ(settings->get("skip_fw_update_versions"), (Json{{"Bridge", "V2.0.0"}}));
             EXPECT_FALSE(dialog_host().slot().is_open());
         }},
        {"firmware offer Update Now", [&] { dialog_host()._open_fw_update_modal(fw_offer()); }, ui::FwUpdateAction::yes,
         std::nullopt,
         [&] {
             // Update Now hands the download to the queue rather than doing it in the dialog.
             EXPECT_TRUE(posted(UiEventKind::fw_update_download));
             EXPECT_FALSE(dialog_host().slot().is_open());
         }},
        {"firmware offer page link", [&] { dialog_host()._open_fw_update_modal(fw_offer()); }, ui::CommonAction::open_url,
         std::nullopt, [&] { EXPECT_EQ(desktop->opened_urls, std::vector<std::string>{"https://example.org/fw"}); }},
        {"firmware check Check", [&] { dialog_host()._open_fw_check_modal(); }, ui::FwCheckAction::start, std::nullopt,
         [&] { EXPECT_TRUE(posted(UiEventKind::fw_manual_check)); }},
        {"firmware check From File", [&] { dialog_host()._open_fw_check_modal(); }, ui::FwCheckAction::file, std::nullopt,
         [&] {
             EXPECT_TRUE(posted(UiEventKind::fw_dialog));
             EXPECT_FALSE(dialog_host().slot().is_open());
         }},
        {"deadzones +", [&] { dialog_host()._open_setting_modal("deadzones"); }, ui::SettingAction::inc, std::nullopt,
         [&] { EXPECT_TRUE(posted(UiEventKind::settings_changed)); },
         [&] {
             settings->set("n64_dz_en", 1);  // the steppers work while their deadzone is on
             rt->pass();
         }},
        {"advanced toggle", [&] { dialog_host()._open_setting_modal("advanced"); }, ui::SettingAction::toggle, std::nullopt,
         [&] { EXPECT_TRUE(posted(UiEventKind::settings_changed)); }},
        {"settings Close", [&] { dialog_host()._open_setting_modal("advanced"); }, ui::CommonAction::close_modal, std::nullopt,
         [&] { EXPECT_FALSE(dialog_host().slot().is_open()); }},
        {"first run Browse", [&] { dialog_host()._open_first_run_skins_modal(); }, ui::FirstRunAction::browse, std::nullopt,
         [&] { EXPECT_TRUE(posted(UiEventKind::skin_dirs_add)); }},
        {"first run Skip", [&] { dialog_host()._open_first_run_skins_modal(); }, ui::FirstRunAction::skip, std::nullopt,
         [&] { EXPECT_FALSE(dialog_host().slot().is_open()); }},
        {"key bindings master switch", [&] { dialog_host()._open_keybinds_modal("N64"); }, ui::KeybindsAction::enable_toggle,
         std::nullopt, [&] { EXPECT_TRUE(settings->get_bool("keybinds_enabled", false)); }},
        {"key bindings Add", [&] { dialog_host()._open_keybinds_modal("N64"); }, ui::KeybindsAction::add, std::nullopt,
         [&] { EXPECT_EQ(open_kind(), ui::ModalKind::keybind_edit); },
         [&] {
             settings->set("keybinds_enabled", true);  // Add works while the master switch is on
             rt->pass();
         }},
        {"binding editor Save", [&] { dialog_host()._open_keybind_edit_modal("N64", -1); }, ui::KeybindEditAction::save,
         std::nullopt,
         [&] {
             // One binding is appended to the empty list, and Save returns to the bindings list
             // rather than closing.
             EXPECT_EQ(settings->get("keybindings").size(), 1u);
             EXPECT_EQ(open_kind(), ui::ModalKind::keybinds);
         },
         [&] {
             // record_as gives the editor's typed record. Filling buttons and key before the pass
             // is what lets Save be drawn enabled.
             auto m = dialog_host().slot().modal()->record_as<ui::KeybindEditRecord>();
             m->buttons = {"A"};
             m->key = "a";
             rt->pass();  // Save is enabled once there is something to save
         }},
        {"binding editor Cancel", [&] { dialog_host()._open_keybind_edit_modal("N64", -1); }, ui::KeybindEditAction::cancel,
         std::nullopt, [&] { EXPECT_EQ(open_kind(), ui::ModalKind::keybinds); }},
        {"menu combo Save", [&] { dialog_host()._open_menu_combo_modal(); }, ui::MenuComboAction::save, std::nullopt,
         [&] { EXPECT_TRUE(posted(UiEventKind::menu_combo_save)); }},
        {"menu combo Cancel", [&] { dialog_host()._open_menu_combo_modal(); }, ui::MenuComboAction::cancel, std::nullopt,
         [&] { EXPECT_FALSE(dialog_host().slot().is_open()); }},
        {"port error copy",
         [&] {
             // Opened through open_port_error with hint lines so a command line, and its copy
             // widget, is drawn.
             ui::open_port_error(dialog_host().slot(), "/dev/ttyACM0", "[Errno 13] Permission denied: '/dev/ttyACM0'",
                                 {{HintLine::Kind::text, "Add your user to the 'dialout' group:"},
                                  {HintLine::Kind::cmd, "sudo usermod -aG dialout $USER"}});
         },
         ui::CommonAction::copy_command, std::nullopt,
         [&] {
             const auto m = dialog_host().slot().modal();
             ASSERT_TRUE(m);
             // The record must expose HasCopyResult; the copied command is read back from it
             // rather than from a clipboard.
             const auto* feedback = dynamic_cast<ui::HasCopyResult*>(m->record().get());
             ASSERT_TRUE(feedback);
             EXPECT_EQ(feedback->copy_result.command, "sudo usermod -aG dialout $USER");
         }},
        {"port error OK",
         [&] { dialog_host()._open_port_error_modal("/dev/ttyACM0", "[Errno 13] Permission denied: '/dev/ttyACM0'"); },
         ui::CommonAction::close_modal, std::nullopt, [&] { EXPECT_FALSE(dialog_host().slot().is_open()); }},
        {"keybindings unavailable OK", [&] { dialog_host()._open_keybinds_unavailable_modal(); }, ui::CommonAction::close_modal,
         std::nullopt, [&] { EXPECT_FALSE(dialog_host().slot().is_open()); }},
    };
    // Each row starts from the same state. The dialog is closed, the queue emptied and URLs
    // cleared, and the skip list, master switch and bindings reset, so no row's result leaks into
    // the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dialog_host().slot().close();
        ui_q.drain();
        desktop->opened_urls.clear();
        settings->set("skip_fw_update_versions", Json::object());
        settings->set("keybinds_enabled", false);
        settings->set("keybindings", Json::array());
        r.open();
        ASSERT_TRUE(dialog_host().slot().is_open());
        // This pass draws the dialog, filling the panel widgets that widget_centre searches.
        rt->pass();
        if (r.before_press) r.before_press();
        const auto at = widget_centre(r.action, r.payload);
        ASSERT_TRUE(at) << "no drawn widget for " << r.what;
        // The press goes through the dialog slot's click handling, the same path a real left click
        // takes.
        dialog_host().slot().handle_click(at->x, at->y, SDL_BUTTON_LEFT);
        events = ui_q.drain();
        r.check();
        // Besides its own check, every row expects the slot to report no failing passes.
        EXPECT_EQ(dialog_host().slot().failing_passes(), 0);
    }
}

// The startup guide's buttons are read from rects its record keeps, not from panel widgets.
TEST_F(WidgetRoutes, TheGuidesButtonsTurnPagesAndDismissIt) {
    start({});
    settings->set("show_startup_help", true);
    dialog_host()._open_startup_help_modal();
    rt->pass();
    // _next_r is set only once a pass has drawn the first page, hence the pass before.
    auto m = dialog_host().slot().modal()->record_as<ui::StartupHelpRecord>();
    ASSERT_TRUE(m && m->_next_r);
    // Clicks land 4 pixels inside each rect's top-left corner.
    dialog_host().slot().handle_click(m->_next_r->x + 4, m->_next_r->y + 4, SDL_BUTTON_LEFT);
    EXPECT_EQ(m->idx, 1);
    // The redraw shows the page reached by Next, which must offer Finish.
    rt->pass();
    ASSERT_TRUE(m->_finish_r);
    dialog_host().slot().handle_click(m->_finish_r->x + 4, m->_finish_r->y + 4, SDL_BUTTON_LEFT);
    EXPECT_FALSE(dialog_host().slot().is_open());
    // The default of true makes this fail unless Finish actually wrote false.
    EXPECT_FALSE(settings->get_bool("show_startup_help", true));
}

}  // namespace
}  // namespace korvi::testing
