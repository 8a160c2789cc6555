/*
 * Implements the maintenance operations over a MaintenanceHost. Update checks and firmware
 * downloads run as workers of checks_, a MemPak transfer runs on the single pak_thread_, and
 * dialog requests pass through the host's guard and main-thread queue. pak_op_running_ admits one
 * transfer at a time, and while it is set the pak dialog request is ignored and a firmware flash
 * is refused. cancel_ stops a transfer before its next block and blocks new starts. last_check_
 * keeps the latest check worker's event under check_mutex_.
 */
#include "maintenance/maintenance.h"

#include "maintenance/fw_download.h"
#include "maintenance/fw_flash.h"
#include "maintenance/log_tag.h"
#include "maintenance/mempak.h"
#include "maintenance/update_checks.h"
#include "util/debug.h"
#include "util/status_colors.h"

namespace korvi {

Maintenance::Maintenance(MaintenanceHost& host, MaintenanceConfig config)
    : host_(host), config_(std::move(config)), checks_(config_.start_thread) {}

// The order matters. cancel_ is set first, so a running transfer quits at its next block. Then the
// check and download workers, which use host_ and config_, are cancelled and joined, and the
// transfer thread is joined last.
Maintenance::~Maintenance() {
    cancel_.store(true);
    checks_.cancel_and_join();
    join_pak_worker();
}

void Maintenance::join_pak_worker() {
    if (pak_thread_.joinable()) pak_thread_.join();
}

WorkerDone Maintenance::last_check() const {
    std::lock_guard lk(check_mutex_);
    return last_check_;
}

// When the start yields no event, the previous one is kept; the two manual checks below replace it
// even when their event is empty.
void Maintenance::_start_fw_update_check() {
    auto done = start_fw_update_check(checks_, host_.channel().shared(),
                                      host_.setting_enabled("disable_fw_update_check"), config_.http);
    std::lock_guard lk(check_mutex_);
    if (done) last_check_ = std::move(done);
}

void Maintenance::_start_fw_manual_check() {
    auto done = start_fw_manual_check(checks_, host_.channel().shared(), config_.http);
    std::lock_guard lk(check_mutex_);
    last_check_ = std::move(done);
}

void Maintenance::_start_manual_update_check() {
    auto done = korvi::_start_manual_update_check(checks_, host_.channel().shared(), config_.http);
    std::lock_guard lk(check_mutex_);
    last_check_ = std::move(done);
}

void Maintenance::_ui_open_fw_dialog() {
    if (host_.dialog_open()) {
        say_dialog_already_open(host_.channel());
        host_.dialog_refused();
        return;
    }
    // The guard is marked open before the post, so a second request that arrives before the picker
    // shows is refused.
    host_.set_dialog_open(true);
    host_._ui_post_main(UiMainOp{UiMainOpKind::pick_fw, std::monostate{}});
}

void Maintenance::_ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode) {
    // The running operation's overlay covers the window; nothing to say.
    if (pak_op_running_.load()) return;
    if (host_.dialog_open()) {
        say_dialog_already_open(host_.channel());
        host_.dialog_refused();
        return;
    }
    // Only the N64 pak commands probe the pak first. A bad probe shows a red status for 5 s and
    // opens no dialog.
    if (cmd_prefix == CMD_READ_N64PAK || cmd_prefix == CMD_WRITE_N64PAK) {
        auto [ok, message] = _check_physical_mempak(host_.channel());
        if (!ok) {
            host_.channel()._set_status(message, {220, 80, 80}, 5.0);
            return;
        }
    }
    host_.set_dialog_open(true);
    host_._ui_post_main(UiMainOp{UiMainOpKind::pick_pak, PickPakOp{cmd_prefix, mode}});
}

void Maintenance::_do_pak_op(const std::string& path, const Bytes& cmd_prefix, const std::string& mode) {
    run_pak_op(host_.channel(), path, cmd_prefix, mode, cancel_);
}

bool Maintenance::_start_pak_op(const std::string& path, const std::string& cmd_prefix, const std::string& mode) {
    // cancel_ is only ever set, never cleared, so once cancel_pak_op or the destructor has run, no
    // transfer starts.
    if (path.empty() || cancel_.load()) return false;
    bool expected = false;
    if (!pak_op_running_.compare_exchange_strong(expected, true)) return false;  // one at a time
    // The join is also needed because assigning to a std::thread that is still joinable calls
    // std::terminate.
    join_pak_worker();  // the previous worker has cleared the flag; let it finish leaving
    try {
        // The thread gets its own copies of path, mode and the command bytes, since the caller's
        // references may not outlive it.
        pak_thread_ = std::thread([this, path, cmd = Bytes(cmd_prefix.begin(), cmd_prefix.end()), mode] {
            try {
                _do_pak_op(path, cmd, mode);
            } catch (...) {
                _dbg("MemPak worker error");
            }
            pak_op_running_.store(false);
        });
    } catch (...) {
        // Thread creation threw, so no worker will clear the flag; it is released here instead.
        pak_op_running_.store(false);
        _dbg("MemPak worker could not start");
        return false;
    }
    return true;
}

void Maintenance::_start_fw_download(const std::string& url, std::function<void(const std::string& path)> done) {
    constexpr util::DebugTag tag{"[Logic] "};
    // Shared by the worker and the refusal: a start that cannot run still answers.
    auto answer = std::make_shared<std::function<void(const std::string&)>>(std::move(done));
    // The last lambda runs in place of the worker when the set refuses the start, and it answers
    // an empty path.
    checks_.start(
        "FwDownload", std::string(tag.tag),
        [this, url, answer, tag] {
            std::string path;
            try {
                path = _download_firmware(url);
            } catch (...) {
                tag("FwDownload error: " + util::current_exception_text());
                path.clear();
            }
            // Told also after a failure: the flash that waits for it says so.
            (*answer)(path);
        },
        [answer](const std::string&) { (*answer)(std::string()); });
}

std::string Maintenance::_download_firmware(const std::string& url) {
    // Runs on a download worker; shutting down maintenance ends it within a second.
    HttpOptions http = config_.http;
    // Pointing the HTTP cancel at the worker set's flag lets cancel_and_join interrupt a download
    // in progress.
    http.cancel = &checks_.cancel_flag();
    return korvi::_download_firmware(url, config_.download_dir, http, host_.channel());
}

FwUpdateOutcome Maintenance::_do_fw_update(const std::string& path) {
    // A flash would fight the MemPak worker for the link and reboot the device under it.
    if (pak_op_running_.load()) {
        host_.channel()._set_status("Firmware update refused: a MemPak operation is running.", {220, 80, 80}, 4.0);
        return FwUpdateOutcome::busy;
    }
    return flash_firmware_file(host_.channel(), path);
}

}  // namespace korvi
