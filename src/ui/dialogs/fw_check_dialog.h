#pragma once
// The manual firmware check ("Firmware Update"): asks whether a newer firmware
// exists for the connected device, or picks a firmware file to flash. States:
// idle (explanation, "Update from file", "Check for Updates"), checking (a
// waiting line with dots, Cancel), and the answers with OK: up to date, the
// check failed, or no device to check. A found update replaces the dialog by
// the firmware update offer. Render thread only.
#include <memory>
#include <string>

#include "app/shared_state.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

enum class FwCheckState { idle, checking, up_to_date, failed, no_device };

struct FwCheckRecord : DialogRecord {
    FwCheckRecord() : DialogRecord(ModalKind::fw_check) {}
    FwCheckState state = FwCheckState::idle;
    std::string device;   // as the device named itself when the dialog opened
    std::string version;  // its firmware text then
};

// Opens the check in state idle with the device's name and firmware text as now.
std::shared_ptr<FwCheckRecord> open_fw_check(Dialogs& dialogs);

void _draw_fw_check_modal(Dialogs& dialogs, FwCheckRecord& m);

// The check's buttons.
enum class FwCheckAction { ok, file, start, cancel };

bool fw_check_action(Dialogs& dialogs, const std::shared_ptr<FwCheckRecord>& m, const WidgetAction& action);

// A check result taken from the shared state: used only while a check dialog is
// open (found: the offer replaces it; otherwise its answer). A failed check
// while no device streams says so. True when used.
bool apply_fw_check_result(Dialogs& dialogs, const FwCheckResult& result, bool device_streaming = true);

// The waiting line's dots at a monotonic time: one more every half second, 0 to 3.
int fw_check_dots(std::int64_t now_ns);

// The line under the answer: the device name (or "your device") and its firmware text.
std::string fw_check_device_line(const FwCheckRecord& m);

}  // namespace korvi::ui
