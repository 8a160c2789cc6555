/*
 * Opens the update offer and handles its actions and changelog wheel. open_update_available copies
 * the offer into a fresh record and seeds the check box from disable_update_check.
 * update_available_action either flips the box, or for OK and Skip writes the settings, drops the
 * pending offer and closes. The wheel rule works on bare values so both offers can share it.
 */
#include "ui/dialogs/update_available_dialog.h"

#include <algorithm>

#include "app/settings.h"
#include "ui/kit/modal_draw.h"

namespace korvi::ui {

void open_update_available(Dialogs& dialogs, const UpdateInfo& info) {
    auto rec = std::make_shared<UpdateAvailableRecord>();
    rec->version = info.version;
    rec->current_version = dialogs.updates().app_version();
    rec->url = info.url;
    rec->download_url = info.download_url;
    rec->changelog = info.changelog;
    // The box starts ticked when checks are already off, so pressing OK keeps them off.
    rec->disable_checked = dialogs.services().settings().get_bool("disable_update_check", false);
    rec->cl_scroll = 0;
    ModalCallbacks<UpdateAvailableRecord> cb;
    cb.draw = _draw_update_available_modal;
    cb.scroll = [](Dialogs& d, UpdateAvailableRecord& m, const SDL_MouseWheelEvent& e, int x, int y) {
        return _modal_scroll_changelog(d, m, e, x, y);
    };
    dialogs.open(make_typed_modal<UpdateAvailableRecord>(std::move(rec), std::move(cb), false));
}

bool update_available_action(Dialogs& dialogs, const std::shared_ptr<UpdateAvailableRecord>& m,
                             const WidgetAction& action) {
    Services& services = dialogs.services();
    UpdateHost& updates = dialogs.updates();
    const std::shared_ptr<UpdateAvailableRecord> rec = m;  // alive across the close
    if (action.id == UpdateAction::toggle_disable) {
        rec->disable_checked = !rec->disable_checked;
        return true;
    }
    if (action.id == UpdateAction::ok || action.id == UpdateAction::skip) {
        // An unticked box never switches the check back on.
        if (rec->disable_checked) services.settings().set("disable_update_check", true);
        // An empty version is never stored as skipped, and _is_skipped_app_update never matches an
        // empty version either.
        if (action.id == UpdateAction::skip && !rec->version.empty())
            services.settings().set("skip_app_update_version", rec->version);
        // The pending offer is cleared before closing, while the record is still held through rec.
        updates.pending_update_info().reset();
        dialogs.close();
        return true;
    }
    return false;
}

bool _modal_scroll_changelog(long long& cl_scroll, const std::optional<Rect>& cl_rect, long long cl_lines_count,
                             long long cl_vis, const SDL_MouseWheelEvent& event, int mx_g, int my_g) {
    if (!cl_rect || !cl_rect->contains(mx_g, my_g)) return false;
    // Example: 20 rows with 5 visible gives a maximum of 15. A wheel up (event.y 1) at scroll 0
    // stays at 0, and a wheel down (event.y -1) moves to 1.
    const long long max_scroll = std::max(0LL, cl_lines_count - cl_vis);
    cl_scroll = std::max(0LL, std::min(max_scroll, cl_scroll - static_cast<long long>(event.y)));
    return true;
}

bool _modal_scroll_changelog(Dialogs& /*dialogs*/, UpdateAvailableRecord& m, const SDL_MouseWheelEvent& event,
                             int mx_g, int my_g) {
    return _modal_scroll_changelog(m.cl_scroll, m.cl_rect, m.cl_lines_count, m.cl_vis, event, mx_g, my_g);
}

// An empty offered version never counts as skipped, whatever the stored value holds.
bool _is_skipped_app_update(const Settings& settings, const UpdateInfo& info) {
    return !info.version.empty() && info.version == settings.get_string("skip_app_update_version");
}

}  // namespace korvi::ui
