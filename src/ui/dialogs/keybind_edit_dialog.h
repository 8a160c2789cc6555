#pragma once
// The editor of one key binding: the buttons to press (the button picker), the
// key (captured from the keyboard), an optional name (asked for in a native
// window on the main thread) and Save / Cancel. Save writes the binding into
// the whole `keybindings` list and returns to the list dialog.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

// Where the editor goes when it ends, saved or cancelled: the list dialog, at
// this controller type and row. Handed in by the list, so the editor needs no
// knowledge of it.
using KeybindListOpener = void (*)(Dialogs& dialogs, const std::string& ctrl_type, std::int64_t sel_idx);

struct KeybindEditRecord : DialogRecord {
    KeybindEditRecord() : DialogRecord(ModalKind::keybind_edit) {}

    std::int64_t edit_idx = -1;  // position in the whole `keybindings` list; -1 for a new binding
    std::string ctrl_type;       // always a controller type
    std::vector<std::string> buttons;  // in the order they were chosen
    std::string key;             // canonical key name, or a stored text that is not one
    std::string name;
    bool enabled = true;         // carried through unchanged
    bool capturing = false;      // the next key press becomes the key
    bool awaiting_name = false;  // the name window was asked for and has not answered
    // The token of the outstanding name request; only its answer is applied.
    std::uint64_t name_token = 0;
    KeybindListOpener back_to_list = nullptr;
};

void open_keybind_edit(Dialogs& dialogs, const std::string& ctrl_type, std::int64_t edit_idx,
                       KeybindListOpener back);

// "N64 — New Keybinding", and the hint line under the rows.
std::string keybind_edit_title(const KeybindEditRecord& m);
std::string keybind_edit_hint(const KeybindEditRecord& m);

void _draw_keybind_edit_modal(Dialogs& dialogs, KeybindEditRecord& m);
// A click that no enabled widget took (the waiting name button's among them).
bool _keybind_edit_click(Dialogs& dialogs, KeybindEditRecord& m, int mx_g, int my_g);
// Every key press while the editor is open; it goes nowhere else.
bool _keybind_edit_key(Dialogs& dialogs, KeybindEditRecord& m, const SDL_KeyboardEvent& event);

// A button chip (its name), the key capture, the name field, Save, Cancel.
enum class KeybindEditAction { button, capture, name, save, cancel };

bool keybind_edit_action(Dialogs& dialogs, const std::shared_ptr<KeybindEditRecord>& m, const WidgetAction& action);

// A name answer taken by the frame intake: applied only to the open editor that
// asked for it and is still waiting; any other answer is dropped. True when applied.
bool keybind_name_answer(Dialogs& dialogs, const KeybindNameResult& answer);

}  // namespace korvi::ui
