#pragma once
// The connected-device badge on the menu bar ("name  |  FW version") and the
// "Connected Device Details" panel under it, with its controller and console
// picture strips.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/menubar/device_icons.h"
#include "ui/kit/geometry.h"
#include "ui/kit/text.h"

namespace korvi::ui {

// The shared fields both drawers read, copied (and stripped) in one hold.
struct DeviceFacts {
    bool normal_mode = false;
    std::string device_name;
    std::string device_version;
    std::string input_types;
    std::string output_types;
    std::string ctrl_type;
    std::int64_t baud_rate = 115200;
    std::int64_t connected_since_ns = 0;
    std::int64_t last_stream_pkt_ns = 0;
    friend bool operator==(const DeviceFacts&, const DeviceFacts&) = default;
};

inline const std::vector<std::string>& controller_group() {
    static const std::vector<std::string> g{"images/controllers/GC.png", "images/controllers/N64.png",
                                            "images/controllers/WCC.png", "images/controllers/NES.png",
                                            "images/controllers/SNES.png"};
    return g;
}
inline const std::vector<std::string>& console_group() {
    static const std::vector<std::string> g{"images/consoles/GC.png", "images/consoles/N64.png",
                                            "images/consoles/Wii.png"};
    return g;
}

// Where the badge goes and what it shows; nothing when it is not shown.
struct BadgeLayout {
    Rect rect;
    std::string name;       // fitted
    std::string separator;  // empty when the firmware text is dropped
    std::string firmware;
};
std::optional<BadgeLayout> badge_layout(const DeviceFacts& f, const std::vector<Rect>& tab_rects, int gui_w,
                                        const TextMeasure& measure, int text_h);

// Draws the badge; its rectangle, or nothing.
std::optional<Rect> _draw_device_info_badge(SDL_Surface* tgt, TTF_Font* font, const DeviceFacts& f,
                                            const std::vector<Rect>& tab_rects, int gui_w, bool panel_open,
                                            Point mouse);

// The panel's rectangle under the badge.
Rect device_panel_rect(const Rect& badge, int gui_w);

// Entries and tooltips of the two strips.
struct PanelStrips {
    std::vector<IconStripEntry> controllers;
    TooltipMap controller_tips;
    std::vector<IconStripEntry> consoles;
    TooltipMap console_tips;
    std::string live_tag;  // empty when no stream packet came in the last 2 s
};
PanelStrips panel_strips(const DeviceFacts& f, std::int64_t now_ns);

// Draws the open panel; its rectangle.
Rect _draw_device_info_panel(SDL_Surface* tgt, TTF_Font* font, TTF_Font* title_font, DevIcons& icons,
                             const DeviceFacts& f, const Rect& badge, int gui_w, Point mouse, std::int64_t now_ns);

}  // namespace korvi::ui
