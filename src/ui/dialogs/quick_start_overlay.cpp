/*
 * Draws one page of the startup help tour over the GUI. The help menu bar is drawn with the page's
 * tab held open, a pulsing glow surrounds the page's focus, and a bubble with a tail points at it.
 * The bubble holds the step count, title, wrapped body, page dots and Prev, Next and Skip-or-Done.
 * When the GUI layer is smaller than the minimum size or the bubble needs, everything is drawn on
 * a larger scene surface that LayerGuard installs as the GUI layer, and the scene is then shrunk
 * onto the real layer; the mouse is mapped the other way. The function clamps idx in place and
 * returns the bubble's and buttons' rects in GUI space.
 */
#include "ui/dialogs/quick_start_overlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/constants.h"
#include "render/draw.h"
#include "render/text.h"
#include "render/surface.h"
#include "skins/image.h"
#include "ui/kit/draw_units.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/menubar/help_menu_bar.h"
#include "ui/kit/text.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

using render::Blend;

// WRAP_W is the body's wrap width inside the padding. TAIL_SZ is the tail's length and TAIL_W half
// its base. NAV_H is the strip at the bubble's bottom holding the buttons. MARGIN is the closest
// the bubble gets to a scene edge.
constexpr int BUBBLE_W = HELP_BUBBLE_W;
constexpr int PAD = 14;
constexpr int TAIL_SZ = 13;
constexpr int TAIL_W = 9;
constexpr int BTN_H = 26;
constexpr int NAV_H = 36;
constexpr int WRAP_W = BUBBLE_W - 2 * PAD;
constexpr int DOT_SPACING = 12;
constexpr int MARGIN = 8;

constexpr Rgb ACCENT{245, 205, 90};
constexpr Rgb BG_COL{22, 24, 36};
constexpr Rgb BORDER_COL{88, 92, 128};
constexpr Rgb TITLE_COL{255, 215, 80};
constexpr Rgb BODY_COL{190, 195, 215};
constexpr Rgb STEP_COL{90, 95, 120};
constexpr Rgb SEP_COL{68, 72, 100};
constexpr Rgb BTN_NORM{55, 85, 155};
constexpr Rgb BTN_HOV{80, 115, 195};
constexpr Rgb BTN_DIS{38, 40, 54};
constexpr Rgb BTN_TEXT{200, 210, 235};
constexpr Rgb BTN_DIS_T{65, 70, 90};
constexpr Rgb SKIP_COL{44, 46, 62};
constexpr Rgb SKIP_HOV{58, 62, 80};
constexpr Rgb SKIP_TEXT{130, 135, 160};
constexpr Rgb DONE_COL{38, 100, 50};
constexpr Rgb DONE_HOV{50, 130, 65};
constexpr Rgb DONE_TEXT{170, 230, 170};

Rgba with_alpha(Rgb c, int a) { return {c.r, c.g, c.b, a}; }
// Floors rather than truncates, so fdiv(-5, 2) is -3, not -2. Text wider than its box then still
// centres consistently. nearest rounds half to even, so 2.5 gives 2.
int fdiv(long long a, long long b) { return static_cast<int>(util::floor_div(a, b)); }
int nearest(double v) { return static_cast<int>(util::round_half_even(v)); }

// Grows on both sides. For example, grow({10, 10, 20, 20}, 4, 3) gives {6, 7, 28, 26}.
Rect grow(const Rect& r, int dx, int dy) { return {r.x - dx, r.y - dy, r.w + 2 * dx, r.h + 2 * dy}; }
bool non_empty(const std::optional<Rect>& r) { return r && r->w > 0 && r->h > 0; }

