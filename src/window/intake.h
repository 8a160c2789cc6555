#pragma once
// The intake, first step of every pass: the hand-overs from the logic thread,
// one snapshot of SharedState (mailboxes emptied in the same hold), then the
// other parts brought up to date from the copies, outside every lock. The
// hand-overs are asked for from any thread; the rest is render thread only.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/settings.h"
#include "app/shared_state.h"
#include "skins/catalog.h"
#include "window/dialog_host.h"
#include "window/displays.h"
#include "window/skin_presenter.h"

namespace korvi::window {

class Intake {
public:
    Intake(SharedState& shared, Settings& settings, DialogHost& dialogs, Displays& displays, SkinPresenter& presenter);

    // ---- Hand-overs, from any thread; each is taken once by the next pass ----
    void request_catalog_refresh(SkinCatalog skins, std::string active_ctrl);
    void reset_shown_skin_counters() { _counter_reset_requested.store(true, std::memory_order_release); }

    // ---- Render thread ----
    void _apply_shared_state();
    // The link state of the last snapshot.
    bool connected() const { return _snap_connected; }
    bool port_open() const { return _snap_port_open; }
    // Offers parked for a frame without a dialog.
    std::optional<UpdateInfo>& pending_update_info() { return _pending_update_info; }
    std::optional<FwUpdateInfo>& pending_fw_update_info() { return _pending_fw_update_info; }
    bool offers_waiting() const { return _pending_update_info.has_value() || _pending_fw_update_info.has_value(); }

private:
    // Steps of the intake, in their order.
    void _take_hand_overs();
    void _apply_dialog_answers(const SharedSnapshot& snap);
    void _apply_update_offers(SharedSnapshot& snap);  // takes the offers out of the snapshot
    void _apply_display_state(const SharedSnapshot& snap);

    using CatalogRefresh = std::pair<SkinCatalog, std::string>;
    std::optional<CatalogRefresh> _take_catalog_refresh();
    bool _take_counter_reset() { return _counter_reset_requested.exchange(false, std::memory_order_acq_rel); }

    SharedState& _shared;
    Settings& _settings;
    DialogHost& _dialogs;
    Displays& _displays;
    SkinPresenter& _presenter;

    bool _snap_connected = false;
    bool _snap_port_open = false;
    std::optional<UpdateInfo> _pending_update_info;
    std::optional<FwUpdateInfo> _pending_fw_update_info;

    std::mutex _catalog_refresh_lock;
    std::optional<CatalogRefresh> _pending_catalog_refresh;  // guarded by the lock
    std::atomic<bool> _counter_reset_requested{false};
};

}  // namespace korvi::window
