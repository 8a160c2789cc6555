/*
 * Draws one frame of the menu bar and keeps MenuBarState in step with it. _draw_menubar paints in
 * layers: the cached background, the tabs, the device badge and panel, the port widget with its
 * list, and the open tab's drop-down last so that it lies on top. Each widget's rectangle is
 * stored in state for hit-testing. Tab and item rectangles come from mb_tab_rects and
 * mb_item_rects. The port list is enumerated again when the dropdown opens, and after that at most
 * once a second while it stays open.
 */
#include "ui/menubar/menubar.h"

#include "render/constants.h"
#include "render/draw.h"
#include "ui/kit/draw_units.h"
#include "util/numeric.h"

namespace korvi::ui {

using render::Blend;
using render::MB_COL_BAR_BG;
using render::MB_COL_DROP_BG;
using render::MB_COL_ITEM_HOV;
using render::MB_COL_SEP;
using render::MB_COL_TAB_HOVER;
using render::MB_COL_TAB_OPEN;
using render::MB_COL_TEXT;
using render::MB_COL_TEXT_DIS;
using render::MB_DROP_PAD_Y;
using render::MB_DROP_W;
using render::MB_H;
using render::MB_TAB_PAD_X;
using render::SurfacePtr;
using render::blit_at;
using render::draw_line;
using render::fill_rect;
using render::make_argb_surface;

namespace {

// rects come from mb_item_rects for this tab, so the first gives the drop-down's x and the last
// gives its bottom.
void draw_drop_down(const MenuBarFrame& f, const MenuTab& tab, const std::vector<Rect>& rects) {
    if (rects.empty()) return;
    const int drop_x = rects.front().x;
    // Entries start at MB_H + MB_DROP_PAD_Y, so this height is the sum of entry heights plus
    // padding above and below.
    const int drop_h = rects.back().y + rects.back().h - MB_H + MB_DROP_PAD_Y;
    // If the background surface cannot be made, the entries are still drawn without it.
    if (const SurfacePtr bg = make_argb_surface(MB_DROP_W, drop_h)) {
        fill_rect(bg.get(), {0, 0, MB_DROP_W, drop_h}, MB_COL_DROP_BG, Blend::replace);
        blit_at(bg.get(), f.target, drop_x, MB_H);
    }
    // Bounding by both sizes keeps a length mismatch from indexing past either vector.
    for (std::size_t k = 0; k < rects.size() && k < tab.entries.size(); ++k) {
        const Rect& r = rects[k];
        const MenuEntry& e = tab.entries[k];
        // A separator is a line across the middle of its slot, inset 6 px at each end.
        if (!e) {
            const int sy = r.y + r.h / 2;
            draw_line(f.target, {r.x + 6, sy}, {r.x + r.w - 6, sy}, opaque(MB_COL_SEP), Blend::replace);
            continue;
        }
        // An item with no enabled rule counts as disabled; disabled items get no hover fill and
        // use the dimmed text colour.
        const bool enabled = e->enabled && e->enabled();
        if (enabled && r.contains(f.mouse.x, f.mouse.y)) fill_rect(f.target, sdl(r), opaque(MB_COL_ITEM_HOV), Blend::replace);
        const Surface t = render_text(f.font, e->label, enabled ? MB_COL_TEXT : MB_COL_TEXT_DIS);
        blit_text(f.target, t, r.x + 8, r.y + util::floor_div(r.h - surface_h(t), 2));
        // The check mark is two 2 px strokes near the right edge, drawn for any label that checked
        // approves, whether enabled or not.
        if (f.checked && f.checked(e->label)) {
            const int tx = r.x + r.w - 14;
            const int ty = r.y + r.h / 2;
            draw_line(f.target, {tx - 4, ty}, {tx - 1, ty + 3}, opaque(MB_COL_TEXT), Blend::replace, 2);
            draw_line(f.target, {tx - 1, ty + 3}, {tx + 5, ty - 3}, opaque(MB_COL_TEXT), Blend::replace, 2);
        }
    }
}

}  // namespace

void _draw_menubar(MenuBarState& state, const MenuBarFrame& f, render::SurfacePtr& bar_surf, int& bar_surf_w) {
    // Without a target or a structure nothing is drawn, and the stored rectangles keep their last
    // values.
    if (!f.target || !f.structure) return;
    const MenuStructure& structure = *f.structure;
    const TextMeasure measure = measure_with(f.font);
    const std::vector<Rect> tab_rects = mb_tab_rects(structure, measure);

    // The background is rebuilt only on a width change or when none exists; a failed allocation
    // leaves bar_surf empty, so it is retried next frame.
    if (!bar_surf || bar_surf_w != f.gui_w) {
        bar_surf = make_argb_surface(f.gui_w, MB_H);
        if (bar_surf) fill_rect(bar_surf.get(), {0, 0, f.gui_w, MB_H}, MB_COL_BAR_BG, Blend::replace);
        bar_surf_w = f.gui_w;
    }
    if (bar_surf) blit_at(bar_surf.get(), f.target, 0, 0);

    for (std::size_t i = 0; i < tab_rects.size(); ++i) {
        const Rect& r = tab_rects[i];
        // The open tab's fill takes precedence over the hover fill.
        if (f.open_idx && *f.open_idx == static_cast<int>(i))
            fill_rect(f.target, sdl(r), opaque(MB_COL_TAB_OPEN), Blend::replace);
        else if (r.contains(f.mouse.x, f.mouse.y))
            fill_rect(f.target, sdl(r), opaque(MB_COL_TAB_HOVER), Blend::replace);
        const Surface t = render_text(f.font, structure[i].label, MB_COL_TEXT);
        blit_text(f.target, t, r.x + MB_TAB_PAD_X, r.y + util::floor_div(MB_H - surface_h(t), 2));
    }

    // Badge, then the panel placed by the badge of this same frame.
    state._dev_badge_rect =
        _draw_device_info_badge(f.target, f.font, f.device, tab_rects, f.gui_w, state._dev_info_open, f.mouse);
    // The panel closes when the device leaves normal mode or the badge is not shown, so no stale
    // panel rectangle remains for hit-testing.
    if (!f.device.normal_mode || !state._dev_badge_rect) {
        state._dev_info_rect.reset();
        state._dev_info_open = false;
    } else if (!state._dev_info_open) {
        state._dev_info_rect.reset();
    } else {
        state._dev_info_rect = _draw_device_info_panel(f.target, f.font, f.title_font, state.icons, f.device,
                                                       *state._dev_badge_rect, f.gui_w, f.mouse, f.now_ns);
    }

    // Refreshing before drawing lets this frame's dropdown show the new list.
    _refresh_port_list_if_due(state, f.now_ms);
    state._port_dd_rect = _draw_port_widget(f.target, f.font, f.gui_w, f.port, state._port_dd_open, f.mouse);
    if (state._port_dd_open) {
        // The layout clamps the scroll, and writing it back keeps state within the current list
        // size and GUI height.
        const PortDropLayout l =
            port_drop_layout(f.gui_w, f.gui_h, state._port_list.size(), f.port.port_open, state._port_dd_scroll);
        state._port_dd_visible_rows = l.visible_rows;
        state._port_dd_scroll = l.scroll;
        state._port_dd_drop_rect = l.drop;
        _draw_port_dd_panel(f.target, f.font, l, state._port_list, f.port.port_name, f.port.port_open, f.mouse);
    }

    // An open index outside the structure simply ends the frame with no drop-down.
    if (!f.open_idx || *f.open_idx < 0 || *f.open_idx >= static_cast<int>(structure.size())) return;
    draw_drop_down(f, structure[static_cast<std::size_t>(*f.open_idx)],
                   mb_item_rects(structure, *f.open_idx, f.gui_w, measure));
}

void _refresh_port_list_if_due(MenuBarState& state, std::int64_t now_ms) {
    // The test is strictly more than 1000 ms; for example, a listing at 5000 is next refreshed at
    // 6001 or later.
    if (state._port_dd_open && now_ms - state._port_list_ms > 1000) _refresh_port_list(state, state.port_lister, now_ms);
}

void _handle_port_dd_header_click(MenuBarState& state, std::optional<int>& open_idx, std::int64_t now_ms) {
    // Opening resets the scroll, lists ports at once and closes any open menu tab; closing changes
    // only the flag.
    if (!state._port_dd_open) {
        state._port_dd_scroll = 0;
        _refresh_port_list(state, state.port_lister, now_ms);
        open_idx.reset();
    }
    state._port_dd_open = !state._port_dd_open;
}

}  // namespace korvi::ui
