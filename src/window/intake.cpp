// The intake: the hand-overs, one snapshot of SharedState, then each part
// brought up to date from the copies.
#include "window/intake.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "render/constants.h"
#include "util/debug.h"

namespace korvi::window {

Intake::Intake(SharedState& shared, Settings& settings, DialogHost& dialogs, Displays& displays,
               SkinPresenter& presenter)
    : _shared(shared), _settings(settings), _dialogs(dialogs), _displays(displays), _presenter(presenter) {}

void Intake::request_catalog_refresh(SkinCatalog skins, std::string active_ctrl) {
    std::lock_guard lk(_catalog_refresh_lock);
    _pending_catalog_refresh.emplace(std::move(skins), std::move(active_ctrl));
}

std::optional<Intake::CatalogRefresh> Intake::_take_catalog_refresh() {
    std::lock_guard lk(_catalog_refresh_lock);
    std::optional<CatalogRefresh> taken = std::move(_pending_catalog_refresh);
    _pending_catalog_refresh.reset();
    return taken;
}

void Intake::_apply_shared_state() {
    _take_hand_overs();
    // One copy of the shared fields; the rest of the pass reads only the copy.
    SharedSnapshot snap = take_intake(_shared);
    _apply_dialog_answers(snap);
    _apply_update_offers(snap);
    _presenter._apply_controller_state(snap);
    _apply_display_state(snap);
}

void Intake::_take_hand_overs() {
    // A counter reset asked for by the logic thread, done here between frames.
    if (_take_counter_reset()) _presenter.reset_counters();

    // Catalog hand-over (its lock is never held with SharedState's).
    std::optional<CatalogRefresh> refresh = _take_catalog_refresh();
    if (refresh) _presenter._apply_catalog_refresh(std::move(refresh->first), refresh->second);
}

void Intake::_apply_dialog_answers(const SharedSnapshot& snap) {
    // A name answer, for the binding editor (it takes one only while it waits for one).
    if (snap.keybind_name_result && _dialogs._modal_is(ui::ModalKind::keybind_edit))
        _dialogs._apply_keybind_name_result(*snap.keybind_name_result);

    // The combination editor needs a connected device; the link state is kept for the frame.
    if (_dialogs._modal_is(ui::ModalKind::menu_combo) && !snap.connected) _dialogs.close();
    _snap_connected = snap.connected;
    _snap_port_open = snap.port_open;

    // The answer to a menu combination save closes only its own editor.
    if (snap.menu_combo_save_result) {
        const std::string& r = *snap.menu_combo_save_result;
        if (r == "ok" || r == "fail") {
            if (r == "ok")
                _displays._set_toast("Menu combo updated.", {80, 200, 120}, 2.0);
            else
                _displays._set_toast("Failed to update menu combo.", {220, 80, 80}, 3.0);
            if (_dialogs._modal_is(ui::ModalKind::menu_combo)) _dialogs.close();
        }
    }

    // Port-open error: its dialog comes only over none or another port error.
    if (snap.port_open_error && (!_dialogs.is_open() || _dialogs._modal_is(ui::ModalKind::port_error)))
        _dialogs._open_port_error_modal(snap.port_open_error->port, snap.port_open_error->error);
}

void Intake::_apply_update_offers(SharedSnapshot& snap) {
    // Automatic application offer: parked for the frame to offer.
    if (snap.update_info && !_pending_update_info && !_settings.get_bool("disable_update_check", false) &&
        !_dialogs._is_skipped_app_update(*snap.update_info))
        _pending_update_info = std::move(snap.update_info);

    // Manual application check.
    if (snap.manual_update_result) {
        if (const auto* up = std::get_if<UpToDate>(&*snap.manual_update_result)) {
            if (up->error)
                _displays._set_toast("Could not check for updates.", {220, 140, 80}, 3.0);
            else
                _displays._set_toast("Korvi is up to date.", {80, 200, 120}, 3.0);
        } else if (const auto* info = std::get_if<UpdateInfo>(&*snap.manual_update_result)) {
            if (!_dialogs._modal_is(ui::ModalKind::update_available)) _dialogs._open_update_modal(*info);
        }
    }

    // Automatic firmware offer.
    if (snap.fw_update_info && !_pending_fw_update_info && !_settings.get_bool("disable_fw_update_check", false) &&
        !_dialogs._is_skipped_fw_update(*snap.fw_update_info))
        _pending_fw_update_info = std::move(snap.fw_update_info);

    // Manual firmware check; one that failed or never ran is not "up to date".
    if (snap.fw_manual_check_result && _dialogs._modal_is(ui::ModalKind::fw_check)) {
        const FwCheckResult& r = *snap.fw_manual_check_result;
        if (!r.error && r.found && r.info) {
            _dialogs.close();
            _dialogs._open_fw_update_modal(*r.info);
        } else {
            // "error" or "up_to_date" in the dialog's own record.
            _dialogs._apply_fw_check_result(r, _snap_connected);
        }
    }
}

void Intake::_apply_display_state(const SharedSnapshot& snap) {
    // OLED picture.
    const bool show_menu = _settings.get_bool("show_adapter_menu", true);
    if (show_menu && snap.menu_pixels)
        _displays._build_ssd_surf(snap.menu_pixels);
    else
        _displays.oled().clear();

    // Legacy terminal text: always fed, so the screen stays current.
    if (snap.legacy_ascii_pending) {
        if (snap.legacy_ascii_live && show_menu && _presenter.view()._skin_surface) _presenter.drop_images();
        _displays._feed_terminal(*snap.legacy_ascii_pending);
    }

    // Status, last: it wins over a toast of this pass.
    if (snap.status) _displays.show_status(*snap.status);
}

}  // namespace korvi::window
