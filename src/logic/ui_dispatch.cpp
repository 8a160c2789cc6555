/*
 * Routes each UiEvent taken from the logic context's queue to the port, status, dialog,
 * maintenance and skin services. Before a connection, drain_preconnect empties the queue and stops
 * early only on exit_app. While streaming, stream_step handles one event and may return a
 * StreamEnd that ends the stream loop. Both dispatchers handle their own kinds first and pass
 * every other kind to handle_common, which drops the kinds the passing dispatcher owns. The
 * firmware paths drop the link and, while streaming, ask for a reconnect unless the device was
 * never asked. Requests for a native dialog are refused while another one is open.
 */
#include "util/debug.h"
#include "logic/ui_dispatch.h"

#include <exception>

#include "app/paths.h"
#include "app/settings.h"
#include "logic/device_text.h"
#include "logic/log_tag.h"
#include "logic/logic_context.h"
#include "logic/menu_input.h"
#include "logic/skin_edits.h"
#include "util/path_text.h"

namespace korvi {

namespace fs = std::filesystem;

namespace {

// How long the skipped-flash warning is shown, passed as _set_status's third argument; the other
// statuses here pass 2.0 or 4.0.
constexpr double FLASH_SKIPPED_STATUS_S = 8.0;

template <class T>
const T* payload_of(const UiEvent& e) {
    // Null when the payload holds any other alternative, std::monostate included; every caller
    // treats that as a missing field.
    return std::get_if<T>(&e.payload);
}

// A MemPak file the chooser refused says why at once, as the transfer would.
void say_pak_refusal(LogicContext& logic, const UiEvent& e) {
    const auto* p = payload_of<UiPakDialogResult>(e);
    if (p && !p->refusal.empty()) logic.status()._set_status(p->refusal, FAIL_COLOR, 4.0);
}

// Fields marked optional: a missing (monostate) payload takes the default.
std::int64_t index_of(const UiEvent& e) {
    // The -1 fallback makes _ui_open_skin_dir_dialog leave the dialog's initial text empty.
    const auto* p = payload_of<UiIndex>(e);
    return p ? p->index : -1;
}
std::string text_of(const UiEvent& e) {
    const auto* p = payload_of<UiText>(e);
    return p ? p->text : std::string();
}
std::string stripped_path(const UiEvent& e) {
    const auto* p = payload_of<UiPath>(e);
    return p ? std::string(strip_ws(p->path)) : std::string();
}

// The refusal of a request the control did not post again: the same ring
// (and toast, where that request's refusal says one) for its open dialog.
// Once the dialog has answered there is nothing to bring forward.
void raise_open_dialog(LogicContext& logic, const UiEvent& e) {
    const auto* p = payload_of<UiRaiseDialog>(e);
    // With no dialog open, there is neither a ring nor a toast, and nothing is marked refused.
    if (!logic.dialogs().is_open()) return;
    if (p && p->refusal == UiRaiseDialog::Refusal::said) say_dialog_already_open(logic.status());
    logic.dialogs().refused();
}

}  // namespace

bool fw_update_refused(FwUpdateOutcome outcome) {
    // Any other outcome means the flash reached the device, so the callers drop the link.
    return outcome == FwUpdateOutcome::busy || outcome == FwUpdateOutcome::file_rejected;
}

// The base_dir_ member is declared before fw_download_dir_, so it is already set when the default
// "<base_dir>/firmware" path is built from it.
UiDispatch::UiDispatch(UiDispatchConfig config)
    : base_dir_(config.base_dir.empty() ? app_base_dir() : std::move(config.base_dir)),
      fw_download_dir_(config.fw_download_dir.empty() ? util::u8_path(base_dir_) / "firmware"
                                                      : std::move(config.fw_download_dir)),
      skin_loader_(config.skin_loader ? config.skin_loader : &no_skin_loader_) {}

// ---- The two dispatchers --------------------------------------------------------

void UiDispatch::drain_preconnect(LogicContext& logic) {
    // Stops right after exit_app; any events queued behind it stay unread.
    while (auto event = logic.ui_events().get_nowait())
        if (handle_preconnect(logic, *event)) return;
}

std::optional<StreamEnd> UiDispatch::stream_step(LogicContext& logic, StreamLocals& locals) {
    // Does not block: an empty queue gives nullopt, the same as an event that does not end the
    // stream.
    auto event = logic.ui_events().get_nowait();
    if (!event) return std::nullopt;
    return handle_streaming(logic, locals, *event);
}

bool UiDispatch::handle_preconnect(LogicContext& logic, const UiEvent& e) {
    switch (e.kind) {
        case UiEventKind::exit_app:
            exit_app(logic);
            return true;
        case UiEventKind::pak_dialog_result:
            logic.dialogs().close();  // no MemPak operation without a stream
            say_pak_refusal(logic, e);
            return false;
        case UiEventKind::fw_manual_check: {
            std::lock_guard lk(logic.shared().lock);
            // No device, no check: a result that says so, never "up to date".
            logic.shared().fw_manual_check_result = FwCheckResult{false, std::nullopt, true};
            return false;
        }
        case UiEventKind::fw_update_flash: {
            // The stream ended before the flash: say where the file is, and keep it.
            const std::string path = stripped_path(e);
            if (!path.empty())
                logic.status()._set_status(
                    "Firmware not flashed: the device is not connected. The download is kept at " + path, WARN_COLOR,
                    FLASH_SKIPPED_STATUS_S);
            return false;
        }
        default:
            // The result is ignored, but with streaming false fw_file_answer never returns a
            // StreamEnd anyway.
            handle_common(logic, e, false);
            return false;
    }
}

std::optional<StreamEnd> UiDispatch::handle_streaming(LogicContext& logic, StreamLocals& locals, const UiEvent& e) {
    switch (e.kind) {
        case UiEventKind::cmd:
            // A cmd event without a UiCmd payload is dropped.
            if (const auto* c = payload_of<UiCmd>(e)) handle_menu_cmd(logic, locals, *c);
            return std::nullopt;
        case UiEventKind::exit_app:
            exit_app(logic);
            // exit_app ends the stream like close_port, after releasing the port and setting both
            // quit signals.
            return StreamEnd::disconnected;
        case UiEventKind::close_port:
            deselect_port(logic);
            return StreamEnd::disconnected;
        case UiEventKind::reset_counters:
            logic.render().reset_shown_skin_counters();
            return std::nullopt;
        case UiEventKind::pak_dialog:
            if (const auto* p = payload_of<UiPakDialog>(e))
                logic.maintenance()._ui_open_pak_dialog(p->cmd_prefix, p->mode);
            return std::nullopt;
        case UiEventKind::pak_dialog_result: {
            logic.dialogs().close();
            say_pak_refusal(logic, e);
            const auto* p = payload_of<UiPakDialogResult>(e);
            // An empty path (a cancel or a refusal) starts nothing, and a start refused because
            // another operation runs is only logged.
            if (p && !p->path.empty() && !logic.maintenance()._start_pak_op(p->path, p->cmd_prefix, p->mode))
                _dbg("MemPak operation not started (another one runs)");
            return std::nullopt;
        }
        case UiEventKind::fw_update_download:
            start_download(logic, e);
            return std::nullopt;
        case UiEventKind::fw_update_flash:
            return flash_downloaded(logic, e);
        case UiEventKind::fw_manual_check:
            logic.maintenance()._start_fw_manual_check();
            return std::nullopt;
        case UiEventKind::settings_changed: {
            const auto* p = payload_of<UiSettingsChanged>(e);
            // Only this key ends the stream; changes to other settings are ignored here.
            if (p && p->key == "force_legacy_mode") {
                _dbg("force_legacy_mode changed \u2013 requesting re-init");
                return StreamEnd::reinit;
            }
            return std::nullopt;
        }
        case UiEventKind::menu_combo_save:
            if (const auto* p = payload_of<UiMenuComboSave>(e)) handle_menu_combo_save(logic, p->combo);
            return std::nullopt;
        default:
            // Kinds this dispatcher does not own; handle_common's value may still end the stream
            // through fw_dialog_result.
            return handle_common(logic, e, true);
    }
}

// Every kind is named here, so a new kind without a route does not compile
// quietly (-Wswitch); the ones a dispatcher handles itself are dropped here.
std::optional<StreamEnd> UiDispatch::handle_common(LogicContext& logic, const UiEvent& e, bool streaming) {
    switch (e.kind) {
        case UiEventKind::open_port:
            select_port(logic, e);
            break;
        case UiEventKind::close_port:
            deselect_port(logic);
            break;
        case UiEventKind::fw_dialog:
            logic.maintenance()._ui_open_fw_dialog();
            break;
        case UiEventKind::fw_dialog_result:
            return fw_file_answer(logic, e, streaming);
        case UiEventKind::skin_dirs_add:
            _ui_open_skin_dir_dialog(logic, "add", -1);
            break;
        case UiEventKind::skin_dirs_edit:
            _ui_open_skin_dir_dialog(logic, "edit", index_of(e));
            break;
        case UiEventKind::skin_dirs_remove:
            handle_skin_dirs_remove(logic, *skin_loader_, base_dir_, index_of(e));
            break;
        case UiEventKind::skin_dirs_refresh:
            _refresh_skins_from_settings(logic, *skin_loader_, base_dir_);
            break;
        case UiEventKind::skin_dir_dialog_result:
            if (const auto* p = payload_of<UiSkinDirDialogResult>(e))
                handle_skin_dir_dialog_result(logic, *skin_loader_, base_dir_, *p);
            else
                logic.dialogs().close();  // an answer all the same
            break;
        case UiEventKind::pick_skin_bg_color: {
            const auto* p = payload_of<UiSkinBgColorRequest>(e);
            // A missing payload opens the picker with a default-constructed request.
            handle_pick_skin_bg_color(logic, p ? *p : UiSkinBgColorRequest{});
            break;
        }
        case UiEventKind::skin_bg_color_result: {
            const auto* p = payload_of<UiSkinBgColorResult>(e);
            handle_skin_bg_color_result(logic, p ? *p : UiSkinBgColorResult{});
            break;
        }
        case UiEventKind::reset_skin_bg_color:
            handle_reset_skin_bg_color(logic, text_of(e));
            break;
        case UiEventKind::keybind_name_dialog:
            if (const auto* p = payload_of<UiKeybindNameRequest>(e))
                _ui_open_keybind_name_dialog(logic, p->initial, p->token);
            else
                _ui_open_keybind_name_dialog(logic, text_of(e));
            break;
        case UiEventKind::keybind_name_result: {
            const auto* p = payload_of<UiKeybindNameResult>(e);
            _handle_keybind_name_result(logic, p ? *p : UiKeybindNameResult{});
            break;
        }
        case UiEventKind::check_app_update:
            logic.maintenance()._start_manual_update_check();
            break;
        case UiEventKind::raise_dialog:
            raise_open_dialog(logic, e);
            break;
        // Not in the column of the dispatcher that passed them on: dropped.
        case UiEventKind::cmd:
        // Before a connection this discards cmd, reset_counters, pak_dialog, fw_update_download,
        // settings_changed and menu_combo_save. The other kinds listed here are handled by both
        // dispatchers themselves.
        case UiEventKind::reset_counters:
        case UiEventKind::pak_dialog:
        case UiEventKind::pak_dialog_result:
        case UiEventKind::fw_update_download:
        case UiEventKind::fw_update_flash:
        case UiEventKind::exit_app:
        case UiEventKind::fw_manual_check:
        case UiEventKind::settings_changed:
        case UiEventKind::menu_combo_save:
            break;
    }
    // Only fw_dialog_result returns early with a value.
    return std::nullopt;
}

// ---- Port, exit -----------------------------------------------------------------

void UiDispatch::select_port(LogicContext& logic, const UiEvent& e) {
    const auto* p = payload_of<UiPort>(e);
    // An open_port without a port name changes nothing.
    if (!p) return;
    logic.serial().set_port(p->port);
    {
        // Written under the shared lock, like every shared field in this file.
        std::lock_guard lk(logic.shared().lock);
        logic.shared().port_name = p->port;
    }
    logic.settings().set("port", p->port);
    logic.set_fw_check_on_connect(true);
    logic.status()._set_status("Opening " + p->port + "\u2026", INFO_COLOR, 2.0);
}

namespace {

// Lets go of the port and shows no connection.
void release_port(LogicContext& logic) {
    // The serial port is released before the lock is taken, and the four shared fields are reset
    // under one hold of the lock.
    logic.serial().set_port("");
    std::lock_guard lk(logic.shared().lock);
    logic.shared().port_name.clear();
    logic.shared().connected = false;
    logic.shared().connecting = false;
    logic.shared().normal_mode = false;
}

}  // namespace

void UiDispatch::deselect_port(LogicContext& logic) {
    release_port(logic);
    logic.status()._set_status("Port closed.", WARN_COLOR, 2.0);
}

void UiDispatch::exit_app(LogicContext& logic) {
    release_port(logic);
    logic.render().set_quit();
    logic.quit().set();
}

// ---- Firmware ---------------------------------------------------------------------

std::optional<StreamEnd> UiDispatch::fw_file_answer(LogicContext& logic, const UiEvent& e, bool streaming) {
    // The dialog counts as answered even on cancel, so a new request can open one.
    logic.dialogs().close();
    const auto* p = payload_of<UiPath>(e);
    if (!p || p->path.empty()) return std::nullopt;
    const FwUpdateOutcome outcome = logic.maintenance()._do_fw_update(p->path);
    // A refused flash leaves the link as it was, and the stream continues.
    if (fw_update_refused(outcome)) return std::nullopt;  // the device was never asked
    logic.drop_link();
    // Before a connection there is no stream loop to end, so only the link is dropped.
    return streaming ? std::optional(StreamEnd::reconnect) : std::nullopt;
}

bool UiDispatch::inside_download_dir(const fs::path& file) const {
    std::error_code ec;
    // Any resolution error answers false, so a path that cannot be checked is never deleted.
    const fs::path dir = fs::weakly_canonical(fw_download_dir_, ec);
    if (ec) return false;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    // The resolved file must sit directly in the download directory. symlink_status looks at the
    // path itself, so a symbolic link is not a regular file and is kept. A file in a subfolder of
    // the directory fails the parent check.
    return f.parent_path() == dir && fs::is_regular_file(fs::symlink_status(file, ec)) && !ec;
}

std::optional<StreamEnd> UiDispatch::flash_downloaded(LogicContext& logic, const UiEvent& e) {
    const std::string path = stripped_path(e);
    if (path.empty()) return std::nullopt;
    const FwUpdateOutcome outcome = logic.maintenance()._do_fw_update(path);
    // After a failed page the device may wait in its bootloader, and the file
    // is what brings it back; an unflashed file is kept for a later try.
    const bool keep = outcome == FwUpdateOutcome::page_failed || outcome == FwUpdateOutcome::busy;
    // fs::remove fails on a non-empty directory and the error is ignored, so the download
    // directory goes only when this was its last file.
    if (const fs::path file = util::u8_path(path); !keep && inside_download_dir(file)) {
        std::error_code ec;
        if (fs::remove(file, ec) && !ec) fs::remove(file.parent_path(), ec);  // only when empty
    }
    // A file_rejected download has already been deleted above, because only page_failed and busy
    // keep the file.
    if (fw_update_refused(outcome)) return std::nullopt;
    logic.drop_link();
    // Reached only from handle_streaming, so a reconnect is always requested.
    return StreamEnd::reconnect;
}

void UiDispatch::start_download(LogicContext& logic, const UiEvent& e) {
    const auto* p = payload_of<UiFwUpdateDownload>(e);
    const std::string url = p ? std::string(strip_ws(p->url)) : std::string();
    // A blank or whitespace-only URL starts no download.
    if (url.empty()) return;
    // The queue outlives maintenance, whose shutdown joins the download.
    logic.maintenance()._start_fw_download(url, [&events = logic.ui_events()](const std::string& path) {
        try {
            events.put(UiEvent{UiEventKind::fw_update_flash, UiPath{path}});
        } catch (...) {
            _dbg("FwDownload could not post its result: " + util::current_exception_text());
        }
    });
}

// ---- Native-dialog requests -------------------------------------------------------

void UiDispatch::_ui_open_skin_dir_dialog(LogicContext& logic, const std::string& mode, std::int64_t idx) {
    if (logic.dialogs().is_open()) {
        say_dialog_already_open(logic.status());
        logic.dialogs().refused();
        return;
    }
    // An idx outside the list leaves initial empty but is still passed to the dialog unchanged.
    const std::vector<std::string> dirs = skins_dirs_setting(logic);
    std::string initial;
    if (idx >= 0 && idx < static_cast<std::int64_t>(dirs.size())) initial = dirs[static_cast<std::size_t>(idx)];
    logic.dialogs().open(UiMainOp{UiMainOpKind::edit_skin_dir, EditSkinDirOp{mode, idx, initial}});
}

namespace {

// The mailbox holds one answer: an answer to an older request never replaces one
// to a newer request still untaken, so the editor that asked last is not left
// waiting behind a late answer meant for an editor already gone.
void put_keybind_name_result(SharedState& shared, KeybindNameResult result) {
    std::lock_guard lk(shared.lock);
    // Only a strictly newer untaken answer blocks this one: with token 5 stored, token 3 is
    // dropped and token 5 replaces it.
    if (shared.keybind_name_result && shared.keybind_name_result->token > result.token) return;
    shared.keybind_name_result = std::move(result);
}

}  // namespace

void UiDispatch::_ui_open_keybind_name_dialog(LogicContext& logic, const std::string& initial, std::uint64_t token) {
    if (logic.dialogs().is_open()) {
        say_dialog_already_open(logic.status());
        logic.dialogs().refused();
        // The editor waits for an answer to every request: this one is cancelled.
        put_keybind_name_result(logic.shared(), KeybindNameResult{false, "", token});
        return;
    }
    logic.dialogs().open(UiMainOp{UiMainOpKind::edit_keybind_name, EditKeybindNameOp{initial, token}});
}

void UiDispatch::_handle_keybind_name_result(LogicContext& logic, const UiKeybindNameResult& result) {
    // The dialog is closed before the answer is posted, even when the name was not accepted.
    logic.dialogs().close();
    put_keybind_name_result(logic.shared(), KeybindNameResult{result.accepted, result.name, result.token});
}

}  // namespace korvi