// Puts the real GUI layer back when the scene was installed, however the frame ends.
class LayerGuard {
public:
    // Disarmed until install, so an early return before any scene exists leaves the layer
    // untouched. restore disarms, so the destructor does not set the layer a second time.
    LayerGuard(GuiContext& gui, const GuiLayer& real) : gui_(gui), real_(real) {}
    ~LayerGuard() {
        if (armed_) gui_.set_gui_layer(real_);
    }
    LayerGuard(const LayerGuard&) = delete;
    LayerGuard& operator=(const LayerGuard&) = delete;
    void install(const GuiLayer& scene) {
        armed_ = true;
        gui_.set_gui_layer(scene);
    }
    void restore() {
        if (armed_) gui_.set_gui_layer(real_);
        armed_ = false;
    }

private:
    GuiContext& gui_;
    GuiLayer real_;
    bool armed_ = false;
};

// The focus area depends on page.focus. port gives the port drop-down grown by 4, 3. menu gives a
// strip from x 0 to 8 past the last tab, bar height plus 2. For menu_items and menu_items_overall,
// the result is the union of the open menu's items named by the page, grown by 3, 2, and those
// items are also added to matched. The result is nullopt when nothing applies.
std::optional<Rect> focus_rect(HelpMenuBar& bar, const HelpPage& page, const std::vector<HelpMenuTab>& structure,
                               std::vector<Rect>& matched) {
    const HelpFocus focus = page.focus;
    if (focus == HelpFocus::port) {
        const auto r = bar.port_dd_rect();
        if (non_empty(r)) return grow(*r, 4, 3);
    } else if (focus == HelpFocus::menu) {
        const std::vector<Rect> tabs = bar.tab_rects(structure);
        if (!tabs.empty()) return Rect{0, 0, tabs.back().x + tabs.back().w + 8, render::MB_H + 2};
    } else if (focus == HelpFocus::menu_items || focus == HelpFocus::menu_items_overall) {
        const auto open = bar.open_idx();
        // No open menu, or an index outside the structure, gives no focus.
        if (!open || *open < 0 || *open >= static_cast<int>(structure.size())) return std::nullopt;
        const auto& items = structure[static_cast<std::size_t>(*open)].items;
        const std::vector<Rect> rects = bar.item_rects(structure, *open);
        // Items and rects are paired up to the shorter list, and empty item slots are skipped.
        for (std::size_t i = 0; i < std::min(items.size(), rects.size()); ++i) {
            if (!items[i]) continue;
            if (std::find(page.menu_items.begin(), page.menu_items.end(), *items[i]) != page.menu_items.end())
                matched.push_back(rects[i]);
        }
        if (matched.empty()) return std::nullopt;
        // Starts from the first match and widens to the bounding box of all of them.
        int x0 = matched[0].x, y0 = matched[0].y, x1 = x0 + matched[0].w, y1 = y0 + matched[0].h;
        for (const Rect& r : matched) {
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
        }
        return grow(Rect{x0, y0, x1 - x0, y1 - y0}, 3, 2);
    }
    return std::nullopt;
}

// The glow: three nested rounded rectangles, each replacing the middle of the
// one before, and the border, on a layer only as large as the outer ring.
void draw_glow(SDL_Surface* target, const Rect& f, const HelpPulse& p) {
    // The layer spans the focus plus 10 on each side. Ring alphas are max(4, glow_a × (10 − exp) /
    // 10). With glow_a 64, that gives 4, 25 and 44 from the outside in. Replace mode makes each
    // inner ring overwrite the one beneath it rather than add to it, and the layer is blended onto
    // the target once.
    const Rect outer = grow(f, 10, 10);
    const render::SurfacePtr layer = render::make_argb_surface(outer.w, outer.h);
    if (!layer) return;
    const auto local = [&](const Rect& r) { return SDL_Rect{r.x - outer.x, r.y - outer.y, r.w, r.h}; };
    for (int exp : {10, 6, 3}) {
        const int a = std::max(4, p.glow_a * (10 - exp) / 10);
        render::fill_rounded_rect(layer.get(), local(grow(f, exp, exp)), 10, with_alpha(ACCENT, a), Blend::replace);
    }
    render::draw_rounded_rect(layer.get(), local(f), 8, 2, with_alpha(ACCENT, p.border_a), Blend::replace);
    render::blit_at(layer.get(), target, outer.x, outer.y);
}

