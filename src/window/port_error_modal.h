#pragma once
// The port-error dialog as the render thread opens it: its record and a plain
// drawer (title, port, error and hint lines as text) until the dialog's own
// drawer and actions take its place.
#include <memory>
#include <string>
#include <utility>

#include "keys/injector.h"
#include "ui/modal.h"
#include "ui/record.h"

namespace korvi::window {

struct PortErrorRecord : ui::DialogRecord {
    PortErrorRecord() : ui::DialogRecord(ui::ModalKind::port_error) {}
    std::string port;
    std::string error;
    HintLines hint_lines;
    std::pair<std::string, std::string> copy_result;  // (command, "copied" | "failed"), empty until a copy
};

// The error text names a refused access ("permission", "access denied", ...), any letter case.
bool is_permission_error(const std::string& error);

std::shared_ptr<ui::LegacyModal> make_port_error_modal(std::shared_ptr<PortErrorRecord> record);
void draw_port_error_plain(ui::Dialogs& dialogs, PortErrorRecord& m);

}  // namespace korvi::window
