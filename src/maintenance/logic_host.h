#pragma once
// The logic thread's parts as the maintenance operations' host, and the
// one-line wiring of both: `LogicMaintenance maint(context, config);` before
// the thread starts.
#include "logic/logic_context.h"
#include "maintenance/maintenance.h"

namespace korvi {

class LogicHost final : public MaintenanceHost {
public:
    explicit LogicHost(LogicContext& logic) : logic_(logic) {}

    DeviceChannel& channel() override { return logic_.channel(); }
    bool dialog_open() override { return logic_.dialogs().is_open(); }
    void set_dialog_open(bool open) override { logic_.dialogs().set_open(open); }
    void dialog_refused() override { logic_.dialogs().refused(); }
    void _ui_post_main(UiMainOp op) override { logic_.dialogs()._ui_post_main(std::move(op)); }
    bool setting_enabled(std::string_view key) override;

private:
    LogicContext& logic_;
};

// Builds the host and the operations and installs them in the context; must
// outlive the logic thread's run.
class LogicMaintenance {
public:
    LogicMaintenance(LogicContext& logic, MaintenanceConfig config);
    ~LogicMaintenance();
    Maintenance& ops() { return ops_; }

private:
    LogicContext& logic_;
    LogicHost host_;
    Maintenance ops_;
};

}  // namespace korvi
