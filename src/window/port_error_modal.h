#pragma once
// The port-error dialog as the render thread knows it: the dialog's own record
// and keyword test (ui/hint_dialogs.h) under the names the window used.
#include "ui/dialogs/hint_dialogs.h"

namespace korvi::window {

using PortErrorRecord = ui::PortErrorRecord;

// The error text names a refused access ("permission", "access denied", ...), any letter case.
inline bool is_permission_error(const std::string& error) { return ui::is_port_permission_error(error); }

}  // namespace korvi::window
