/*
 * Starts the application and firmware update checks, each as one worker in a WorkerSet. Every
 * worker fetches with a copy of the HTTP options whose cancel pointer is the set's flag. It
 * captures SharedState by reference and writes it only under shared.lock. The automatic checks
 * publish only a found update. The manual ones always publish an answer, which starts as an error
 * and is also written by the not_run callback when no thread starts. The device name and version
 * are copied under the lock before the start, so a worker never reads them from SharedState.
 */
#include "maintenance/update_checks.h"

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "app/settings.h"
#include "maintenance/manifest.h"
#include "util/debug.h"
#include "maintenance/log_tag.h"

namespace korvi {

namespace {


std::pair<std::string, std::string> copy_device(SharedState& shared) {
    std::lock_guard lk(shared.lock);
    return {shared.device_name, shared.device_version};
}

// The options a worker of `workers` fetches with: the set's cancel flag ends the transfer.
HttpOptions cancellable(const HttpOptions& http, const WorkerSet& workers) {
    HttpOptions out = http;
    // A pointer into the set: the options must not outlive `workers`. cancel_and_join raises the
    // flag.
    out.cancel = &workers.cancel_flag();
    return out;
}

// Runs an on-request check; what it throws is logged as "<what> failed" and
// the answer the caller set up beforehand stands, so the user still gets one.
template <class Check>
void answer_anyway(std::string_view what, Check&& check) {
    // Only the on-request checks catch here; anything else a worker throws reaches WorkerSet's own
    // catch and is only logged.
    try {
        std::forward<Check>(check)();
    } catch (const std::exception& e) {
        _dbg_update(std::string(what) + " failed: " + e.what());
    } catch (...) {
        _dbg_update(std::string(what) + " failed");
    }
}

}  // namespace

WorkerDone _start_update_check(WorkerSet& workers, SharedState& shared, bool disabled, const HttpOptions& http) {
    // No worker and no done event: callers get nullptr.
    if (disabled) return nullptr;
    return workers.start("AppUpdateCheck", std::string(_dbg_update.tag), [&shared, http = cancellable(http, workers)] {
        auto search = _find_app_update(_fetch_latest_json(http));
        // Nothing found, or a failed search, leaves update_info untouched.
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
    return workers.start("ManualUpdateCheck", std::string(_dbg_update.tag), [&shared, http = cancellable(http, workers)] {
        // Whatever goes wrong, the user who asked gets an answer that says so.
        ManualUpdateResult result = UpToDate{true};
        answer_anyway("Manual update check", [&] {
            auto manifest = _fetch_latest_json(http);
            if (!manifest) return;
            auto search = _find_app_update(manifest);
            if (search.found)
                result = std::move(*search.found);
            else
                result = UpToDate{search.failed};
        });
        std::lock_guard lk(shared.lock);
        shared.manual_update_result = std::move(result);
    }, [&shared](const std::string&) {
        // No thread for the check: the user who asked still hears that it could not be done.
        std::lock_guard lk(shared.lock);
        shared.manual_update_result = UpToDate{true};
    });
}

WorkerDone start_fw_update_check(WorkerSet& workers, SharedState& shared, bool disabled, const HttpOptions& http) {
    if (disabled) return nullptr;
    const auto device = copy_device(shared);
    const std::string name = device.first, version = device.second;
    // An empty name or version starts no check.
    if (name.empty() || version.empty()) return nullptr;
    return workers.start("FwUpdateCheck", std::string(_dbg_update.tag),
                         [&shared, http = cancellable(http, workers), name, version] {
        auto search = _find_fw_update(_fetch_latest_json(http), name, version);
        if (!search.found) return;
        std::lock_guard lk(shared.lock);
        shared.fw_update_info = std::move(*search.found);
    });
}

WorkerDone start_fw_manual_check(WorkerSet& workers, SharedState& shared, const HttpOptions& http) {
    // No emptiness test here: the manual check passes the name and version on as they are.
    const auto device = copy_device(shared);
    const std::string name = device.first, version = device.second;
    return workers.start("FwManualCheck", std::string(_dbg_update.tag),
                         [&shared, http = cancellable(http, workers), name, version] {
        // The error answer that stands when the manifest cannot be read or the check throws.
        FwCheckResult result{false, std::nullopt, true};
        answer_anyway("Firmware check", [&] {
            auto manifest = _fetch_latest_json(http);
            if (!manifest) return;
            auto search = _find_fw_update(manifest, name, version);
            // Set from the search whether or not an update was found.
            result.error = search.failed;
            if (search.found) {
                result.found = true;
                result.info = std::move(search.found);
            }
        });
        std::lock_guard lk(shared.lock);
        shared.fw_manual_check_result = std::move(result);
    }, [&shared](const std::string&) {
        std::lock_guard lk(shared.lock);
        // The same answer the worker starts with, written when no thread could be started.
        shared.fw_manual_check_result = FwCheckResult{false, std::nullopt, true};
    });
}

}  // namespace korvi
