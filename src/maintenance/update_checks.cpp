#include "maintenance/update_checks.h"

#include <mutex>
#include <utility>

#include "app/settings.h"
#include "maintenance/manifest.h"
#include "util/debug.h"

namespace korvi {

namespace {

inline constexpr util::DebugTag _dbg{"[Update] "};

std::pair<std::string, std::string> copy_device(SharedState& shared) {
    std::lock_guard lk(shared.lock);
    return {shared.device_name, shared.device_version};
}

// The options a worker of `workers` fetches with: the set's cancel flag ends the transfer.
HttpOptions cancellable(const HttpOptions& http, const WorkerSet& workers) {
    HttpOptions out = http;
    out.cancel = &workers.cancel_flag();
    return out;
}

}  // namespace

WorkerDone _start_update_check(WorkerSet& workers, SharedState& shared, bool disabled, const HttpOptions& http) {
    if (disabled) return nullptr;
    return workers.start("AppUpdateCheck", std::string(_dbg.tag), [&shared, http = cancellable(http, workers)] {
        auto search = _find_app_update(_fetch_latest_json(http));
        if (!search.found) return;
        std::lock_guard lk(shared.lock);
        shared.update_info = std::move(*search.found);
    });
}

WorkerDone _start_update_check(WorkerSet& workers, SharedState& shared, const Settings& settings,
                               const HttpOptions& http) {
    return _start_update_check(workers, shared, settings.get_bool("disable_update_check"), http);
}

WorkerDone _start_manual_update_check(WorkerSet& workers, SharedState& shared, const HttpOptions& http) {
    return workers.start("ManualUpdateCheck", std::string(_dbg.tag), [&shared, http = cancellable(http, workers)] {
        // Whatever goes wrong, the user who asked gets an answer that says so.
        ManualUpdateResult result = UpToDate{true};
        try {
            auto manifest = _fetch_latest_json(http);
            if (manifest) {
                auto search = _find_app_update(manifest);
                if (search.found)
                    result = std::move(*search.found);
                else
                    result = UpToDate{search.failed};
            }
        } catch (const std::exception& e) {
            _dbg(std::string("Manual update check failed: ") + e.what());
        } catch (...) {
            _dbg("Manual update check failed");
        }
        std::lock_guard lk(shared.lock);
        shared.manual_update_result = std::move(result);
    });
}

WorkerDone start_fw_update_check(WorkerSet& workers, SharedState& shared, bool disabled, const HttpOptions& http) {
    if (disabled) return nullptr;
    const auto device = copy_device(shared);
    const std::string name = device.first, version = device.second;
    if (name.empty() || version.empty()) return nullptr;
    return workers.start("FwUpdateCheck", std::string(_dbg.tag),
                         [&shared, http = cancellable(http, workers), name, version] {
        auto search = _find_fw_update(_fetch_latest_json(http), name, version);
        if (!search.found) return;
        std::lock_guard lk(shared.lock);
        shared.fw_update_info = std::move(*search.found);
    });
}

WorkerDone start_fw_manual_check(WorkerSet& workers, SharedState& shared, const HttpOptions& http) {
    const auto device = copy_device(shared);
    const std::string name = device.first, version = device.second;
    return workers.start("FwManualCheck", std::string(_dbg.tag),
                         [&shared, http = cancellable(http, workers), name, version] {
        FwCheckResult result{false, std::nullopt, true};
        try {
            auto manifest = _fetch_latest_json(http);
            if (manifest) {
                auto search = _find_fw_update(manifest, name, version);
                result.error = search.failed;
                if (search.found) {
                    result.found = true;
                    result.info = std::move(search.found);
                }
            }
        } catch (const std::exception& e) {
            _dbg(std::string("Firmware check failed: ") + e.what());
        } catch (...) {
            _dbg("Firmware check failed");
        }
        std::lock_guard lk(shared.lock);
        shared.fw_manual_check_result = std::move(result);
    });
}

}  // namespace korvi
