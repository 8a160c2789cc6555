/*
 * Builds, draws and handles the "Menu Button Combo" dialog. _open_menu_combo_modal copies the
 * device's combination into a draft, keeping only the tags of combo_tab_rows and in that order,
 * together with the offered buttons and tab labels. It opens on the tab of the shown skin's
 * controller type when that tab is present. Each frame, _draw_menu_combo_modal rebuilds the tabs,
 * one image button per offered button that has a picture, and Save and Cancel, each carrying a
 * WidgetAction. menu_combo_action applies those actions to the draft, and only Save sends the
 * draft on, as a menu_combo_save event.
 */
#include "ui/dialogs/menu_combo_dialog.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "app/ctrl_types.h"
#include "keys/text_form.h"
#include "skins/skin.h"
#include "ui/dialogs/button_picker.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace korvi::ui {
namespace {

// Design-pixel layout. Tabs and the Save/Cancel buttons are as wide as their label plus TAB_PAD_H
// or BTN_TEXT_PAD, and BTN_GAP separates Save from Cancel.
constexpr int PAD = 16;
constexpr int TAB_H = 26;
constexpr int TAB_GAP = 6;
constexpr int TAB_PAD_H = 20;
constexpr int BTN_H = 26;
constexpr int BTN_TEXT_PAD = 32;
constexpr int BTN_GAP = 16;

// Both x and y are multiplied by the layout width / 100, so they are hundredths of the width.
// circle selects the round hit test.
struct Spot {
    std::string_view tag, name;
    double x, y;
    bool circle;
};
// Where each offered button sits, per tag, and which are hit-tested as circles.
constexpr Spot SOURCE_LAYOUTS[] = {
    {"N64", "A", 74, 31, true},        {"N64", "B", 68, 23, true},        {"N64", "Z", 50, 5, false},
    {"N64", "Start", 50, 20, true},    {"N64", "L", 16, 3, false},        {"N64", "R", 84, 3, false},
    {"N64", "D-up", 16, 14, false},    {"N64", "D-down", 16, 26, false},  {"N64", "D-left", 10, 20, false},
    {"N64", "D-right", 22, 20, false}, {"N64", "C-up", 84, 14, true},     {"N64", "C-down", 84, 26, true},
    {"N64", "C-left", 78, 20, true},   {"N64", "C-right", 90, 20, true},
    {"GC", "A", 82, 25, true},         {"GC", "B", 71, 31, true},         {"GC", "X", 93, 23, false},
    {"GC", "Y", 80, 14, false},        {"GC", "Z", 65, 4, false},         {"GC", "Start", 50, 21, true},
    {"GC", "L", 16, 5, false},         {"GC", "R", 84, 5, false},         {"GC", "D-up", 17, 17, false},
    {"GC", "D-down", 17, 27, false},   {"GC", "D-left", 12, 22, false},   {"GC", "D-right", 22, 22, false},
    {"WCC", "A", 93.5, 21.5, true},    {"WCC", "B", 84, 28, true},        {"WCC", "X", 84, 15, true},
    {"WCC", "Y", 74.5, 21.5, true},    {"WCC", "Zl", 40, 5, false},       {"WCC", "Zr", 60, 5, false},
    {"WCC", "Home", 50, 21, true},     {"WCC", "Minus", 41, 21, true},    {"WCC", "Plus", 59, 21, true},
    {"WCC", "L", 16, 5, false},        {"WCC", "R", 84, 5, false},        {"WCC", "D-up", 16, 15, false},
    {"WCC", "D-down", 16, 27, false},  {"WCC", "D-left", 10, 21, false},  {"WCC", "D-right", 22, 21, false},
};

// A linear search that returns the first match. On nullptr, drawing places the button on the
// fallback grid and hit testing uses its rectangle.
const Spot* spot_of(std::string_view tag, std::string_view name) {
    for (const Spot& s : SOURCE_LAYOUTS)
        if (s.tag == tag && s.name == name) return &s;
    return nullptr;
}

// Empty for anything that is not a D-pad direction, so only directions displace each other when
// toggled on.
std::string_view opposite_direction(std::string_view name) {
    if (name == "D-left") return "D-right";
    if (name == "D-right") return "D-left";
    if (name == "D-up") return "D-down";
    if (name == "D-down") return "D-up";
    return {};
}

// Truncates toward zero, so -2.5 gives -2, not the -3 that floor would give.
int trunc_int(double v) {
    return static_cast<int>(std::trunc(v));
}

// A mutable pointer into the draft, or nullptr when the tag has no entry. A toggle for such a tag
// is then ignored.
std::vector<std::string>* draft_list(MenuCombo& draft, const std::string& tag) {
    for (auto& [k, v] : draft.entries)
        if (k == tag) return &v;
    return nullptr;
}

// Closes only when the open modal is this record, so an action from a dialog that has already been
// replaced cannot close whatever is showing now.
void close_own(Dialogs& dialogs, const std::shared_ptr<MenuComboRecord>& m) {
    const std::shared_ptr<Modal> open = dialogs.modal();
    if (open && open->record() == m) dialogs.close();
}

// The combo tag of the shown skin's controller type. Gives nullopt when there is no skin, the type
// is unknown, or its row has an empty combo_tag.
std::optional<std::string> preferred_tag(const SkinHost& skins) {
    const SkinPtr skin = skins.shown_skin();
    if (!skin) return std::nullopt;
    const CtrlTypeRow* row = find_ctrl_type(skin->type);
    if (!row || row->combo_tag.empty()) return std::nullopt;
    return std::string(row->combo_tag);
}

}  // namespace

