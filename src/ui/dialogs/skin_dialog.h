#pragma once
// "Select Skin": a tab per controller type, the skins of the active type on the
// left and the backgrounds of the selected skin on the right, with a colour
// swatch and a reset button on backgrounds that have transparent parts.
//
// The record holds SkinPtrs: the lists are taken when the dialog opens and at
// each tab switch, and a catalog refresh meanwhile must not free what is shown.
// Selection and highlight compare objects (pointers), never names.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skins/catalog.h"
#include "ui/kit/geometry.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"
#include "ui/kit/widget_action.h"
#include "util/color.h"

namespace korvi::ui {

// One background row's colour buttons as the last frame drew them (design space).
struct BgColorButton {
    std::int64_t idx = -1;  // index into sel_skin->backgrounds
    std::string combo_key;  // background_setting_key of the skin and background
    Rgb default_rgb{0, 0, 0};
    std::optional<Rect> swatch_rect;
    std::optional<Rect> reset_rect;  // none while the swatch shows the background's own colour
};

struct SkinRecord : DialogRecord {
    SkinRecord() : DialogRecord(ModalKind::skin) {}

    std::vector<std::string> tab_types;
    std::map<std::string, std::string> tab_labels;
    std::string ctrl_type;  // the active tab
    SkinCatalog skins;      // the skins of ctrl_type, in catalog order
    SkinPtr sel_skin;       // whose backgrounds are listed; may be none
    int scroll_s = 0;       // design pixels, 0 = top
    int scroll_b = 0;
    // Double-click memory: tick (ms), column (0 skins, 1 backgrounds), row,
    // and where the pointer was in the window.
    std::int64_t _dbl_last_ms = 0;
    int _dbl_last_col = -1;
    std::int64_t _dbl_last_idx = -1;
    std::optional<Point> _dbl_last_at;
    // Written by the drawer every frame; none before the first.
    std::optional<int> col_w;
    std::optional<int> list_top;
    std::optional<int> item_h;
    std::optional<int> col_h;
    std::vector<BgColorButton> _bg_color_btn_rects;
};

// The tab types and their labels, in tab order.
const std::vector<std::string>& skin_tab_types();
const std::map<std::string, std::string>& skin_tab_labels();

// Opens the chooser in place of any dialog on ctrl_type, else the shown skin's
// type, else "nes" (a type without a tab also becomes "nes").
std::shared_ptr<SkinRecord> _open_skin_modal(Dialogs& dialogs, const std::string& ctrl_type = {});
// Takes the skins of ctrl_type and picks the selection; scrolls to the top and
// forgets the last row click.
void _set_skin_modal_type(SkinHost& skins, Services& services, SkinRecord& m, const std::string& ctrl_type);

void _draw_skin_modal(Dialogs& dialogs, SkinRecord& m);
bool _modal_click_skin(Dialogs& dialogs, SkinRecord& m, int mx_g, int my_g);
// A left click at (rx, ry) in design space that no widget took; `at` is where
// the pointer was in the window, remembered for the next click.
void _handle_skin_modal_click(Dialogs& dialogs, SkinRecord& m, int rx, int ry, std::optional<Point> at = {});
// Every left press, before the widgets: one within 400 ms of a row click and
// where that click was in the window is a second click on that row, whatever
// the window and the dialog's layout did in between (a skin chosen by the
// first click resizes the window, and the dialog with it). True when it was.
bool _modal_press_skin(Dialogs& dialogs, SkinRecord& m, int mx_g, int my_g);
bool _modal_scroll_skin(Dialogs& dialogs, SkinRecord& m, const SDL_MouseWheelEvent& event, int mx_g, int my_g);

// A controller tab.
enum class SkinAction { tab_switch };

bool skin_action(Dialogs& dialogs, const std::shared_ptr<SkinRecord>& m, const WidgetAction& action);

// A stored colour as three integers; none unless it is a list of exactly three
// items that all read as integers. `clamp` holds each to 0..255.
std::optional<Rgb> stored_rgb(const nlohmann::ordered_json& value, bool clamp);

}  // namespace korvi::ui
