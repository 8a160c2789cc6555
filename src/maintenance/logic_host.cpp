/*
 * Adapts the logic context to the maintenance host interface, and installs the operations into the
 * context for this object's lifetime.
 */
#include "maintenance/logic_host.h"

#include "app/settings.h"

namespace korvi {

bool LogicHost::setting_enabled(std::string_view key) { return logic_.settings().get_bool(key); }

LogicMaintenance::LogicMaintenance(LogicContext& logic, MaintenanceConfig config)
    : logic_(logic), host_(logic), ops_(host_, std::move(config)) {
    logic_.set_maintenance(&ops_);
}

LogicMaintenance::~LogicMaintenance() { logic_.set_maintenance(nullptr); }

}  // namespace korvi
