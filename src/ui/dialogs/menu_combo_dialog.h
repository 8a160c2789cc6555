#pragma once
// "Menu Button Combo": the editor of the button combination that opens the
// device's own menu, one tab per controller family the device reported, and
// "Save To Device". Works on a draft copied from the device's combination;
// nothing reaches the device before Save.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "ui/kit/geometry.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

struct MenuComboRecord : DialogRecord {
    MenuComboRecord() : DialogRecord(ModalKind::menu_combo) {}

    MenuCombo draft;  // the tags of tab_types, in that order
    std::map<std::string, std::vector<std::string>> available_buttons;
    std::vector<std::string> tab_types;
    std::map<std::string, std::string> tab_labels;
    std::string active_ctrl_type;
};

// The tab order and labels, and the buttons the picker offers per tag in placing order.
const std::vector<std::string>& menu_combo_tab_order();
const std::map<std::string, std::string>& menu_combo_tab_labels();
const std::map<std::string, std::vector<std::string>>& menu_combo_available_buttons();

// Opens the editor in place of any dialog; nothing when the device reported no
// combination with an N64, GC or WCC entry.
void _open_menu_combo_modal(Dialogs& dialogs);
void _draw_menu_combo_modal(Dialogs& dialogs, MenuComboRecord& m);

bool _menu_combo_hit_test(const Rect& rect, const std::string& ctrl_type, const std::string& btn_name, int x, int y);
// "images/buttons/<tag>/<name lower-cased, '-' as '_'>.png"; "" without a tag.
std::string _get_button_image_path(const std::string& ctrl_type, const std::string& btn_name);

// A controller tab, a button chip (tab and button), Save, Cancel.
enum class MenuComboAction { tab_switch, button_toggle, save, cancel };

bool menu_combo_action(Dialogs& dialogs, const std::shared_ptr<MenuComboRecord>& m, const WidgetAction& action);

}  // namespace korvi::ui