// Built once, on the first call, from combo_tab_rows in its order, and reused after that.
const std::vector<std::string>& menu_combo_tab_order() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> out;
        for (const CtrlTypeRow* row : combo_tab_rows()) out.emplace_back(row->combo_tag);
        return out;
    }();
    return order;
}

const std::map<std::string, std::string>& menu_combo_tab_labels() {
    static const std::map<std::string, std::string> labels = [] {
        std::map<std::string, std::string> out;
        // emplace keeps the first label when two rows share a tag.
        for (const CtrlTypeRow* row : combo_tab_rows()) out.emplace(row->combo_tag, row->combo_label);
        return out;
    }();
    return labels;
}

const std::map<std::string, std::vector<std::string>>& menu_combo_available_buttons() {
    static const std::map<std::string, std::vector<std::string>> buttons = [] {
        std::map<std::string, std::vector<std::string>> out;
        for (const CtrlTypeRow* row : combo_tab_rows())
            out.emplace(row->combo_tag, std::vector<std::string>(row->combo_buttons.begin(), row->combo_buttons.end()));
        return out;
    }();
    return buttons;
}

// Nothing opens when the device has no combination, an empty one, or none of its tags is in the
// tab order.
void _open_menu_combo_modal(Dialogs& dialogs) {
    EditorHost& editors = dialogs.editors();
    const std::optional<MenuCombo> combo = editors.menu_combo();
    if (!combo || combo->entries.empty()) return;
    auto m = std::make_shared<MenuComboRecord>();
    // Walking the tab order keeps draft.entries and tab_types index-aligned, and drops device tags
    // that have no tab.
    for (const std::string& tag : menu_combo_tab_order()) {
        if (const std::vector<std::string>* buttons = combo->find(tag)) {
            m->draft.entries.emplace_back(tag, *buttons);
            m->tab_types.push_back(tag);
        }
    }
    if (m->tab_types.empty()) return;
    // These are copies of the static tables, so the record owns its data.
    m->available_buttons = menu_combo_available_buttons();
    m->tab_labels = menu_combo_tab_labels();
    const std::optional<std::string> preferred = preferred_tag(dialogs.skins());
    const bool has_preferred =
        preferred && std::find(m->tab_types.begin(), m->tab_types.end(), *preferred) != m->tab_types.end();
    // The skin's tag is used only if it is one of the tabs; otherwise the first tab is chosen.
    m->active_ctrl_type = has_preferred ? *preferred : m->tab_types.front();
    ModalCallbacks<MenuComboRecord> cb;
    cb.draw = _draw_menu_combo_modal;
    dialogs.open(
        make_typed_modal(std::move(m), std::move(cb), modal_kind_info(ModalKind::menu_combo).outside_dismiss));
}

