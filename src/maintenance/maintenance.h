#pragma once
// The maintenance operations of the logic thread, installed into it as its
// MaintenanceOps: firmware flashing and download, MemPak read and write, and
// the update checks. Works over a MaintenanceHost, so tests run it against a
// scripted device without a logic thread.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "logic/logic_seams.h"
#include "maintenance/http_client.h"
#include "maintenance/maintenance_host.h"
#include "maintenance/worker.h"

namespace korvi {

struct MaintenanceConfig {
    HttpOptions http;                     // the manifest and the firmware downloads
    std::filesystem::path download_dir;   // app_base_dir() / "firmware"
    ThreadStarter start_thread{};         // the workers' threads; empty: std::thread
};

class Maintenance : public MaintenanceOps {
public:
    Maintenance(MaintenanceHost& host, MaintenanceConfig config);
    // Stops a running MemPak transfer between two blocks and waits for it,
    // and cancels and joins the update checks (a fetch ends within a second).
    ~Maintenance() override;
    Maintenance(const Maintenance&) = delete;
    Maintenance& operator=(const Maintenance&) = delete;

    void _start_fw_update_check() override;
    void _ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode) override;
    void _do_pak_op(const std::string& path, const Bytes& cmd_prefix, const std::string& mode) override;
    bool _start_pak_op(const std::string& path, const std::string& cmd_prefix, const std::string& mode) override;
    bool _pak_op_running() const override { return pak_op_running_.load(); }
    void _ui_open_fw_dialog() override;
    std::string _download_firmware(const std::string& url) override;
    void _start_fw_download(const std::string& url, std::function<void(const std::string& path)> done) override;
    FwUpdateOutcome _do_fw_update(const std::string& path) override;
    void _start_fw_manual_check() override;
    void _start_manual_update_check() override;

    // The event of the latest check worker started (tests wait on it); null when none ran.
    WorkerDone last_check() const;
    // Makes a running MemPak transfer stop before its next block (a read then
    // saves nothing); the destructor does this too.
    void cancel_pak_op() { cancel_.store(true); }
    // Waits for a MemPak worker to end (tests).
    void join_pak_worker();

private:
    MaintenanceHost& host_;
    MaintenanceConfig config_;
    std::atomic<bool> pak_op_running_{false};
    std::atomic<bool> cancel_{false};
    std::thread pak_thread_;  // started and joined on the logic thread only
    mutable std::mutex check_mutex_;
    WorkerDone last_check_;
    WorkerSet checks_;  // last: its workers (the checks, the downloads) use host_ and config_
};

}  // namespace korvi
