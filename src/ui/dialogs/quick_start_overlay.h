#pragma once
// The quick start guide's drawing: over the live window, the menu bar with the
// page's tab opened, a pulsing glow around what the page talks about, and a
// callout bubble (title, body, step, page dots, Prev / Next / Skip or Done)
// with a tail pointing at it. No panel and no dimming.
//
// At full size it draws straight onto the GUI layer. When the window is too
// small the whole overlay is laid out on a larger scene, which replaces the GUI
// layer while it is drawn (a scope guard puts the real one back on every way
// out) and is then shrunk onto it as one picture. Render thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/host.h"

namespace korvi::ui {

// What a page points at.
enum class HelpFocus { none, port, menu, menu_items, menu_items_overall };

// One page of the guide, as the dialog keeps it and the overlay draws it.
struct HelpPage {
    std::string title;
    std::string body;
    HelpFocus focus = HelpFocus::none;
    std::optional<std::string> menu_tab;  // the menu tab held open while the page shows
    std::vector<std::string> menu_items;  // items of that tab the page points at
    friend bool operator==(const HelpPage&, const HelpPage&) = default;
};

// Where the bubble and its buttons went, in GUI space (the click callback's hit areas).
struct HelpOverlayRects {
    Rect rect;  // the bubble
    Rect prev;
    std::optional<Rect> next;  // none on the last page
    Rect finish;
};

// One frame of the guide; idx is clamped to the pages and written back. Draws
// nothing and gives none without pages.
std::optional<HelpOverlayRects> _draw_startup_help_overlay(GuiContext& gui, HelpHost& help,
                                                           std::span<const HelpPage> pages, std::int64_t& idx);

inline constexpr int HELP_BUBBLE_W = 315;
inline constexpr std::int64_t HELP_PULSE_MS = 1400;

struct HelpPulse {
    int glow_a = 0;
    int border_a = 0;
};
HelpPulse help_pulse(std::int64_t ticks_ms);

// The scene for a real GUI layer of w x h and a bubble of bubble_h.
struct HelpScene {
    int w = 0;
    int h = 0;
    double scale = 1.0;
};
HelpScene help_scene(int real_w, int real_h, int bubble_h);
std::optional<Rect> map_scene_rect(const std::optional<Rect>& r, double scale);

}  // namespace korvi::ui
