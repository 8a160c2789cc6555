#pragma once
// The menu bar as the window keeps it: what is open, the rectangles its widgets
// last drew (which the click routing hit-tests), the port list and the device
// pictures; and the drawing of one frame of it.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/serial_port.h"
#include "render/surface.h"
#include "ui/menubar/device_icons.h"
#include "ui/menubar/device_info.h"
#include "ui/menubar/menu.h"
#include "ui/menubar/port_dropdown.h"

namespace korvi::ui {

struct MenuBarState : PortListState {
    std::optional<Rect> _dev_badge_rect;
    std::optional<Rect> _dev_info_rect;
    bool _dev_info_open = false;
    bool _port_dd_open = false;
    Rect _port_dd_rect{0, 0, 0, 0};
    std::optional<Rect> _port_dd_drop_rect;
    DevIcons icons;
    PortLister port_lister = system_port_lister();
};

// Everything one drawing of the bar reads, taken before it (no lock is held
// while the bar draws or enumerates ports).
struct MenuBarFrame {
    SDL_Surface* target = nullptr;
    int gui_w = 0;
    int gui_h = 0;
    Point mouse;  // GUI space
    TTF_Font* font = nullptr;
    TTF_Font* title_font = nullptr;
    const MenuStructure* structure = nullptr;
    std::optional<int> open_idx;
    DeviceFacts device;
    PortFacts port;
    std::int64_t now_ns = 0;
    std::int64_t now_ms = 0;
    // Whether a label names a settings toggle that is on (a check mark).
    std::function<bool(const std::string& label)> checked;
};

// Draws bar background (cached per GUI width in bar_surf), tabs, badge, panel,
// port widget with its dropdown, and the open tab's drop-down, in that order,
// and records the widgets' rectangles in state.
void _draw_menubar(MenuBarState& state, const MenuBarFrame& frame, render::SurfacePtr& bar_surf, int& bar_surf_w);

// While the dropdown is open its list is enumerated again at most once a second.
void _refresh_port_list_if_due(MenuBarState& state, std::int64_t now_ms);

// Opens or closes the port dropdown from its widget.
void _handle_port_dd_header_click(MenuBarState& state, std::optional<int>& open_idx, std::int64_t now_ms);

}  // namespace korvi::ui