// Vertical centring uses BTN_H, not r.h, which matches because every button here is BTN_H high.
void centred_label(SDL_Surface* dst, TTF_Font* font, const std::string& text, Rgb color, const Rect& r) {
    const render::TextSize s = render::text_size(font, text);
    render::draw_text(dst, font, text, color, r.x + fdiv(r.w - s.w, 2), r.y + fdiv(BTN_H - s.h, 2));
}

// The page's texts, wrapped, and the bubble's height for them.
struct BubbleText {
    TTF_Font* title_font = nullptr;
    TTF_Font* body_font = nullptr;
    int title_lh = 0, lh = 0;  // line skips
    std::vector<std::string> lines;
    int bubble_h = 0;
};

BubbleText measure_bubble(const GuiContext& gui, const HelpPage& page) {
    BubbleText t;
    t.title_font = gui.fonts()._prog_font;
    t.body_font = gui.fonts()._mb_font;
    t.title_lh = font_line_skip(t.title_font);
    t.lh = font_line_skip(t.body_font);
    t.lines = _wrap_update_text(measure_with(t.body_font), page.body, WRAP_W);
    // An empty body wraps to one empty line. Clearing it avoids a blank line, and the height below
    // still reserves one line.
    if (t.lines.size() == 1 && t.lines[0].empty()) t.lines.clear();
    // For example, title skip 20, line skip 16 and 3 lines give 20 + 3 × 18 + 100 = 174. The fixed
    // part covers everything under the text, including the dots 45 above the bottom and the button
    // row.
    t.bubble_h = t.title_lh + std::max<int>(1, static_cast<int>(t.lines.size())) * (t.lh + 2) + 100;
    return t;
}

// Holds the page's menu tab open (a tab the bar lacks leaves it as it is) and draws the bar.
void draw_bar_with_page_tab(HelpMenuBar& bar, const std::vector<HelpMenuTab>& structure, const HelpPage& page) {
    // The lambda dereferences menu_tab, so it is only used in the branch where menu_tab is set. No
    // tab closes the bar's menu.
    const auto named = [&](const HelpMenuTab& tab) { return tab.label == *page.menu_tab; };
    if (!page.menu_tab)
        bar.set_open_idx(std::nullopt);
    else if (const auto it = std::find_if(structure.begin(), structure.end(), named); it != structure.end())
        bar.set_open_idx(static_cast<int>(it - structure.begin()));
    bar.draw_menubar();
}

// The glow around what the page talks about, and an outline on each named item; gives the focus.
std::optional<Rect> draw_focus(const GuiContext& gui, SDL_Surface* target, HelpMenuBar& bar, const HelpPage& page,
                               const std::vector<HelpMenuTab>& structure, Blend shape_mode) {
    // matched is filled only for the two menu-item focuses. Only menu_items also outlines each
    // item; menu_items_overall gets just the glow.
    std::vector<Rect> matched;
    const std::optional<Rect> focus = focus_rect(bar, page, structure, matched);
    if (focus) {
        // help_pulse takes milliseconds, hence the division of the clock's nanoseconds.
        draw_glow(target, *focus, help_pulse(gui.clock().now_ns() / 1'000'000));
        if (page.focus == HelpFocus::menu_items)
            for (const Rect& r : matched)
                render::draw_rounded_rect(target, sdl(grow(r, 2, 1)), 4, 1, with_alpha(ACCENT, 200), shape_mode);
    }
    return focus;
}

enum class Tail { none, up, down, right };

// Where the bubble goes on the scene, and the side its tail points from.
struct BubblePlace {
    int bx = 0, by = 0;
    Tail tail = Tail::none;
    int fcx = 0, fcy = 0;  // the focus's centre
};

