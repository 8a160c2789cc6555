#pragma once
// "Controller Keybindings": the key bindings of one controller type at a time,
// with an enable box per row, Add / Edit / Remove / OK and the master switch.
// It keeps no copy of the bindings: every frame reads the settings store, and
// every change goes back through it to the engine. Positions (selection, hit
// lists, action payloads) are indices into the whole `keybindings` list.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

struct KeybindsRecord : DialogRecord {
    KeybindsRecord() : DialogRecord(ModalKind::keybinds) {}

    std::string ctrl_type;    // the tab shown
    std::int64_t sel_idx = -1;  // position in `keybindings`, -1 for none
    std::int64_t scroll = 0;    // first visible row of the shown type
    // Written by the drawer.
    std::optional<std::int64_t> visible_rows;
    std::optional<Rect> list_rect;  // GUI space
    std::vector<std::pair<std::int64_t, Rect>> row_hitboxes;  // design space
    std::vector<std::pair<std::int64_t, Rect>> chk_hitboxes;
    bool list_enabled = false;
};

// Opens the list in place of any dialog. A ctrl_type that is not a controller
// type takes the active one, else "n64".
void open_keybinds(Dialogs& dialogs, const std::string& ctrl_type = {}, std::int64_t sel_idx = -1);

void _draw_keybinds_modal(Dialogs& dialogs, KeybindsRecord& m);
bool _modal_click_keybinds(Dialogs& dialogs, KeybindsRecord& m, int mx_g, int my_g);
bool _modal_scroll_keybinds(Dialogs& dialogs, KeybindsRecord& m, const SDL_MouseWheelEvent& event, int mx_g, int my_g);

// The line under the master switch.
std::string _keybinds_summary(bool enabled_now, std::int64_t n_on, const std::string& ctrl_type);

// A controller tab, the list's buttons, the master switch.
enum class KeybindsAction { tab, add, edit, remove, enable_toggle };

bool keybinds_action(Dialogs& dialogs, const std::shared_ptr<KeybindsRecord>& m, const WidgetAction& action);

}  // namespace korvi::ui
