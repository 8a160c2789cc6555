#pragma once
// The menu bar controller: the bar, its drop-downs, the device badge and the
// port widget, and the routing of the window's keys, pointer, wheel and
// presses once the open dialog has left them (the bar first, then the OLED
// picture). The menu structure is built anew for each drawing of the bar and
// each press or hover that reaches it. Render thread only.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/settings.h"
#include "app/shared_state.h"
#include "logic/ui_event.h"
#include "skins/image.h"
#include "ui/kit/fonts.h"
#include "ui/menubar/menu.h"
#include "ui/menubar/menubar.h"
#include "util/clock.h"
#include "util/queue.h"
#include "window/dialog_host.h"
#include "window/displays.h"
#include "window/screen.h"
#include "window/window_keybinds.h"

namespace korvi::window {

class MenuBar {
public:
    // What the View menu asks of the skin shown.
    struct SkinHooks {
        std::function<bool()> can_reset_counters;
        std::function<bool()> can_reset_size;
        std::function<void()> reset_window_size;
    };
    // fonts are the window's, filled in at start-up and kept current by it;
    // port_lister: the port widget's list (null: the system's serial ports).
    MenuBar(SharedState& shared, Settings& settings, util::Queue<UiEvent>& ui_q, const util::Clock& clock,
            WindowKeybinds& keybinds, const Screen& screen, DialogHost& dialog_host, const Displays& displays,
            const ui::DialogFonts& fonts, SkinHooks skin, PortLister port_lister);

    // The window came up: the bar stays shown for a while from now.
    void note_launch() { _mb_launch_ms = static_cast<std::uint32_t>(_tick_ms()); }
    std::int64_t _tick_ms() const;  // the clock in milliseconds

    bool _mb_should_show();
    ui::MenuStructure _mb_menu_structure();
    void _draw_menubar();

    // What a drawing of the bar would show now, without drawing it: two equal
    // looks draw the same pixels. The pointer counts by what it is over.
    struct Look {
        struct Entry {
            bool separator = false;
            std::string label;
            bool enabled = false;
            bool operator==(const Entry&) const = default;
        };
        struct Tab {
            std::string label;
            std::vector<Entry> entries;
            bool operator==(const Tab&) const = default;
        };
        TTF_Font* font = nullptr;
        TTF_Font* title_font = nullptr;
        int gui_w = 0, gui_h = 0;
        std::vector<Tab> tabs;
        std::optional<int> open_idx;
        bool dev_info_open = false;
        bool port_dd_open = false;
        int port_dd_scroll = 0;
        std::vector<std::string> port_list;
        ui::DeviceFacts device;
        ui::PortFacts port;
        // Under the pointer: a tab, an item of the open tab, the badge, the port widget.
        struct Hover {
            std::optional<std::size_t> tab, item;
            bool badge = false, port_widget = false;
            // Inside the open port list or device panel the position itself
            // counts, and the panel's clock.
            std::optional<ui::Point> mouse;
            std::int64_t panel_now_ns = 0;
            bool operator==(const Hover&) const = default;
        } hover;
        // Nothing drops below the bar: its own strip holds all it draws.
        bool in_strip() const { return !open_idx && !dev_info_open && !port_dd_open; }
        bool operator==(const Look&) const = default;
    };
    // A port list due for its refresh is enumerated first, as the drawing would.
    Look look();
    // Where the tabs and the open tab's items lie on the GUI layer.
    std::vector<ui::Rect> tab_rects(const ui::MenuStructure& structure) const;
    std::vector<ui::Rect> item_rects(const ui::MenuStructure& structure, int menu_idx) const;

    // The open tab, the drop-downs and the badge.
    std::optional<int>& open_idx() { return _mb_open_idx; }
    ui::MenuBarState& state() { return _menubar; }
    const ui::MenuBarState& state() const { return _menubar; }

    // ---- Input the open dialog left ----
    void _handle_key(const SDL_Event& event);
    void _handle_mouse_motion(const SDL_Event& event);
    void _handle_click(const SDL_Event& event);
    void _handle_scroll(const SDL_Event& event);

    // The bar's own surface, and its going with the window's size or skin.
    SDL_Surface* bar_surface() const { return _mb_bar_surf.get(); }
    void drop_bar_surface() { _mb_bar_surf.reset(); }

    // Whether the window holds the mouse focus; tests inject it (the dummy
    // driver never reports focus). Default (null): SDL's answer.
    void set_mouse_focus(std::function<bool()> focus) { _mouse_focus = std::move(focus); }

private:
    // What the bar shows of the device and the port, copied in one hold.
    void _read_facts(ui::DeviceFacts& device, ui::PortFacts& port) const;
    ui::MenuSnapshot _mb_menu_snapshot();
    ui::MenuCallbacks _mb_menu_callbacks();
    // The look is asked every pass the bar shows: the structure is built again
    // only for a new snapshot (its actions capture nothing that changes), and
    // the tabs measured again only for new labels or a new font.
    const ui::MenuStructure& _kept_menu_structure();
    const std::vector<ui::Rect>& _kept_tab_rects(const ui::MenuStructure& structure);
    std::optional<ui::MenuSnapshot> _kept_snapshot;
    ui::MenuStructure _kept_structure;
    TTF_Font* _kept_tabs_font = nullptr;
    std::vector<std::string> _kept_tab_labels;
    std::vector<ui::Rect> _kept_tabs;
    void _handle_port_dd_item_click(int mx_g, int my_g);
    // Whether the engine's backend can send keys, asked of the system at most once a second.
    bool _mb_keyinject_supported();
    void _post(UiEvent event) { _ui_q.put(std::move(event)); }

    SharedState& _shared;
    Settings& _settings;
    util::Queue<UiEvent>& _ui_q;
    const util::Clock& _clock;
    WindowKeybinds& _keybinds;
    const Screen& _screen;
    DialogHost& _dialog_host;
    const Displays& _displays;
    const ui::DialogFonts& _fonts;
    SkinHooks _skin;

    ui::MenuBarState _menubar;
    std::optional<int> _mb_open_idx;
    skins::SurfacePtr _mb_bar_surf;
    int _mb_bar_surf_w = 0;
    std::uint32_t _mb_launch_ms = 0;
    std::function<bool()> _mouse_focus;
    std::optional<std::int64_t> _keyinject_checked_ns;
    bool _keyinject_ok = false;
};

}  // namespace korvi::window