// Below a focus in the upper part, above one in the lower part, left of one
// on the right; centred without a focus.
BubblePlace place_bubble(int gw, int gh, int bubble_h, const std::optional<Rect>& focus) {
    // In a 600-high scene, a focus centre above y 252 (0.42) puts the bubble below it with the
    // tail up. A centre below y 390 (0.65) puts the bubble above with the tail down. In between, a
    // centre beyond 0.62 of the width puts the bubble to the left with the tail right; otherwise
    // it goes below. The final clamps keep it MARGIN inside the scene, which help_scene makes at
    // least BUBBLE_W + 16 wide and bubble_h + 16 high.
    const auto clamp_x = [&](int x) { return std::max(MARGIN, std::min(gw - BUBBLE_W - MARGIN, x)); };
    const auto clamp_y = [&](int y) { return std::max(MARGIN, std::min(gh - bubble_h - MARGIN, y)); };
    BubblePlace p;
    p.bx = fdiv(gw - BUBBLE_W, 2);
    p.by = fdiv(gh - bubble_h, 2);
    if (!focus) return p;
    const Rect& f = *focus;
    p.fcx = f.x + fdiv(f.w, 2);
    p.fcy = f.y + fdiv(f.h, 2);
    if (p.fcy < 0.42 * gh) {
        p.bx = clamp_x(p.fcx - BUBBLE_W / 2), p.by = f.y + f.h + TAIL_SZ + 6, p.tail = Tail::up;
    } else if (p.fcy > 0.65 * gh) {
        p.bx = clamp_x(p.fcx - BUBBLE_W / 2), p.by = f.y - bubble_h - TAIL_SZ - 6, p.tail = Tail::down;
    } else if (p.fcx > 0.62 * gw) {
        p.bx = std::max(MARGIN, f.x - BUBBLE_W - TAIL_SZ - 8);
        p.by = clamp_y(p.fcy - bubble_h / 2);
        p.tail = Tail::right;
    } else {
        p.bx = clamp_x(p.fcx - BUBBLE_W / 2), p.by = f.y + f.h + TAIL_SZ + 6, p.tail = Tail::up;
    }
    p.bx = clamp_x(p.bx);
    p.by = clamp_y(p.by);
    return p;
}

// The tail, drawn before the bubble so that the bubble covers its base.
void draw_tail(SDL_Surface* target, const BubblePlace& p, int bubble_h) {
    if (p.tail == Tail::none) return;
    render::Point tip, b1, b2;
    if (p.tail == Tail::right) {
        // The tip follows the focus centre, but stays at least 22 px from either end of the
        // bubble's side.
        const int ty = std::max(p.by + 22, std::min(p.by + bubble_h - 22, p.fcy));
        tip = {p.bx + BUBBLE_W + TAIL_SZ, ty};
        b1 = {p.bx + BUBBLE_W - 3, ty - TAIL_W};
        b2 = {p.bx + BUBBLE_W - 3, ty + TAIL_W};
    } else {
        const int tx = std::max(p.bx + 22, std::min(p.bx + BUBBLE_W - 22, p.fcx));
        // The base sits 3 px inside the bubble, so the bubble drawn later hides the base edge.
        const int base_y = p.tail == Tail::up ? p.by + 3 : p.by + bubble_h - 3;
        tip = {tx, p.tail == Tail::up ? p.by - TAIL_SZ : p.by + bubble_h + TAIL_SZ};
        b1 = {tx - TAIL_W, base_y};
        b2 = {tx + TAIL_W, base_y};
    }
    const render::Point tri[] = {tip, b1, b2};
    render::fill_polygon(target, tri, opaque(BG_COL), Blend::replace);
    render::draw_line(target, tip, b1, opaque(BORDER_COL), Blend::replace);
    render::draw_line(target, tip, b2, opaque(BORDER_COL), Blend::replace);
}

// The navigation buttons, in the bubble's own coordinates.
struct NavButtons {
    Rect prev;
    std::optional<Rect> next;  // none on the last page
    Rect finish;
    std::string finish_label;
};

