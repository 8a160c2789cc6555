// The intake, first step of every pass: the catalog hand-over, one snapshot of
// SharedState (mailboxes emptied in the same hold), then the render thread's
// own state brought up to date from the copies, outside every lock.
#include <algorithm>
#include <array>
#include <cctype>

#include "app/ctrl_types.h"
#include "render/constants.h"
#include "util/debug.h"
#include "window/render_thread.h"

namespace korvi {

void RenderThread::_apply_shared_state() {
    _take_hand_overs();
    // One copy of the shared fields; the rest of the pass reads only the copy.
    SharedSnapshot snap = take_intake(_shared);
    _apply_dialog_answers(snap);
    _apply_update_offers(snap);
    _apply_controller_state(snap);
    _apply_display_state(snap);
}

void RenderThread::_take_hand_overs() {
    // A counter reset asked for by the logic thread, done here between frames.
    if (_take_counter_reset() && _skin) {
        _skin->resetCounters();
        if (_skin->apply_pending_reset()) _view.drop_images();
    }

    // Catalog hand-over (its lock is never held with SharedState's).
    std::optional<CatalogRefresh> refresh = _take_catalog_refresh();
    if (refresh) _apply_catalog_refresh(std::move(refresh->first), refresh->second);
}

void RenderThread::_apply_dialog_answers(const SharedSnapshot& snap) {
    // A name answer, for the binding editor (it takes one only while it waits for one).
    if (snap.keybind_name_result && _dialog_host._modal_is(ui::ModalKind::keybind_edit))
        _dialog_host._apply_keybind_name_result(*snap.keybind_name_result);

    // The combination editor needs a connected device; the link state is kept for the frame.
    if (_dialog_host._modal_is(ui::ModalKind::menu_combo) && !snap.connected) _dialog_host.close();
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
            if (_dialog_host._modal_is(ui::ModalKind::menu_combo)) _dialog_host.close();
        }
    }

    // Port-open error: its dialog comes only over none or another port error.
    if (snap.port_open_error && (!_dialog_host.is_open() || _dialog_host._modal_is(ui::ModalKind::port_error)))
        _dialog_host._open_port_error_modal(snap.port_open_error->port, snap.port_open_error->error);
}

void RenderThread::_apply_update_offers(SharedSnapshot& snap) {
    // Automatic application offer: parked for the frame to offer.
    if (snap.update_info && !_pending_update_info && !_settings.get_bool("disable_update_check", false) &&
        !_dialog_host._is_skipped_app_update(*snap.update_info))
        _pending_update_info = std::move(snap.update_info);

    // Manual application check.
    if (snap.manual_update_result) {
        if (const auto* up = std::get_if<UpToDate>(&*snap.manual_update_result)) {
            if (up->error)
                _displays._set_toast("Could not check for updates.", {220, 140, 80}, 3.0);
            else
                _displays._set_toast("Korvi is up to date.", {80, 200, 120}, 3.0);
        } else if (const auto* info = std::get_if<UpdateInfo>(&*snap.manual_update_result)) {
            if (!_dialog_host._modal_is(ui::ModalKind::update_available)) _dialog_host._open_update_modal(*info);
        }
    }

    // Automatic firmware offer.
    if (snap.fw_update_info && !_pending_fw_update_info && !_settings.get_bool("disable_fw_update_check", false) &&
        !_dialog_host._is_skipped_fw_update(*snap.fw_update_info))
        _pending_fw_update_info = std::move(snap.fw_update_info);

    // Manual firmware check; one that failed or never ran is not "up to date".
    if (snap.fw_manual_check_result && _dialog_host._modal_is(ui::ModalKind::fw_check)) {
        const FwCheckResult& r = *snap.fw_manual_check_result;
        if (!r.error && r.found && r.info) {
            _dialog_host.close();
            _dialog_host._open_fw_update_modal(*r.info);
        } else {
            // "error" or "up_to_date" in the dialog's own record.
            _dialog_host._apply_fw_check_result(r, _snap_connected);
        }
    }
}

void RenderThread::_apply_controller_state(const SharedSnapshot& snap) {
    // Controller type: a new one chooses a skin; none puts the shown skin at rest.
    if (!snap.ctrl_type.empty() && snap.ctrl_type != _last_ctrl_type) {
        _last_ctrl_type = snap.ctrl_type;
        _auto_select_skin(snap.ctrl_type);
    } else if (snap.ctrl_type.empty() && !_last_ctrl_type.empty()) {
        if (_skin) {
            if (const CtrlTypeRow* row = find_ctrl_type(_skin->type)) {
                _skin->parse_binary(std::span<const std::uint8_t>(row->neutral_report.data(),
                                                                  static_cast<std::size_t>(row->binary_bytes)),
                                    _skin->type);
                _view.drop_images();
            }
        }
        _last_ctrl_type.clear();
        _packet_shown_on.reset();
    }

    // Controller packet, applied only to a skin of its type. The state the
    // skin already shows is not drawn again (parsing it again changes nothing,
    // counters included); a skin put on show since gets it at once.
    const bool other_skin = !_skin || _packet_shown_on.lock() != _skin;
    if (snap.ctrl_packet && (snap.ctrl_timestamp != _last_ctrl_ts || other_skin)) {
        _last_ctrl_ts = snap.ctrl_timestamp;
        if (_skin && _skin->type == snap.ctrl_type && (other_skin || *snap.ctrl_packet != _packet_shown)) {
            _skin->parsePacket(*snap.ctrl_packet);
            _view.drop_images();
            _packet_shown = *snap.ctrl_packet;
            _packet_shown_on = _skin;
        }
    }
}

void RenderThread::_apply_display_state(const SharedSnapshot& snap) {
    // OLED picture.
    const bool show_menu = _settings.get_bool("show_adapter_menu", true);
    if (show_menu && snap.menu_pixels)
        _displays._build_ssd_surf(snap.menu_pixels);
    else
        _displays.oled().clear();

    // Legacy terminal text: always fed, so the screen stays current.
    if (snap.legacy_ascii_pending) {
        if (snap.legacy_ascii_live && show_menu && _view._skin_surface) _view.drop_images();
        _displays._feed_terminal(*snap.legacy_ascii_pending);
    }

    // Status, last: it wins over a toast of this pass.
    if (snap.status) _displays.show_status(*snap.status);
}

}  // namespace korvi
