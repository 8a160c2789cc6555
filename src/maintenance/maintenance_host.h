#pragma once
// What the maintenance operations need of the logic thread besides the
// device channel: the dialog guard with the main-thread dialog queue, and a
// boolean setting. LogicHost (logic_host.h) is the real one; tests drive a
// scripted fake.
#include <string_view>

#include "logic/device_channel.h"
#include "logic/ui_event.h"

namespace korvi {

class MaintenanceHost {
public:
    virtual ~MaintenanceHost() = default;
    // The link the flash and MemPak operations talk over.
    virtual DeviceChannel& channel() = 0;
    // The logic thread's dialog guard; touched only on the logic thread.
    virtual bool dialog_open() = 0;
    virtual void set_dialog_open(bool open) = 0;
    // A request was refused because a dialog is open: bring that one to the front.
    virtual void dialog_refused() = 0;
    virtual void _ui_post_main(UiMainOp op) = 0;
    // A boolean setting (disable_fw_update_check).
    virtual bool setting_enabled(std::string_view key) = 0;
};

}  // namespace korvi