// All three buttons share one row, NAV_H − 5 above the bottom. Prev is at the left and the finish
// button at the right, with Next 6 px to its left. Widths are label + 22, with a minimum of 72 for
// Prev and Next and 62 for the finish button.
NavButtons nav_buttons(TTF_Font* body_font, int bubble_h, bool last_page) {
    NavButtons b;
    b.prev = {PAD, bubble_h - NAV_H + 5, std::max(72, text_width(body_font, "\u25C4  Prev") + 22), BTN_H};
    b.finish_label = last_page ? "Done" : "Skip";
    const int finish_w = std::max(62, text_width(body_font, b.finish_label) + 22);
    b.finish = {BUBBLE_W - finish_w - PAD, b.prev.y, finish_w, BTN_H};
    const int next_w = std::max(72, text_width(body_font, "Next  \u25BA") + 22);
    if (!last_page) b.next = Rect{b.finish.x - next_w - 6, b.prev.y, next_w, BTN_H};
    return b;
}

// Back, border, step count, title, separator and body.
void draw_bubble_text(SDL_Surface* b, const BubbleText& t, const HelpPage& page, std::int64_t idx, std::size_t count) {
    // Replace mode writes alpha 245 straight into the bubble's pixels, and the blit later blends
    // them.
    render::fill_rect(b, {0, 0, BUBBLE_W, t.bubble_h}, with_alpha(BG_COL, 245), Blend::replace);
    render::draw_rounded_rect(b, {0, 0, BUBBLE_W, t.bubble_h}, 10, 1, opaque(BORDER_COL), Blend::replace);
    const std::string step = std::to_string(idx + 1) + " / " + std::to_string(count);
    const render::TextSize ss = render::text_size(t.body_font, step);
    // The step count is right-aligned and centred on the title's line.
    render::draw_text(b, t.body_font, step, STEP_COL, BUBBLE_W - ss.w - PAD, PAD + fdiv(t.title_lh - ss.h, 2));
    render::draw_text(b, t.title_font, page.title, TITLE_COL, PAD, PAD);
    const int y1 = PAD + t.title_lh + 5;
    render::draw_line(b, {PAD, y1}, {BUBBLE_W - PAD, y1}, opaque(SEP_COL), Blend::replace);
    // Body lines start 7 below the separator, each lh + 2 apart.
    for (std::size_t i = 0; i < t.lines.size(); ++i)
        render::draw_text(b, t.body_font, t.lines[i], BODY_COL, PAD, y1 + 7 + static_cast<int>(i) * (t.lh + 2));
}

// One dot a page, the current one larger and in the accent colour.
void draw_page_dots(SDL_Surface* b, int bubble_h, std::int64_t idx, std::size_t count) {
    const int n = static_cast<int>(count);
    for (int i = 0; i < n; ++i) {
        // The row is centred. With 5 pages, the first dot is at BUBBLE_W/2 − 24, and the rest
        // follow every 12 px.
        const render::Point c{BUBBLE_W / 2 - fdiv(static_cast<long long>(n - 1) * DOT_SPACING, 2) + i * DOT_SPACING,
                              bubble_h - 45};
        const bool current = i == idx;
        render::fill_circle(b, c, current ? 4 : 3, opaque(current ? ACCENT : SEP_COL), Blend::replace);
    }
}

