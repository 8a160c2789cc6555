/*
 * The editor dialog for a single key binding. open_keybind_edit fills a KeybindEditRecord from the
 * stored list, or leaves it blank for a new binding, and registers the draw, key and click
 * callbacks. The drawer rebuilds every widget from the record on each frame. Widget actions come
 * back through keybind_edit_action, which toggles buttons, starts key capture, posts a name
 * request, saves or cancels. Key capture ends in _keybind_edit_key, and name answers arrive later
 * through keybind_name_answer, matched by name_token. Save and Cancel both finish in back_to_list.
 */
#include "ui/dialogs/keybind_edit_dialog.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "app/settings.h"
#include "keys/buttons.h"
#include "keys/key_table.h"
#include "keys/text_form.h"
#include "ui/dialogs/button_picker.h"
#include "ui/dialogs/keybind_store.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/panel.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace korvi::ui {
namespace {

constexpr int PAD = 14;
constexpr int ROW_H = 26;
constexpr Rgb TEXT{220, 220, 220};
constexpr Rgb TEXT_DIS{100, 100, 100};

// Tokens of name requests; 0 is never handed out, so an untagged answer matches no editor.
std::uint64_t next_name_token() {
    // Pre-incrementing an atomic that starts at 0 hands out 1, 2, 3 and so on, so 0 is never
    // returned.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The drawer uses this to decide whether the Save button is enabled, and save() checks it again,
// so a disabled Save can never write a binding.
bool can_save(const KeybindEditRecord& m) {
    return !m.buttons.empty() && is_valid_key(m.key);
}

}  // namespace

// The checks run in order: waiting for a name wins over capturing, and capturing wins over the
// button state. For example, with buttons picked and an empty key, the hint reads "Please choose
// the key to bind to".
std::string keybind_edit_hint(const KeybindEditRecord& m) {
    if (m.awaiting_name) return "Edit the name in the dialog...";
    if (m.capturing) return "Press the key to bind to (Esc to cancel)";
    if (!m.buttons.empty()) return m.key.empty() ? "Please choose the key to bind to" : "Click save to finish";
    return "Please pick at least one button";
}

// An empty type is labelled as "n64". A non-negative edit_idx gives "Edit" even when that index no
// longer matches a stored row.
std::string keybind_edit_title(const KeybindEditRecord& m) {
    const std::string type = m.ctrl_type.empty() ? "n64" : m.ctrl_type;
    return ctrl_label(type) + " \u2014 " + (m.edit_idx >= 0 ? "Edit" : "New") + " Keybinding";
}

namespace {

// The list opener receives the row to reselect. When no opener was handed in, the dialog simply
// closes.
void back_to_list(Dialogs& dialogs, const KeybindEditRecord& m, std::int64_t sel_idx) {
    if (m.back_to_list)
        m.back_to_list(dialogs, m.ctrl_type, sel_idx);
    else
        dialogs.close();
}

// Cancel and Esc reselect the row being edited, or pass -1 for a new binding.
void back_to_list(Dialogs& dialogs, const KeybindEditRecord& m) { back_to_list(dialogs, m, m.edit_idx); }

// The entry is a fresh object holding only these five members, so any other members of the
// replaced record are dropped.
void save(Dialogs& dialogs, const KeybindEditRecord& m) {
    if (!can_save(m)) return;
    BindingJson entry = BindingJson::object();
    entry["ctrl_type"] = m.ctrl_type;
    entry["buttons"] = m.buttons;
    entry["key"] = m.key;
    entry["name"] = m.name;
    entry["enabled"] = m.enabled;
    Services& services = dialogs.services();
    EditorHost& editors = dialogs.editors();
    BindingJson binds = stored_keybinds(services.settings());
    std::int64_t idx = m.edit_idx;
    // A valid index replaces the row in place. Otherwise the entry is appended and idx becomes its
    // new position. For example, with a list of 3 rows and edit_idx -1, the entry goes in at
    // position 3 and the list reopens with row 3 selected.
    if (idx >= 0 && idx < static_cast<std::int64_t>(binds.size())) {
        binds[static_cast<std::size_t>(idx)] = entry;
    } else {
        idx = static_cast<std::int64_t>(binds.size());
        binds.push_back(entry);
    }
    editors.apply_keybinds(binds);
    back_to_list(dialogs, m, idx);
}

}  // namespace

void open_keybind_edit(Dialogs& dialogs, const std::string& ctrl_type, std::int64_t edit_idx,
                       KeybindListOpener back) {
    auto m = std::make_shared<KeybindEditRecord>();
    m->back_to_list = back;
    const BindingJson binds = stored_keybinds(dialogs.services().settings());
    m->edit_idx = edit_idx;
    m->ctrl_type = ctrl_type;
    // An out-of-range edit_idx leaves the fields blank but keeps the index. The title then says
    // Edit, and save() appends the binding.
    if (edit_idx >= 0 && edit_idx < static_cast<std::int64_t>(binds.size())) {
        const BindingJson& b = binds[static_cast<std::size_t>(edit_idx)];
        const std::string stored_type = json_member_text(b, "ctrl_type");
        // The stored record's type overrides the type passed in, unless the stored type is empty.
        if (!stored_type.empty()) m->ctrl_type = stored_type;
        // Buttons are read only from an array, and each element goes through json_text. A missing
        // or non-array member leaves the list empty.
        if (b.is_object())
            if (const auto it = b.find("buttons"); it != b.end() && it->is_array())
                for (const auto& button : *it) m->buttons.push_back(json_text(button));
        m->key = json_member_text(b, "key");
        m->name = json_member_text(b, "name");
        m->enabled = binding_enabled(b);
    }
    // This fallback keeps ctrl_type a valid controller type, which is what the record's field
    // comment promises.
    if (!is_ctrl_type(m->ctrl_type)) m->ctrl_type = "n64";
    ModalCallbacks<KeybindEditRecord> cb;
    cb.draw = _draw_keybind_edit_modal;
    cb.key = _keybind_edit_key;
    cb.click = _keybind_edit_click;
    dialogs.open(
        make_typed_modal(std::move(m), std::move(cb), modal_kind_info(ModalKind::keybind_edit).outside_dismiss));
}

void _draw_keybind_edit_modal(Dialogs& dialogs, KeybindEditRecord& m) {
    GuiContext& gui = dialogs.gui();
    TTF_Font* font = gui.fonts()._mb_font;
    const std::string type = m.ctrl_type.empty() ? "n64" : m.ctrl_type;
    ModalFrame f = begin_modal_frame(dialogs, m, ModalLook::first, {420, 420, 355, 355}, keybind_edit_title(m));
    if (!f.panel) return;
    SDL_Surface* panel = f.panel.get();
    const int panel_w = f.design.w, panel_h = f.design.h;

    // The rows are laid out from the bottom up. For example, with panel_h 420 and a line skip of
    // 18: btn_y = 420-14-26 = 380, hint_y = 380-8-18 = 354, key_y = 354-10-26 = 318, name_y =
    // 318-8-26 = 284.
    const int btn_y = panel_h - PAD - ROW_H;
    const int hint_h = font_line_skip(font);
    const int hint_y = btn_y - 8 - hint_h;
    const int key_y = hint_y - 10 - ROW_H;
    const int name_y = key_y - 8 - ROW_H;

    const int lbl_y = _TITLE_H + 10;
    const render::TextSize lbl = render::draw_text(panel, font, "Buttons to press:", TEXT_DIS, PAD, lbl_y);
    const int layout_top = lbl_y + lbl.h + 5;
    // The picker fills the space from under its label down to 12 px above the name row, and is
    // never shorter than 40 px.
    const Rect layout_rect{PAD, layout_top, panel_w - 2 * PAD, std::max(40, name_y - 12 - layout_top)};
    // The picker only needs to know which buttons are chosen. The order of choice stays in
    // m.buttons.
    const std::set<std::string> selected(m.buttons.begin(), m.buttons.end());
    place_keybind_picker(gui, dialogs.editors(), *f.ui, layout_rect, type, selected, KeybindEditAction::button);

    const int lbl_col_w = std::max(text_width(font, "Binds to:"), text_width(font, "Name:")) + 10;
    for (const auto& [text, row_y] : {std::pair{"Name:", name_y}, std::pair{"Binds to:", key_y}}) {
        const Surface s = render_text(font, text, TEXT);
        if (s) blit_text(panel, s, PAD, row_y + (ROW_H - s->h) / 2);
    }
    const int row_btn_x = PAD + lbl_col_w;
    // The row buttons are clamped to 120–230 px wide. Because max is applied last, 120 wins on a
    // panel too narrow for it.
    const int row_btn_w = std::max(120, std::min(230, panel_w - PAD - row_btn_x));

    std::string name_text = "(optional) Click to name\u2026";
    const ButtonStyle* name_look = &ButtonStyle::name_empty;
    // While the name window is open, its state wins over a stored name, and the button is disabled
    // (enabled is !awaiting_name).
    if (m.awaiting_name) {
        name_text = "Waiting for dialog\u2026";
        name_look = &ButtonStyle::name_waiting;
    } else if (!m.name.empty()) {
        name_text = m.name;
        name_look = &ButtonStyle::name_set;
    }
    f.ui->emplace<ButtonWidget>(Rect{row_btn_x, name_y, row_btn_w, ROW_H}, _ellipsize(font, name_text, row_btn_w - 14),
                                *name_look, !m.awaiting_name, WidgetAction(KeybindEditAction::name));

    std::string key_text = "Click to set\u2026";
    const ButtonStyle* key_look = &ButtonStyle::key_empty;
    if (m.capturing) {
        key_text = "Press a key\u2026";
        key_look = &ButtonStyle::key_listening;
    } else if (!m.key.empty()) {
        key_text = key_label(m.key);
        key_look = &ButtonStyle::primary;
    }
    f.ui->emplace<ButtonWidget>(Rect{row_btn_x, key_y, row_btn_w, ROW_H}, key_text, *key_look, true,
                                WidgetAction(KeybindEditAction::capture));

    const int save_w = text_width(font, "Save") + 32;
    const int cancel_w = text_width(font, "Cancel") + 32;
    // Save sits left of Cancel with a 12 px gap, both right-aligned to the padding. Save is
    // enabled only when can_save holds.
    f.ui->emplace<ButtonWidget>(Rect{panel_w - save_w - cancel_w - 12 - PAD, btn_y, save_w, ROW_H}, "Save",
                                ButtonStyle::save, can_save(m), WidgetAction(KeybindEditAction::save));
    f.ui->emplace<ButtonWidget>(Rect{panel_w - PAD - cancel_w, btn_y, cancel_w, ROW_H}, "Cancel", ButtonStyle::cancel,
                                true, WidgetAction(KeybindEditAction::cancel));

    // The hint goes over the widgets, as the editor has always drawn it.
    f.ui->emplace<PanelTextWidget>(font, _ellipsize(font, keybind_edit_hint(m), panel_w - 2 * PAD),
                                   m.capturing ? Rgb{225, 190, 110} : TEXT_DIS, PAD, hint_y);
    finish_modal_frame(dialogs, m, f);
}

bool _keybind_edit_key(Dialogs& dialogs, KeybindEditRecord& m, const SDL_KeyboardEvent& event) {
    // Every key event returns true, so each one is consumed here. Non-keydown events are simply
    // ignored.
    if (event.type != SDL_KEYDOWN) return true;
    const bool escape = event.keysym.sym == SDLK_ESCAPE;
    if (m.capturing) {
        // Esc during capture only stops listening and keeps the previous key.
        if (escape) {
            m.capturing = false;
            return true;
        }
        const std::string name = key_name_from_sdl(event.keysym.sym);
        // A key with no binding name shows a toast and leaves capture on, so the next press can
        // try another key.
        if (name.empty()) {
            dialogs.services().show_toast("That key cannot be used for a binding.", {220, 140, 80}, 2.5);
        } else {
            m.key = name;
            m.capturing = false;
        }
        return true;
    }
    // While the name window is open, every key is swallowed, Esc included.
    if (m.awaiting_name) return true;
    if (escape) back_to_list(dialogs, m);
    return true;
}

// Returns false unless the editor is waiting for a name, so normal clicks are left to other
// handling.
bool _keybind_edit_click(Dialogs& dialogs, KeybindEditRecord& m, int mx_g, int my_g) {
    // The name button stays disabled while its window is open; a click on it
    // brings that window forward instead of asking for a second one.
    const std::shared_ptr<ModalPanel> panel = m._ui_panel;
    if (!m.awaiting_name || !panel) return false;
    // The hit test includes disabled widgets, because the name button is disabled while the editor
    // waits.
    const ModalWidget* w = panel->widget_at(mx_g, my_g, ModalPanel::Hit::disabled_too);
    if (!w || !w->action || w->action->id != ActionId(KeybindEditAction::name)) return false;
    dialogs.services().post(UiEvent{UiEventKind::raise_dialog, UiRaiseDialog{UiRaiseDialog::Refusal::said}});
    return true;
}

bool keybind_edit_action(Dialogs& dialogs, const std::shared_ptr<KeybindEditRecord>& m, const WidgetAction& action) {
    if (!m) return false;
    // A button chip toggles its name: it is removed if present, otherwise appended, so the order
    // of choice is kept. A payload that is not a string is still consumed.
    if (action.id == KeybindEditAction::button) {
        if (const auto* button = std::get_if<std::string>(&action.payload)) {
            std::vector<std::string> buttons = m->buttons;
            const auto it = std::find(buttons.begin(), buttons.end(), *button);
            if (it != buttons.end())
                buttons.erase(it);
            else
                buttons.push_back(*button);
            m->buttons = std::move(buttons);
        }
        return true;
    }
    if (action.id == KeybindEditAction::capture) {
        m->capturing = true;
        return true;
    }
    // Asking for a name ends any capture and takes a new token. An answer to an earlier request
    // then no longer matches and is dropped.
    if (action.id == KeybindEditAction::name) {
        m->capturing = false;
        m->awaiting_name = true;
        m->name_token = next_name_token();
        dialogs.services().post(
            UiEvent{UiEventKind::keybind_name_dialog, UiKeybindNameRequest{m->name, m->name_token}});
        return true;
    }
    if (action.id == KeybindEditAction::save) {
        save(dialogs, *m);
        return true;
    }
    if (action.id == KeybindEditAction::cancel) {
        back_to_list(dialogs, *m);
        return true;
    }
    return false;
}

bool keybind_name_answer(Dialogs& dialogs, const KeybindNameResult& answer) {
    // Only the currently open modal is considered. Any other modal, an editor no longer waiting,
    // token 0 or a mismatched token makes the answer count as not applied.
    const std::shared_ptr<Modal> modal = dialogs.modal();
    const std::shared_ptr<KeybindEditRecord> m = modal ? modal->record_as<KeybindEditRecord>() : nullptr;
    if (!m || !m->awaiting_name || answer.token == 0 || answer.token != m->name_token) return false;
    // A declined answer still ends the wait but keeps the previous name.
    m->awaiting_name = false;
    if (answer.accepted) m->name = answer.name;
    return true;
}

}  // namespace korvi::ui
