#pragma once
// Driving the device's own menu while it streams: `cmd` events (keys, pointer,
// wheel, clicks) and the save of an edited menu combination.
#include <cstdint>

#include "app/shared_state.h"
#include "logic/logic_seams.h"
#include "logic/ui_event.h"

namespace korvi {

inline constexpr double MENU_MERGE_TIMEOUT = 0.01;  // s, reply wait of a merged pointer or wheel command

// Two's complement of one byte.
int _to_signed(int b_val);

// A `cmd` event taken by the UI-event step. Pointer moves and wheel turns
// queued behind it are merged into one command.
void handle_menu_cmd(LogicContext& logic, StreamLocals& locals, const UiCmd& cmd);

// A `menu_combo_save` event: SetMenuCombo with retries, then "ok" or "fail"
// for the editor.
void handle_menu_combo_save(LogicContext& logic, const MenuCombo& new_combo_dict);

}  // namespace korvi