// Prev (dimmed on the first page), Next, and Skip or, on the last page, Done
// with a tick; the mouse is in the bubble's coordinates.
void draw_nav_buttons(SDL_Surface* b, TTF_Font* body_font, const NavButtons& nav, bool prev_on, bool last_page,
                      const Point& mouse) {
    // The mouse is already in bubble coordinates, so it is compared with the bubble-local rects
    // directly.
    const auto hovered = [&](const Rect& r) { return r.contains(mouse.x, mouse.y); };
    const Rgb prev_fill = prev_on ? (hovered(nav.prev) ? BTN_HOV : BTN_NORM) : BTN_DIS;
    render::fill_rounded_rect(b, sdl(nav.prev), 5, opaque(prev_fill), Blend::replace);
    centred_label(b, body_font, "\u25C4  Prev", prev_on ? BTN_TEXT : BTN_DIS_T, nav.prev);
    if (nav.next) {
        render::fill_rounded_rect(b, sdl(*nav.next), 5, opaque(hovered(*nav.next) ? BTN_HOV : BTN_NORM),
                                  Blend::replace);
        centred_label(b, body_font, "Next  \u25BA", BTN_TEXT, *nav.next);
    }
    const Rect& finish_r = nav.finish;
    const bool fin_hover = hovered(finish_r);
    if (last_page) {
        render::fill_rounded_rect(b, sdl(finish_r), 5, opaque(fin_hover ? DONE_HOV : DONE_COL), Blend::replace);
        // The tick is two 2-px lines starting 7 px in, and the label starts at x + 21, after it.
        const int x = finish_r.x, cy = finish_r.y + 13;
        render::draw_line(b, {x + 7, cy}, {x + 11, cy + 4}, opaque(DONE_TEXT), Blend::replace, 2);
        render::draw_line(b, {x + 11, cy + 4}, {x + 18, cy - 4}, opaque(DONE_TEXT), Blend::replace, 2);
        const render::TextSize ls = render::text_size(body_font, nav.finish_label);
        render::draw_text(b, body_font, nav.finish_label, DONE_TEXT, x + 21, finish_r.y + fdiv(BTN_H - ls.h, 2));
    } else {
        render::fill_rounded_rect(b, sdl(finish_r), 5, opaque(fin_hover ? SKIP_HOV : SKIP_COL), Blend::replace);
        centred_label(b, body_font, nav.finish_label, SKIP_TEXT, finish_r);
    }
}

// Shrinks the scene onto the real layer as one picture.
void composite_scene(SDL_Surface* scene_surf, const HelpScene& scene, SDL_Surface* real_target) {
    // Each side is at least 1 px. The small picture is blitted only when smooth_scale returns 0;
    // otherwise nothing reaches the real layer.
    const render::SurfacePtr small = render::make_argb_surface(std::max(1, nearest(scene.w * scene.scale)),
                                                               std::max(1, nearest(scene.h * scene.scale)));
    if (small && skins::smooth_scale(scene_surf, small.get()) == 0) render::blit_at(small.get(), real_target, 0, 0);
}

}  // namespace

HelpPulse help_pulse(std::int64_t ticks_ms) {
    // The phase t lies in [0, 1) over HELP_PULSE_MS; floor_mod keeps it in range for negative
    // ticks as well. glow_a swings between 28 and 64 and border_a between 170 and 240. A quarter
    // period in gives sin 1, so (64, 240).
    const double t = static_cast<double>(util::floor_mod(ticks_ms, HELP_PULSE_MS)) / static_cast<double>(HELP_PULSE_MS);
    const double pulse = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * t);
    return {static_cast<int>(28 + 36 * pulse), static_cast<int>(170 + 70 * pulse)};
}

// The scene is never smaller than the real layer, the GUI minimum, or the bubble plus 16. scale
// shrinks it back to fit: an 800×600 scene over a 400×450 layer gives min(1, 0.5, 0.75) = 0.5.
HelpScene help_scene(int real_w, int real_h, int bubble_h) {
    HelpScene s;
    s.w = std::max({real_w, render::GUI_MIN_W, BUBBLE_W + 16});
    s.h = std::max({real_h, render::GUI_MIN_H, bubble_h + 16});
    s.scale = std::min({1.0, static_cast<double>(real_w) / s.w, static_cast<double>(real_h) / s.h});
    return s;
}

// A scale within 0.0001 of 1 returns the rect unchanged, avoiding rounding drift. Otherwise each
// side is rounded and kept at least 1: {100, 50, 30, 10} at 0.5 gives {50, 25, 15, 5}.
std::optional<Rect> map_scene_rect(const std::optional<Rect>& r, double s) {
    if (!r) return std::nullopt;
    if (s >= 0.9999) return r;
    return Rect{nearest(r->x * s), nearest(r->y * s), std::max(1, nearest(r->w * s)), std::max(1, nearest(r->h * s))};
}

