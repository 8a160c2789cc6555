#include "maintenance/logic_host.h"

#include <chrono>
#include <thread>

#include "app/settings.h"

namespace korvi {

void LogicHost::sleep_for(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(util::seconds_to_ns(seconds)));
}

bool LogicHost::setting_enabled(std::string_view key) { return logic_._settings.get_bool(key); }

LogicMaintenance::LogicMaintenance(LogicThread& logic, MaintenanceConfig config)
    : logic_(logic), host_(logic), ops_(host_, std::move(config)) {
    logic_.set_maintenance(&ops_);
}

LogicMaintenance::~LogicMaintenance() { logic_.set_maintenance(nullptr); }

}  // namespace korvi