void _draw_menu_combo_modal(Dialogs& dialogs, MenuComboRecord& m) {
    if (m.tab_types.empty()) return;
    // Falls back to the first tab when the active tag is not among the tabs.
    if (std::find(m.tab_types.begin(), m.tab_types.end(), m.active_ctrl_type) == m.tab_types.end())
        m.active_ctrl_type = m.tab_types.front();
    const std::string active = m.active_ctrl_type;
    std::vector<std::string> available;
    if (const auto it = m.available_buttons.find(active); it != m.available_buttons.end()) available = it->second;
    std::set<std::string> selected;
    // A set of the draft's buttons, used to decide which image buttons are drawn as selected.
    if (const std::vector<std::string>* list = m.draft.find(active)) selected.insert(list->begin(), list->end());

    GuiContext& gui = dialogs.gui();
    EditorHost& editors = dialogs.editors();
    TTF_Font* font = gui.fonts()._mb_font;
    ModalFrame f = begin_modal_frame(dialogs, m, ModalLook::first, {420, 420, 270, 270}, "Menu Button Combo");
    // With no panel this frame, nothing else is drawn.
    if (!f.panel) return;
    const int panel_w = f.design.w, panel_h = f.design.h;
    const int tab_y = _TITLE_H + 8;
    const int content_top = tab_y + TAB_H + 14;

    int x = PAD;
    for (const std::string& tag : m.tab_types) {
        const auto it = m.tab_labels.find(tag);
        const std::string label = it != m.tab_labels.end() ? it->second : tag;
        // Tabs are at least 60 wide. A 30-px label gives 30 + 20 = 50, so it becomes 60.
        const int w = std::max(60, text_width(font, label) + TAB_PAD_H);
        f.ui->emplace<TabWidget>(Rect{x, tab_y, w, TAB_H}, label, tag == active,
                                 WidgetAction(MenuComboAction::tab_switch, tag));
        x += w + TAB_GAP;
    }

    const int btn_y = panel_h - BTN_H - 8;
    // The button area is at least 80 high, even when the panel leaves less room.
    const Rect layout_rect{PAD, content_top, panel_w - 2 * PAD, std::max(80, btn_y - 14 - content_top)};
    // For example, a 420-wide panel gives w = 388 and scale 3.88. N64 "A" at (74, 31) then lands
    // at x + 287, y + 120.
    const double scale = layout_rect.w / 100.0;
    int fallback_i = 0;
    for (const std::string& name : available) {
        const std::string path = _get_button_image_path(active, name);
        // A button with no image path or no loadable image is not shown at all, so it cannot be
        // toggled on from here.
        if (path.empty()) continue;
        std::shared_ptr<SDL_Surface> art = editors.load_button_image(path);
        if (!art) continue;  // not offered at all without its picture
        int cx = 0, cy = 0;
        if (const Spot* s = spot_of(active, name)) {
            cx = layout_rect.x + trunc_int(s->x * scale);
            cy = layout_rect.y + trunc_int(s->y * scale);
        } else {
            // Buttons without a spot go on a grid of 10 per row: columns at 6 %, 15 %, … of the
            // width, rows starting at 80 % of the height and 11 % apart. fallback_i counts only
            // these buttons, so the eleventh one sits at 6 %, 91 %.
            cx = layout_rect.x + trunc_int(layout_rect.w * (0.06 + (fallback_i % 10) * 0.09));
            cy = layout_rect.y + trunc_int(layout_rect.h * (0.8 + (fallback_i / 10) * 0.11));
            ++fallback_i;
        }
        // The image is centred on (cx, cy) at its own size.
        const Rect r{trunc_int(cx - art->w * 0.5), trunc_int(cy - art->h * 0.5), art->w, art->h};
        f.ui->emplace<ImageButtonWidget>(r, std::move(art), selected.contains(name), active, name, _menu_combo_hit_test,
                                         WidgetAction(MenuComboAction::button_toggle, ActionTuple{{active, name}}));
    }

    // Save and Cancel are right-aligned, with Cancel outermost.
    const int save_w = text_width(font, "Save To Device") + BTN_TEXT_PAD;
    const int cancel_w = text_width(font, "Cancel") + BTN_TEXT_PAD;
    f.ui->emplace<ButtonWidget>(Rect{panel_w - save_w - cancel_w - BTN_GAP - PAD, btn_y, save_w, BTN_H},
                                "Save To Device", ButtonStyle::save, true, WidgetAction(MenuComboAction::save));
    f.ui->emplace<ButtonWidget>(Rect{panel_w - cancel_w - PAD, btn_y, cancel_w, BTN_H}, "Cancel", ButtonStyle::cancel,
                                true, WidgetAction(MenuComboAction::cancel));
    finish_modal_frame(dialogs, m, f);
}

