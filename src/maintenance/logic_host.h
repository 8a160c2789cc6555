#pragma once
// The logic thread as the maintenance operations' host, and the one-line
// wiring of both: `LogicMaintenance maint(logic, config);` before logic.start().
#include "logic/logic_thread.h"
#include "maintenance/maintenance.h"

namespace korvi {

class LogicHost final : public MaintenanceHost {
public:
    explicit LogicHost(LogicThread& logic) : logic_(logic) {}

    std::uint16_t _send(std::string_view cmd, const Bytes& params) override { return logic_._send(cmd, params); }
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params, double timeout_s) override {
        return logic_._send_await(cmd, params, timeout_s);
    }
    std::optional<Packet> pop_by_seq_id(std::uint16_t seq_id, double timeout_s) override {
        return logic_._rx.pop_by_seq_id(seq_id, timeout_s);
    }
    void set_baud(std::int64_t baud) override { logic_._serial.set_baud(baud); }
    SharedState& shared() override { return logic_._shared; }
    std::int64_t now_ns() override { return logic_.now_ns(); }
    void sleep_for(double seconds) override;
    void _set_status(const std::string& msg, Rgb color, double duration) override {
        logic_._set_status(msg, color, duration);
    }
    bool dialog_open() override { return logic_._dialog_open; }
    void set_dialog_open(bool open) override { logic_._dialog_open = open; }
    void _ui_post_main(UiMainOp op) override { logic_._ui_post_main(std::move(op)); }
    bool setting_enabled(std::string_view key) override;

private:
    LogicThread& logic_;
};

// Builds the host and the operations and installs them in the logic thread;
// must outlive it (or at least its run).
class LogicMaintenance {
public:
    LogicMaintenance(LogicThread& logic, MaintenanceConfig config);
    ~LogicMaintenance();
    Maintenance& ops() { return ops_; }

private:
    LogicThread& logic_;
    LogicHost host_;
    Maintenance ops_;
};

}  // namespace korvi