std::optional<HelpOverlayRects> _draw_startup_help_overlay(GuiContext& gui, HelpHost& help,
                                                           std::span<const HelpPage> pages, std::int64_t& idx) {
    if (pages.empty()) return std::nullopt;
    const std::int64_t last = static_cast<std::int64_t>(pages.size()) - 1;
    // The clamped index is written back to the caller.
    idx = std::clamp<std::int64_t>(idx, 0, last);
    const HelpPage& page = pages[static_cast<std::size_t>(idx)];
    const bool last_page = idx == last;
    const BubbleText text = measure_bubble(gui, page);
    const int bubble_h = text.bubble_h;

    // The scene: the real layer itself when it is large enough.
    const GuiLayer real = gui.gui_layer();
    // No target or an empty layer means nothing is drawn and no rects are returned.
    if (!real.target || real.gui_w < 1 || real.gui_h < 1) return std::nullopt;
    const HelpScene scene = help_scene(real.gui_w, real.gui_h, bubble_h);
    const bool scaled = scene.w != real.gui_w || scene.h != real.gui_h;
    const Point real_mouse = gui.mouse_gui();
    // The mouse is mapped into the scene by dividing by the scale and truncating, the inverse of
    // composite_scene's shrink.
    const Point mouse = scaled ? Point{static_cast<int>(real_mouse.x / scene.scale),
                                       static_cast<int>(real_mouse.y / scene.scale)}
                               : real_mouse;
    // The guard exists before install, so every return after it puts the real layer back.
    LayerGuard guard(gui, real);
    render::SurfacePtr scene_surf;
    SDL_Surface* target = real.target;
    if (scaled) {
        scene_surf = render::make_argb_surface(scene.w, scene.h);
        if (!scene_surf) return std::nullopt;
        target = scene_surf.get();
        guard.install({target, scene.w, scene.h, scene.scale, real.win_w, real.win_h});
    }
    // Shapes that are not opaque replace the scene's pixels, but blend over the real layer.
    const Blend shape_mode = scaled ? Blend::replace : Blend::blend;

    HelpMenuBar& bar = help.help_menu_bar();
    const std::vector<HelpMenuTab> structure = bar.menu_structure();
    // Drawing order matters: the bar first, then the glow over it, the tail, and finally the
    // bubble covering the tail's base.
    draw_bar_with_page_tab(bar, structure, page);
    const std::optional<Rect> focus = draw_focus(gui, target, bar, page, structure, shape_mode);
    const BubblePlace place = place_bubble(scene.w, scene.h, bubble_h, focus);
    draw_tail(target, place, bubble_h);

    const NavButtons nav = nav_buttons(text.body_font, bubble_h, last_page);
    const auto moved = [&](const Rect& r) { return Rect{r.x + place.bx, r.y + place.by, r.w, r.h}; };
    // If the bubble surface cannot be made, only the bubble is missing; the hit rects are still
    // returned.
    if (const render::SurfacePtr bubble = render::make_argb_surface(BUBBLE_W, bubble_h)) {
        draw_bubble_text(bubble.get(), text, page, idx, pages.size());
        draw_page_dots(bubble.get(), bubble_h, idx, pages.size());
        draw_nav_buttons(bubble.get(), text.body_font, nav, idx > 0, last_page,
                         Point{mouse.x - place.bx, mouse.y - place.by});
        render::blit_at(bubble.get(), target, place.bx, place.by);
    }

    if (scaled) {
        // The real layer is put back before the shrunk scene is blitted onto its target.
        guard.restore();
        composite_scene(scene_surf.get(), scene, real.target);
    }

    // Hit areas in GUI space.
    HelpOverlayRects out;
    // map_scene_rect always returns a rect for a rect it is given, so these dereferences have a
    // value. Next stays unset on the last page.
    out.rect = *map_scene_rect(Rect{place.bx, place.by, BUBBLE_W, bubble_h}, scene.scale);
    out.prev = *map_scene_rect(moved(nav.prev), scene.scale);
    out.finish = *map_scene_rect(moved(nav.finish), scene.scale);
    if (nav.next) out.next = map_scene_rect(moved(*nav.next), scene.scale);
    return out;
}

}  // namespace korvi::ui
