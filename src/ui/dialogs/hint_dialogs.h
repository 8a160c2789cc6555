#pragma once
// The two hint dialogs: "Could not open port" (kind port_error) and
// "Keybindings unavailable" (kind keybinds_unavailable). Each explains a
// problem in a column of hint blocks with copyable commands and one OK button;
// both have only the common actions (close, copy).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/paths.h"
#include "keys/injector.h"
#include "ui/kit/copy_feedback.h"
#include "ui/kit/hint_blocks.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"

namespace korvi::ui {

struct PortErrorRecord : DialogRecord, HasCopyResult {
    PortErrorRecord() : DialogRecord(ModalKind::port_error) {}
    std::string port;
    std::string error;
    HintLines hint_lines;
};

struct KeybindsUnavailableRecord : DialogRecord, HasCopyResult {
    KeybindsUnavailableRecord() : DialogRecord(ModalKind::keybinds_unavailable) {}
    std::string overview;
    std::string note;
    HintLines hint_lines;
};

// An open failure the port error dialog explains: the error text, lower-cased,
// names a refused permission.
bool is_port_permission_error(std::string_view error);

// The owner group of a device node: its gid, and a gid's name.
struct NodeGroupLookup {
    std::function<std::optional<std::uint32_t>(const std::string& path)> gid_of;
    std::function<std::optional<std::string>(std::uint32_t gid)> group_name;
};
NodeGroupLookup system_node_groups();

// The advice for a port the system refused to open. On POSIX it names the
// group that owns the device node (a plain name, never root) with the usermod
// command for $USER; it never advises running Korvi as root.
// Which advice it gives is the platform's path flavour: data, so both are checked anywhere.
HintLines _port_permission_hint(const std::string& port, PathFlavor platform, const NodeGroupLookup& groups);
HintLines _port_permission_hint(const std::string& port);

// Openers; each replaces any open dialog and starts with no copy feedback.
void open_port_error(Dialogs& dialogs, const std::string& port, const std::string& error, HintLines hint_lines);
// The port error with the advice that fits the error (none unless it is a permission error).
void open_port_error(Dialogs& dialogs, const std::string& port, const std::string& error);
void open_keybinds_unavailable(Dialogs& dialogs, Injector& injector);

// The drawers, and the blocks each shows (for tests and sizing).
void _draw_port_error_modal(Dialogs& dialogs, PortErrorRecord& m);
void _draw_keybinds_unavailable_modal(Dialogs& dialogs, KeybindsUnavailableRecord& m);
HintBlocks port_error_blocks(GuiContext& gui, const PortErrorRecord& m, int panel_w);
HintBlocks keybinds_unavailable_blocks(GuiContext& gui, const KeybindsUnavailableRecord& m, int panel_w);

}  // namespace korvi::ui
