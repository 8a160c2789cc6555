#pragma once
// The four update checks: each starter decides whether to run, copies what it
// needs, starts one worker in `workers` and returns at once. The worker
// fetches the manifest, searches it and publishes at most one value in
// SharedState, which must outlive `workers`; cancelling the set ends a fetch
// within about a second.
#include <string>

#include "app/shared_state.h"
#include "maintenance/http_client.h"
#include "maintenance/worker.h"

namespace korvi {

class Settings;

// Automatic application check at start-up ("AppUpdateCheck"); nothing runs
// when `disabled` (the disable_update_check setting) is true. The automatic
// checks publish only what they found: one that cannot start is only logged.
WorkerDone _start_update_check(WorkerSet& workers, SharedState& shared, bool disabled, const HttpOptions& http = {});
// The same as main calls it, reading disable_update_check from the store.
WorkerDone _start_update_check(WorkerSet& workers, SharedState& shared, const Settings& settings, const HttpOptions& http = {});

// "Check for Updates" ("ManualUpdateCheck"): always answers in
// manual_update_result, with UpToDate{error = true} when the manifest could not
// be read or no worker could be started.
WorkerDone _start_manual_update_check(WorkerSet& workers, SharedState& shared, const HttpOptions& http = {});

// The body of MaintenanceOps::_start_fw_update_check ("FwUpdateCheck"): nothing
// runs when disabled or when the device's name or version is empty.
WorkerDone start_fw_update_check(WorkerSet& workers, SharedState& shared, bool disabled, const HttpOptions& http = {});

// The body of MaintenanceOps::_start_fw_manual_check ("FwManualCheck"): always
// answers in fw_manual_check_result, error = true when the manifest could not
// be read or no worker could be started.
WorkerDone start_fw_manual_check(WorkerSet& workers, SharedState& shared, const HttpOptions& http = {});

}  // namespace korvi