// A button without a spot, or with circle false, is hit-tested as its rectangle.
bool _menu_combo_hit_test(const Rect& rect, const std::string& ctrl_type, const std::string& btn_name, int x, int y) {
    const Spot* s = spot_of(ctrl_type, btn_name);
    return circle_or_rect_hit(rect, s && s->circle, x, y);
}

// For example, ("N64", "D-up") gives "images/buttons/N64/d_up.png"; the tag keeps its case.
std::string _get_button_image_path(const std::string& ctrl_type, const std::string& btn_name) {
    if (ctrl_type.empty()) return {};
    std::string file = ascii_lower(btn_name);
    std::replace(file.begin(), file.end(), '-', '_');
    return "images/buttons/" + ctrl_type + "/" + file + ".png";
}

// Returns false only for a null record or an unknown action. A known action with a malformed
// payload is still reported as handled.
bool menu_combo_action(Dialogs& dialogs, const std::shared_ptr<MenuComboRecord>& m, const WidgetAction& action) {
    if (!m) return false;
    if (action.id == MenuComboAction::tab_switch) {
        // Only a string payload switches tabs; a repeat of the active tag changes nothing.
        if (const auto* tag = std::get_if<std::string>(&action.payload); tag && *tag != m->active_ctrl_type)
            m->active_ctrl_type = *tag;
        return true;
    }
    if (action.id == MenuComboAction::button_toggle) {
        const auto* t = std::get_if<ActionTuple>(&action.payload);
        if (!t || t->items.size() != 2) return true;
        const auto* tag = std::get_if<std::string>(&t->items[0]);
        const auto* btn = std::get_if<std::string>(&t->items[1]);
        if (!tag || !btn) return true;
        std::vector<std::string>* buttons = draft_list(m->draft, *tag);
        if (!buttons) return true;
        const auto it = std::find(buttons->begin(), buttons->end(), *btn);
        // A button already chosen is removed, unless it is the tab's only one.
        if (it != buttons->end()) {
            // The last button of a tab stays: a combination needs one.
            if (buttons->size() > 1) buttons->erase(it);
            return true;
        }
        // A newly chosen D-pad direction first removes its opposite and is then appended. For
        // example, [A, D-left] plus D-right gives [A, D-right].
        const std::string_view opposite = opposite_direction(*btn);
        if (!opposite.empty()) std::erase(*buttons, std::string(opposite));
        buttons->push_back(*btn);
        return true;
    }
    if (action.id == MenuComboAction::cancel) {
        close_own(dialogs, m);
        return true;
    }
    if (action.id == MenuComboAction::save) {
        // The device would never answer an empty combination; the dialog would wait for ever.
        if (m->draft.entries.empty()) {
            dialogs.services().show_toast("Failed to update menu combo.", {220, 80, 80}, 3.0);
            return true;
        }
        // The draft starts as the device's lists unchanged, so a tag can be empty. The first empty
        // tag is named and nothing is sent.
        for (const auto& [tag, buttons] : m->draft.entries) {
            if (buttons.empty()) {
                dialogs.services().show_toast(tag + " must have at least one button selected.", {220, 80, 80}, 2.5);
                return true;
            }
        }
        // Posts a copy of the draft; the dialog is not closed here.
        dialogs.services().post(UiEvent{UiEventKind::menu_combo_save, UiMenuComboSave{m->draft}});
        return true;
    }
    return false;
}

}  // namespace korvi::ui
