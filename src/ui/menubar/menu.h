#pragma once
// The menu bar's content and layout: five tabs, each a list of entries (an item
// or a separator), rebuilt from a snapshot every time it is asked for; the
// rectangles of tabs and drop-down entries, computed by the one pair of layout
// functions that both the drawing and the click routing use; and the rule that
// decides whether the auto-hiding bar shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/ui_event.h"
#include "ui/kit/geometry.h"
#include "ui/kit/text.h"

namespace korvi::ui {

// What running a menu action asks of its drop-down.
enum class MenuResult { done, keep_open };

struct MenuItem {
    std::string label;
    std::function<MenuResult()> action;
    std::function<bool()> enabled;
};
// An entry without an item is a separator; it still takes a slot of the layout.
using MenuEntry = std::optional<MenuItem>;

struct MenuTab {
    std::string label;
    std::vector<MenuEntry> entries;
};
using MenuStructure = std::vector<MenuTab>;

// SharedState and settings as one build sees them (copied in one hold).
struct MenuSnapshot {
    bool cap_has_menu = false;
    bool cap_has_vpak = false;
    bool cap_has_n64pak = false;
    bool cap_has_menu_combo = false;
    bool normal_mode = false;
    bool port_open = false;
    bool menu_open = false;
    bool ctrl_packet_present = false;
    bool show_adapter_menu = true;
    bool keybinds_present = false;      // fixed at build: which action the key-binding item runs
    bool keyinject_supported = false;   // asked only when an engine exists
    std::string backend_label;          // asked at every build
    friend bool operator==(const MenuSnapshot&, const MenuSnapshot&) = default;
};

// What menu actions and live rules reach on the window's side.
struct MenuCallbacks {
    std::function<void(UiEvent)> post;
    std::function<void()> open_menu_combo;
    std::function<void()> open_fw_check;
    std::function<void()> open_skin;
    std::function<void()> reset_window_size;
    std::function<void()> open_skin_dirs;
    std::function<void()> open_keybinds;
    std::function<void()> open_keybinds_unavailable;
    std::function<void(const std::string&)> open_setting;
    std::function<void()> open_about;
    std::function<void()> open_quick_start_guide;
    // Live rules, read each time they are asked.
    std::function<bool()> can_reset_counters;  // a skin is shown and has counters
    std::function<bool()> can_reset_size;      // the window differs from the background's size
    std::function<bool()> has_keybinds;        // a key-binding engine exists
};

// A fresh structure; its shape never changes, only enabled states, one label
// and one action.
MenuStructure build_menu_structure(const MenuSnapshot& snap, const MenuCallbacks& cb);

// One rectangle per tab, side by side from x 0.
std::vector<Rect> mb_tab_rects(const MenuStructure& structure, const TextMeasure& measure);
// One rectangle per entry of tab menu_idx (which must name a tab), separators included.
std::vector<Rect> mb_item_rects(const MenuStructure& structure, int menu_idx, int gui_w, const TextMeasure& measure);

// Whether the bar shows this frame, and whether a press in its rows is its.
struct BarVisibility {
    bool dialog_open = false;
    bool progress_shown = false;  // the progress overlay hides everything else
    bool tab_open = false;
    bool port_dd_open = false;
    bool dev_info_open = false;
    bool mouse_focus = false;
    bool port_open = false;
    std::int64_t elapsed_ms = 0;  // since the window started
    int mouse_win_y = 0;          // window space, not GUI space
};
bool mb_should_show(const BarVisibility& v);

// Two's-complement byte strings for command names.
Bytes command_bytes(std::string_view name);

}  // namespace korvi::ui
