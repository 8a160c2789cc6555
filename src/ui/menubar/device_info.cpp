/*
 * Draws the menu-bar badge naming the connected adapter and the details panel that opens below it.
 * badge_layout decides whether the badge fits and what name and firmware text it holds;
 * _draw_device_info_badge draws it and returns its rectangle. device_panel_rect then places the
 * panel under the menu bar, aligned to that rectangle's right edge. panel_strips turns the
 * reported input and output type lists into controller and console tiles with tooltips, and
 * _draw_device_info_panel composes everything on its own surface and blits it once. Times are
 * nanoseconds compared against the caller's now_ns.
 */
#include "ui/menubar/device_info.h"

#include <algorithm>

#include "render/constants.h"
#include "render/draw.h"
#include "render/surface.h"
#include "ui/kit/draw_units.h"
#include "util/numeric.h"

namespace korvi::ui {

using render::Blend;
using render::ENABLE_BAUD_NEGOTIATION;
using render::MB_H;
using render::MB_TAB_PAD_X;
using render::PORT_W;
using render::SurfacePtr;
using render::blit_at;
using render::draw_line;
using render::draw_rounded_rect;
using render::fill_rect;
using render::fill_rounded_rect;
using render::make_argb_surface;

namespace {

constexpr std::string_view BADGE_SEP = "  |  ";
// The panel is 22 px taller when the baud line is shown, which matches the row += 22 below.
constexpr int PANEL_H = ENABLE_BAUD_NEGOTIATION ? 220 : 198;
constexpr int ICON_H = 42;
// A stream packet newer than 2 s marks the controller type as live.
constexpr std::int64_t LIVE_NS = 2'000'000'000;

const char* controller_tip(const std::string& tag) {
    if (tag == "N64") return "Nintendo 64 Controller";
    if (tag == "GC") return "GameCube Controller";
    if (tag == "WCC") return "Wii Classic Controller";
    if (tag == "NES") return "NES Controller";
    if (tag == "SNES") return "SNES Controller";
    // Keys without a name get no tooltip.
    return nullptr;
}

}  // namespace

std::optional<BadgeLayout> badge_layout(const DeviceFacts& f, const std::vector<Rect>& tab_rects, int gui_w,
                                        const TextMeasure& measure, int text_h) {
    (void)text_h;
    // There is no badge outside normal mode, or when neither the name nor the version is known.
    if (!f.normal_mode || (f.device_name.empty() && f.device_version.empty())) return std::nullopt;
    // The free span starts 10 px after the last tab, or at 8 with no tabs, and ends 8 px before
    // the port area and tab padding.
    const long long left = tab_rects.empty() ? 8 : static_cast<long long>(tab_rects.back().x) + tab_rects.back().w + 10;
    const long long right = static_cast<long long>(gui_w) - PORT_W - MB_TAB_PAD_X - 8;
    // Fewer than 80 px leaves no badge.
    if (right - left < 80) return std::nullopt;
    BadgeLayout b;
    b.firmware = f.device_version.empty() ? std::string() : "FW " + f.device_version;
    b.separator = b.firmware.empty() ? std::string() : std::string(BADGE_SEP);
    const int inner = static_cast<int>(right - left - 12);
    int budget = inner - (b.firmware.empty() ? 0 : measure(b.separator) + measure(b.firmware));
    // If the firmware would leave the name under 40 px, the firmware and separator are dropped and
    // the whole width goes to the name.
    if (budget < 40 && !b.firmware.empty()) {
        b.firmware.clear();
        b.separator.clear();
        budget = inner;
    }
    // An empty name shows as "Adapter" and is ellipsized to fit the budget.
    b.name = _ellipsize(measure, f.device_name.empty() ? std::string("Adapter") : f.device_name, budget);
    const int w = measure(b.name) + measure(b.separator) + measure(b.firmware) + 12;
    // The badge is right-aligned to the span's end; its width includes 6 px of padding on each
    // side, matching x = r.x + 6 below.
    b.rect = {static_cast<int>(right) - w, 2, w, MB_H - 4};
    return b;
}

std::optional<Rect> _draw_device_info_badge(SDL_Surface* tgt, TTF_Font* font, const DeviceFacts& f,
                                            const std::vector<Rect>& tab_rects, int gui_w, bool panel_open,
                                            Point mouse) {
    const auto b = badge_layout(f, tab_rects, gui_w, measure_with(font), font_height(font));
    if (!b) return std::nullopt;
    const Rect& r = b->rect;
    const bool hovered = r.contains(mouse.x, mouse.y);
    Rgb fill{32, 40, 54}, line{58, 74, 98};
    // The open-panel colours take precedence over hover.
    if (panel_open) {
        fill = {24, 31, 42};
        line = {74, 96, 122};
    } else if (hovered) {
        fill = {42, 52, 70};
        line = {86, 112, 146};
    }
    const SDL_Rect sr{r.x, r.y, r.w, r.h};
    fill_rounded_rect(tgt, sr, 4, opaque(fill), Blend::blend);
    draw_rounded_rect(tgt, sr, 4, 1, opaque(line), Blend::blend);
    int x = r.x + 6;
    for (const auto& [text, color] : {std::pair{&b->name, Rgb{232, 241, 255}}, std::pair{&b->separator, Rgb{130, 145, 165}},
                                      std::pair{&b->firmware, Rgb{165, 185, 205}}}) {
        const Surface t = render_text(font, *text, color);
        // The leading 2 equals r.y, so each part is centred vertically within the badge.
        blit_text(tgt, t, x, 2 + util::floor_div(r.h - surface_h(t), 2));
        x += surface_w(t);
    }
    return r;
}

Rect device_panel_rect(const Rect& badge, int gui_w) {
    const int w = std::min(620, gui_w - 18);
    // For example, with gui_w 800 and a badge ending at 780, w is 620 and x is min(max(9, 160),
    // 171) = 160.
    const int x = std::min(std::max(9, badge.x + badge.w - w), gui_w - w - 9);
    return {x, MB_H + 6, w, PANEL_H};
}

PanelStrips panel_strips(const DeviceFacts& f, std::int64_t now_ns) {
    PanelStrips s;
    // An unknown ctrl_type maps to the empty key, so no tile is marked live.
    if (f.last_stream_pkt_ns > 0 && now_ns - f.last_stream_pkt_ns < LIVE_NS) s.live_tag = _ctrl_type_to_key(f.ctrl_type);

    for (const auto& [tag, count] : _parse_type_counts(f.input_types)) {
        const auto pic = _ctrl_icon_path(tag);
        // Tags without a picture are skipped, and every shown count is at least 1.
        if (!pic) continue;
        const bool live = !s.live_tag.empty() && tag == s.live_tag;
        s.controllers.push_back({*pic, std::max<std::int64_t>(1, count), live});
        // Tips are keyed by picture path, which is how _draw_icon_strip looks them up.
        if (const char* tip = controller_tip(tag)) s.controller_tips[*pic] = std::string(tip) + (live ? " (Connected)" : "");
    }

    std::map<std::string, std::int64_t> out;
    for (const auto& [tag, count] : _parse_type_counts(f.output_types)) out[tag] = count;
    auto present = [&out](const char* tag) {
        auto it = out.find(tag);
        return it != out.end() && it->second > 0;
    };
    const bool n64 = present("N64"), gc = present("GC"), wcc = present("WCC");
    std::vector<std::string> pics;
    // The order is N64, GC, then Wii. GC output adds both the GC and Wii pictures, and WCC adds
    // Wii only when it is not already there, so Wii appears at most once.
    if (n64) pics.push_back("images/consoles/N64.png");
    if (gc) {
        pics.push_back("images/consoles/GC.png");
        pics.push_back("images/consoles/Wii.png");
    }
    if (wcc && std::find(pics.begin(), pics.end(), "images/consoles/Wii.png") == pics.end())
        pics.push_back("images/consoles/Wii.png");
    for (const std::string& p : pics) s.consoles.push_back({p, 1, false});
    if (n64) s.console_tips["images/consoles/N64.png"] = "Nintendo 64";
    if (gc) s.console_tips["images/consoles/GC.png"] = "Nintendo GameCube";
    // The Wii tip names whichever plugs the outputs show.
    if (gc && wcc)
        s.console_tips["images/consoles/Wii.png"] = "Nintendo Wii (via GC plug / WCC plug)";
    else if (gc)
        s.console_tips["images/consoles/Wii.png"] = "Nintendo Wii (via GC plug)";
    else if (wcc)
        s.console_tips["images/consoles/Wii.png"] = "Nintendo Wii (via WCC plug)";
    return s;
}

Rect _draw_device_info_panel(SDL_Surface* tgt, TTF_Font* font, TTF_Font* title_font, DevIcons& icons,
                             const DeviceFacts& f, const Rect& badge, int gui_w, Point mouse, std::int64_t now_ns) {
    const Rect pr = device_panel_rect(badge, gui_w);
    const SurfacePtr surf = make_argb_surface(pr.w, pr.h);
    // Without a surface, the rectangle is still returned but nothing is drawn.
    if (!surf) return pr;
    SDL_Surface* p = surf.get();
    const int pw = pr.w, ph = pr.h;
    // Replace writes the background with alpha 238 directly, so the layer stays translucent when
    // it is finally blitted.
    fill_rect(p, {0, 0, pw, ph}, {22, 28, 38, 238}, Blend::replace);
    draw_rounded_rect(p, {0, 0, pw, ph}, 8, 1, {72, 92, 122, 255}, Blend::blend);
    blit_text(p, render_text(title_font, "Connected Device Details", {255, 215, 80}), 12, 8);
    {
        const Surface hint = render_text(font, "click outside this panel to close", {140, 156, 178});
        blit_text(p, hint, pw - 12 - surface_w(hint), 12);
    }
    draw_line(p, {10, 34}, {pw - 10, 34}, {68, 84, 108, 255}, Blend::blend);

    const Surface label = render_text(font, "Device:", {188, 204, 224});
    blit_text(p, label, 14, 40);
    blit_text(p, render_text(font, f.device_name.empty() ? "Unknown Adapter" : f.device_name, {232, 241, 255}),
              14 + surface_w(label) + 8, 40);
    {
        const Surface fw = render_text(font, f.device_version.empty() ? "FW ?" : "FW " + f.device_version,
                                       {165, 185, 205});
        blit_text(p, fw, pw - 14 - surface_w(fw), 40);
    }
    blit_text(p, render_text(font, "Supported Controllers", {188, 204, 224}), 14, 64);
    blit_text(p, render_text(font, "Supported Consoles", {188, 204, 224}), pw / 2 + 6, 64);

    // The pointer is converted to panel-local coordinates because tiles and tooltips are laid out
    // on the layer.
    const Point hover{mouse.x - pr.x, mouse.y - pr.y};
    const PanelStrips strips = panel_strips(f, now_ns);

    // Tile size comes from the largest scaled side across both full groups, not just the present
    // ones, so tiles keep the same size whatever is connected.
    int largest = 1;
    for (const std::string& path : controller_group()) {
        const Size s = icons._scaled_size_for_group(path, "controllers", controller_group(), ICON_H);
        largest = std::max({largest, s.w, s.h});
    }
    for (const std::string& path : console_group()) {
        const Size s = icons._scaled_size_for_group(path, "consoles", console_group(), ICON_H);
        largest = std::max({largest, s.w, s.h});
    }
    const int tile = largest + 8;
    const StripResult c = _draw_icon_strip(p, icons, font, 14, 80, strips.controllers, "controllers",
                                           controller_group(), ICON_H, tile, pw / 2 - 24, hover, &strips.controller_tips);
    const StripResult k = _draw_icon_strip(p, icons, font, pw / 2 + 6, 80, strips.consoles, "consoles",
                                           console_group(), ICON_H, tile, pw / 2 - 24, hover, &strips.console_tips);
    // The text rows start 2 px below the taller of the two strips.
    int row = std::max(c.end_y, k.end_y) + 2;
    // A controller tip takes precedence; the tip is drawn after both strips so it lies on top of
    // them.
    const std::optional<std::string>& tip = c.hover_tip ? c.hover_tip : k.hover_tip;
    if (tip) _draw_panel_tooltip(p, font, *tip, hover, pw, ph);

    blit_text(p, render_text(font, "Current Input: " + (strips.live_tag.empty() ? std::string("---") : strips.live_tag),
                             {210, 224, 240}),
              14, row);
    if (ENABLE_BAUD_NEGOTIATION) {
        blit_text(p, render_text(font, "Baud: " + std::to_string(f.baud_rate), {218, 228, 240}), pw / 2 + 4, row);
        row += 22;
    }
    // A zero start time counts as 0 s, and a start later than now_ns is clamped to 0.
    const std::int64_t elapsed =
        f.connected_since_ns != 0 ? std::max<std::int64_t>(0, now_ns - f.connected_since_ns) : 0;
    blit_text(p, render_text(font, "Connected For: " + _format_duration(elapsed), {210, 224, 240}), pw / 2 + 4, row);

    // The finished layer is blitted onto the target in one step at the panel's position.
    blit_at(p, tgt, pr.x, pr.y);
    return pr;
}

}  // namespace korvi::ui
