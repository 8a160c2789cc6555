/*
 * Routes the widget actions of open dialogs. handle_widget_action first offers each action to
 * generic_widget_action, which handles opening web pages, closing the modal and copying a command
 * to the clipboard for every dialog. Whatever it leaves is sent by the record's kind, through
 * dispatch_as, to that dialog's own handler, and that handler's result is returned.
 */
#include "ui/dialogs/actions.h"

#include "maintenance/site.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/kit/copy_feedback.h"
#include "ui/kit/desktop_launch.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/dialogs/setting_dialog.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "util/debug.h"

namespace korvi::ui {
namespace {

constexpr util::DebugTag _dbg{"[Render] "};

}  // namespace

std::string product_page() { return product_page_url(); }

// A non-web address is replaced by the product page, so what is passed on is either a web address
// or the product page.
std::string page_or_product(const std::string& url) { return is_web_url(url) ? url : product_page(); }

// Strings come back as they are and integers in decimal; any other payload alternative gives an
// empty text.
std::string payload_text(const ActionPayload& payload) {
    if (const auto* s = std::get_if<std::string>(&payload)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&payload)) return std::to_string(*n);
    return {};
}

// Returns nothing when the action is not a generic one, so the caller can go on to the dialog's
// own handler; otherwise it returns true.
std::optional<bool> generic_widget_action(Dialogs& dialogs, const std::shared_ptr<DialogRecord>& m,
                                          const WidgetAction& action) {
    Services& services = dialogs.services();
    if (action.id == CommonAction::open_url) {
        // Addresses come from the update manifest: only web pages are opened.
        const std::string url = payload_text(action.payload);
        // An empty address falls back to the product page.
        if (url.empty()) {
            services.desktop().open_url(product_page());
        } else if (is_web_url(url)) {
            services.desktop().open_url(url);
        } else {
            // A refused address is only logged; the action still counts as handled, so no dialog
            // handler sees it.
            _dbg("open_url refused a non-web address: " + url);
        }
        return true;
    }
    if (action.id == CommonAction::close_modal) {
        dialogs.close();
        return true;
    }
    if (action.id == CommonAction::copy_command) {
        const std::string cmd = payload_text(action.payload);
        const bool ok = services.copy_to_clipboard(cmd);
        // Only records carrying HasCopyResult show the outcome; for any other record the copy
        // still happens but nothing is stored.
        if (auto* feedback = dynamic_cast<HasCopyResult*>(m.get()))
            feedback->copy_result = {cmd, ok ? "copied" : "failed"};
        return true;
    }
    return std::nullopt;
}

bool handle_widget_action(Dialogs& dialogs, const std::shared_ptr<DialogRecord>& m,
                          const std::optional<WidgetAction>& action) {
    // A missing action or a missing record is not handled.
    if (!action || !m) return false;
    // A local reference keeps the record alive while an action closes its dialog.
    const std::shared_ptr<DialogRecord> rec = m;
    // Generic actions are tried first, so no dialog handler can take over opening, closing or
    // copying.
    if (const std::optional<bool> generic = generic_widget_action(dialogs, rec, *action)) return *generic;
    // Every kind is listed and there is no default, so the compiler names a new
    // kind that has no line here yet.
    switch (rec->type) {
        // update offer
        case ModalKind::update_available:
            return dispatch_as<UpdateAvailableRecord>(dialogs, rec, *action, update_available_action);
        // hint dialogs and guide: generic actions only
        case ModalKind::port_error: return false;
        case ModalKind::keybinds_unavailable: return false;
        case ModalKind::startup_help: return false;
        // about
        case ModalKind::about: return dispatch_as<AboutRecord>(dialogs, rec, *action, about_action);
        // firmware offer
        case ModalKind::fw_update_available:
            return dispatch_as<FwUpdateAvailableRecord>(dialogs, rec, *action, fw_update_available_action);
        // firmware check
        case ModalKind::fw_check: return dispatch_as<FwCheckRecord>(dialogs, rec, *action, fw_check_action);
        // settings
        case ModalKind::setting: return dispatch_as<SettingRecord>(dialogs, rec, *action, setting_action);
        // skin chooser
        case ModalKind::skin: return dispatch_as<SkinRecord>(dialogs, rec, *action, skin_action);
        // skin directories
        case ModalKind::skin_dirs: return dispatch_as<SkinDirsRecord>(dialogs, rec, *action, skin_dirs_action);
        // first-run wizard
        case ModalKind::first_run_skins:
            return dispatch_as<FirstRunSkinsRecord>(dialogs, rec, *action, first_run_skins_action);
        // key bindings list
        case ModalKind::keybinds: return dispatch_as<KeybindsRecord>(dialogs, rec, *action, keybinds_action);
        // binding editor
        case ModalKind::keybind_edit: return dispatch_as<KeybindEditRecord>(dialogs, rec, *action, keybind_edit_action);
        // menu combination editor
        case ModalKind::menu_combo: return dispatch_as<MenuComboRecord>(dialogs, rec, *action, menu_combo_action);
    }
    // Reached only when rec->type holds a value that is not one of the listed kinds.
    return false;
}

}  // namespace korvi::ui
