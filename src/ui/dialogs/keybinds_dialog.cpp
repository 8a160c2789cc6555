/*
 * The list dialog of key bindings, one tab per controller type. Each draw reads the settings,
 * repairs the shown type and the selection, and clamps the scroll. It then builds the tabs, the
 * rows, the side buttons and the master checkbox, and stores the list rectangle, the row and tick
 * hit boxes and the switch state in the record. The click and scroll handlers work from those
 * stored values from the last draw. Selection and hit boxes use a binding's position in the whole
 * `keybindings` list, not its place within the tab. Add and Edit hand over to the edit dialog,
 * with open_keybinds as the way back.
 */
#include "ui/dialogs/keybinds_dialog.h"

#include <algorithm>

#include "app/settings.h"
#include "keys/buttons.h"
#include "keys/text_form.h"
#include "render/draw.h"
#include "ui/kit/draw_units.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybind_store.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

using render::Blend;

constexpr int MARGIN = 12;
constexpr int BTN_W = 104;
constexpr int BTN_H = 26;
constexpr int ROW_H = 24;
constexpr int TAB_Y = _TITLE_H + 8;
constexpr int TAB_H = 24;
// LIST_Y works out to _TITLE_H + 8 + 24 + 12, which is 44 px below the title.
constexpr int LIST_Y = TAB_Y + TAB_H + 12;
constexpr Rgb TEXT_DIS{100, 100, 100};

// The row colours: bright while the master switch is on, dim while it is off.
struct RowColors {
    Rgb sel_fill, name, desc, disabled, box_fill, box_outline, tick;
};
constexpr RowColors COLORS_ON{{70, 110, 180}, {255, 226, 150}, {220, 220, 220}, {120, 120, 130},
                              {60, 65, 80},   {95, 100, 120},  {80, 200, 120}};
constexpr RowColors COLORS_OFF{{58, 62, 72}, {140, 128, 100}, {124, 124, 134}, {92, 92, 100},
                               {48, 50, 58}, {72, 76, 90},    {86, 118, 95}};

// Draws text with its left edge at x, centred vertically in the row.
void draw_in_row(SDL_Surface* panel, TTF_Font* font, const std::string& text, Rgb color, int x, const Rect& row) {
    const Surface s = render_text(font, text, color);
    if (s) blit_text(panel, s, x, row.y + half(static_cast<long long>(row.h) - s->h));
}

// The index an Edit or Remove action names: its payload, else the selection.
std::optional<std::int64_t> action_index(const KeybindsRecord& m, const WidgetAction& action) {
    // Edit and Remove carry the selection that was current at draw time. An empty payload falls
    // back to the current selection, and any other payload gives nullopt, which the action treats
    // as nothing to do.
    if (const auto* i = std::get_if<std::int64_t>(&action.payload)) return *i;
    if (std::holds_alternative<std::monostate>(action.payload)) return m.sel_idx;
    return std::nullopt;
}

bool in_range(std::int64_t idx, const BindingJson& binds) {
    return idx >= 0 && idx < static_cast<std::int64_t>(binds.size());
}

using BindingRows = std::vector<std::pair<std::int64_t, BindingJson>>;
using HitBoxes = std::vector<std::pair<std::int64_t, Rect>>;

// One tab per controller type, each with its count of bindings.
void add_type_tabs(ModalFrame& f, const Settings& settings, TTF_Font* font, const std::string& shown) {
    // Tabs run left to right with 5 px gaps and are at least 46 px wide. Each tab's count reads
    // the store again for its own type.
    int x = MARGIN;
    for (std::string_view type : CTRL_TYPES) {
        std::string label = ctrl_label(type);
        const std::size_t n = _keybinds_for_type(settings, type).size();
        if (n > 0) label += " (" + std::to_string(n) + ")";
        const int w = std::max(46, text_width(font, label) + 14);
        f.ui->emplace<TabWidget>(Rect{x, TAB_Y, w, TAB_H}, label, type == shown,
                                 WidgetAction(KeybindsAction::tab, std::string(type)));
        x += w + 5;
    }
}

// The list box on the left, the button column at its right.
struct ListLayout {
    int btn_x;
    int list_w;
    int list_h;
    int visible_rows;
};

// The button column is pinned to the right edge. For example, panel_w 460 gives btn_x = 460-12-104
// = 344 and list_w = 320. The list fills down to the footer (the master switch plus the summary
// line) and is never shorter than one row.
ListLayout lay_out_list(TTF_Font* font, int panel_w, int panel_h) {
    const int btn_x = panel_w - MARGIN - BTN_W;
    const int list_w = std::max(120, btn_x - 24);
    const int hint_h = font_line_skip(font);
    const int foot_h = 22 + hint_h;
    const int list_h = std::max(ROW_H, panel_h - MARGIN - foot_h - 6 - LIST_Y);
    // Only whole rows count as visible. For example, list_h 250 gives 10 rows, and never fewer
    // than 1.
    const int visible_rows = std::max(1, list_h / ROW_H);
    return {btn_x, list_w, list_h, visible_rows};
}

// The name column fits the widest name up to a third of the list; none when
// no binding has a name.
int name_column_width(TTF_Font* font, const BindingRows& rows, int list_w) {
    int name_w = 0;
    for (const auto& [pos, b] : rows) {
        const std::string name = json_member_text(b, "name");
        if (!name.empty()) name_w = std::max(name_w, text_width(font, name));
    }
    // The name column is capped at 34% of the list. For example, list_w 320 caps it at 108, and
    // the 20 px gap makes 128. The gap is added only when some binding has a name.
    name_w = std::min(name_w, static_cast<int>(list_w * 0.34));
    if (name_w > 0) name_w += 20;
    return name_w;
}

// What every row is drawn against.
struct RowView {
    const RowColors& col;
    bool enabled_now;
    std::int64_t sel;
    int name_w;
};

void draw_tick_box(SDL_Surface* panel, const Rect& box, bool on, const RowColors& col) {
    render::fill_rounded_rect(panel, sdl(box), 2, opaque(col.box_fill), Blend::replace);
    render::draw_rounded_rect(panel, sdl(box), 2, 1, opaque(col.box_outline), Blend::replace);
    if (!on) return;
    render::draw_line(panel, {box.x + 2, box.y + 6}, {box.x + 5, box.y + 10}, opaque(col.tick), Blend::replace, 2);
    render::draw_line(panel, {box.x + 5, box.y + 10}, {box.x + 11, box.y + 2}, opaque(col.tick), Blend::replace, 2);
}

// The tick box of a row.
Rect tick_box_of(const Rect& rr) { return {rr.x + 5, rr.y + half(rr.h - 13), 13, 13}; }

// One binding: its highlight, tick box, name and description, clipped to the
// list box. A widget so that a hover moving over the list draws only the rows
// it left and entered; it has no action, so a press falls to the list's own
// click handling.
class BindingRowWidget final : public ModalWidget {
public:
    // The hoverable flag comes from the master switch, so rows show no hover highlight while it is
    // off.
    BindingRowWidget(const Rect& rr, const SDL_Rect& clip, TTF_Font* font, const RowColors& col, bool hoverable,
                     bool selected, bool on, std::string name, int name_w, std::string desc)
        : ModalWidget(rr, hoverable), clip(clip), font(font), col(&col), selected(selected), on(on),
          name(std::move(name)), name_w(name_w), desc(std::move(desc)) {}

    void draw(SDL_Surface* panel, GuiContext&, bool hovered) const override {
        SDL_Rect old_clip;
        SDL_GetClipRect(panel, &old_clip);
        SDL_Rect inside{};
        // The row draws inside the intersection of the panel's current clip and the list box. When
        // they do not overlap, it draws nothing and leaves the clip alone. The old clip is
        // restored at the end.
        if (!SDL_IntersectRect(&old_clip, &clip, &inside)) return;
        SDL_SetClipRect(panel, &inside);
        const Rect& rr = rect;
        // The selection fill takes precedence over the hover fill.
        if (selected)
            render::fill_rounded_rect(panel, sdl(rr), 3, opaque(col->sel_fill), Blend::replace);
        else if (hovered)
            render::fill_rounded_rect(panel, sdl(rr), 3, {60, 60, 60, 255}, Blend::replace);
        draw_tick_box(panel, tick_box_of(rr), on, *col);
        const Rgb name_col = on ? col->name : col->disabled;
        const Rgb desc_col = on ? col->desc : col->disabled;
        int tx = rr.x + 30;
        // The name column is reserved even on rows without a name, so every description starts at
        // the same x.
        if (name_w > 0) {
            if (!name.empty()) draw_in_row(panel, font, name, name_col, tx, rr);
            tx += name_w;
        }
        draw_in_row(panel, font, desc, desc_col, tx, rr);
        SDL_SetClipRect(panel, &old_clip);
    }
    bool draws_like(const ModalWidget& other) const override {
        // Compares every field that affects the drawing. The colour set is compared by address, so
        // switching between COLORS_ON and COLORS_OFF counts as a change.
        const auto* o = dynamic_cast<const BindingRowWidget*>(&other);
        return o && o->rect == rect && o->enabled == enabled && SDL_RectEquals(&o->clip, &clip) && o->font == font &&
               o->col == col && o->selected == selected && o->on == on && o->name == name && o->name_w == name_w &&
               o->desc == desc;
    }
    std::optional<Rect> drawn_area(GuiContext&) const override {
        const SDL_Rect r = sdl(rect);
        SDL_Rect inside{};
        // A row entirely outside the list box reports an empty area rather than none.
        if (!SDL_IntersectRect(&r, &clip, &inside)) return Rect{};
        return Rect{inside.x, inside.y, inside.w, inside.h};
    }

private:
    SDL_Rect clip;
    TTF_Font* font;
    const RowColors* col;
    bool selected, on;
    std::string name;
    int name_w;
    std::string desc;
};

// The rows in view, clipped to the list box, with their hit boxes.
void add_binding_rows(ModalPanel& ui, TTF_Font* font, const KeybindsRecord& m, const BindingRows& rows,
                      const ListLayout& l, const RowView& v, HitBoxes& row_hits, HitBoxes& chk_hits) {
    // The clip sits 1 px inside the list box's border, which starts at x 12.
    const SDL_Rect clip{13, LIST_Y + 1, std::max(1, l.list_w - 2), std::max(1, l.list_h - 2)};
    for (int vr = 0; vr < l.visible_rows; ++vr) {
        // di indexes this tab's rows, starting from the scroll offset. The loop stops early when
        // the tab has fewer rows than fit.
        const std::int64_t di = m.scroll + vr;
        if (di >= static_cast<std::int64_t>(rows.size())) break;
        const auto& [pos, b] = rows[static_cast<std::size_t>(di)];
        // Each 22 px row sits 1 px into its 24 px slot, so neighbouring highlights do not touch.
        const Rect rr{16, LIST_Y + vr * ROW_H + 1, l.list_w - 8, 22};
        std::string name;
        int tx = rr.x + 30;
        if (v.name_w > 0) {
            const std::string full = json_member_text(b, "name");
            if (!full.empty()) name = _ellipsize(font, full, v.name_w - 8);
            tx += v.name_w;
        }
        // The description gets what is left of the row after the name column, but never less than
        // 8 px.
        const int desc_w = std::max(8, rr.x + rr.w - 8 - tx);
        ui.emplace<BindingRowWidget>(rr, clip, font, v.col, v.enabled_now, pos == v.sel, binding_enabled(b),
                                     std::move(name), v.name_w, _ellipsize(font, describe(b), desc_w));
        // Hit boxes are keyed by whole-list position, so a click maps straight to the stored
        // record.
        chk_hits.emplace_back(pos, tick_box_of(rr));
        row_hits.emplace_back(pos, rr);
    }
}

// Add, Edit, Remove and OK down the right, the master switch under the list;
// gives the master switch's rect.
Rect add_side_widgets(ModalFrame& f, const ListLayout& l, bool enabled_now, std::int64_t sel, int panel_w) {
    const int btn_x = l.btn_x;
    // Edit and Remove need the switch on and a selection. Add needs only the switch. OK is always
    // enabled and is aligned with the bottom of the list.
    const bool has_sel = enabled_now && sel >= 0;
    f.ui->emplace<ButtonWidget>(Rect{btn_x, LIST_Y, BTN_W, BTN_H}, "Add", ButtonStyle::primary, enabled_now,
                                WidgetAction(KeybindsAction::add));
    f.ui->emplace<ButtonWidget>(Rect{btn_x, LIST_Y + 34, BTN_W, BTN_H}, "Edit", ButtonStyle::primary, has_sel,
                                WidgetAction(KeybindsAction::edit, sel));
    f.ui->emplace<ButtonWidget>(Rect{btn_x, LIST_Y + 68, BTN_W, BTN_H}, "Remove", ButtonStyle::primary, has_sel,
                                WidgetAction(KeybindsAction::remove, sel));
    f.ui->emplace<ButtonWidget>(Rect{btn_x, LIST_Y + l.list_h - BTN_H, BTN_W, BTN_H}, "OK", ButtonStyle::primary, true,
                                WidgetAction(CommonAction::close_modal));
    const Rect master{MARGIN, LIST_Y + l.list_h + 6, panel_w - 24, 20};
    f.ui->emplace<CheckBoxWidget>(master, "Enable all keybindings", enabled_now,
                                  WidgetAction(KeybindsAction::enable_toggle));
    return master;
}

}  // namespace

std::string _keybinds_summary(bool enabled_now, std::int64_t n_on, const std::string& ctrl_type) {
    if (!enabled_now) return "All keybindings are disabled";
    // Counts only enabled bindings of the shown type, with a singular form when the count is 1.
    return std::to_string(n_on) + " keybinding" + (n_on == 1 ? "" : "s") + " enabled for " + ctrl_label(ctrl_type);
}

// The type falls back from the one passed in, to the active controller, to "n64". This function is
// also the editor's way back, so the selection it receives is a whole-list position.
void open_keybinds(Dialogs& dialogs, const std::string& ctrl_type, std::int64_t sel_idx) {
    auto m = std::make_shared<KeybindsRecord>();
    m->ctrl_type = ctrl_type;
    if (!is_ctrl_type(m->ctrl_type)) m->ctrl_type = _active_ctrl_type(dialogs.skins());
    if (!is_ctrl_type(m->ctrl_type)) m->ctrl_type = "n64";
    m->sel_idx = sel_idx;
    m->scroll = 0;
    ModalCallbacks<KeybindsRecord> cb;
    cb.draw = _draw_keybinds_modal;
    cb.click = _modal_click_keybinds;
    cb.scroll = _modal_scroll_keybinds;
    dialogs.open(make_typed_modal(std::move(m), std::move(cb), modal_kind_info(ModalKind::keybinds).outside_dismiss));
}

void _draw_keybinds_modal(Dialogs& dialogs, KeybindsRecord& m) {
    GuiContext& gui = dialogs.gui();
    Services& services = dialogs.services();
    Settings& settings = services.settings();
    TTF_Font* font = gui.fonts()._mb_font;
    ModalFrame f = begin_modal_frame(dialogs, m, ModalLook::second, {460, 660, 320, 400}, "Controller Keybindings");
    if (!f.panel) return;
    SDL_Surface* panel = f.panel.get();
    const int panel_w = f.design.w, panel_h = f.design.h;

    const bool enabled_now = settings.get_bool("keybinds_enabled", false);
    if (!is_ctrl_type(m.ctrl_type)) m.ctrl_type = "n64";
    const std::string& shown = m.ctrl_type;
    add_type_tabs(f, settings, font, shown);

    const BindingRows rows = _keybinds_for_type(settings, shown);
    // A selection not in this tab (for example -1 after a tab switch or a removal) moves to the
    // tab's first row. For rows at positions 2, 5 and 7 it becomes 2, and it becomes -1 when the
    // tab is empty.
    const bool sel_found = std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == m.sel_idx; });
    if (!sel_found) m.sel_idx = rows.empty() ? -1 : rows.front().first;
    const std::int64_t sel = m.sel_idx;

    const ListLayout l = lay_out_list(font, panel_w, panel_h);
    // For example, 12 rows with 10 visible give max_scroll 2, so a stored scroll of 5 is clamped
    // to 2.
    const std::int64_t max_scroll = std::max<std::int64_t>(0, static_cast<std::int64_t>(rows.size()) - l.visible_rows);
    m.scroll = std::clamp<std::int64_t>(m.scroll, 0, max_scroll);
    // The row count is saved for the wheel handler, which runs between draws.
    m.visible_rows = l.visible_rows;

    const Rect list_box{MARGIN, LIST_Y, l.list_w, l.list_h};
    render::fill_rounded_rect(panel, sdl(list_box), 4, {30, 30, 30, 255}, Blend::replace);
    render::draw_rounded_rect(panel, sdl(list_box), 4, 1, {85, 85, 85, 255}, Blend::replace);

    std::vector<std::pair<std::int64_t, Rect>> row_hits, chk_hits;
    if (rows.empty()) {
        render::draw_text(panel, font, "No " + ctrl_label(shown) + " keybindings configured", TEXT_DIS, 20, LIST_Y + 5);
    } else {
        const RowView view{enabled_now ? COLORS_ON : COLORS_OFF, enabled_now, sel,
                           name_column_width(font, rows, l.list_w)};
        add_binding_rows(*f.ui, font, m, rows, l, view, row_hits, chk_hits);
    }

    const Rect master = add_side_widgets(f, l, enabled_now, sel, panel_w);

    // The summary goes over the widgets, as the list has always drawn it.
    const auto n_on = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return binding_enabled(r.second); });
    const std::string summary = _keybinds_summary(enabled_now, n_on, shown);
    f.ui->emplace<PanelTextWidget>(font, _ellipsize(font, summary, panel_w - 24), TEXT_DIS, MARGIN,
                                   master.y + master.h + 2);

    finish_modal_frame(dialogs, m, f);
    // The list rectangle is stored in window coordinates for the wheel handler. The hit boxes stay
    // panel-local and are compared after _modal_local_from_gui.
    m.list_rect = _modal_abs_rect(m, list_box);
    m.row_hitboxes = std::move(row_hits);
    m.chk_hitboxes = std::move(chk_hits);
    // Clicks follow the switch state that was actually drawn, not the current setting.
    m.list_enabled = enabled_now;
}

bool _modal_click_keybinds(Dialogs& dialogs, KeybindsRecord& m, int mx_g, int my_g) {
    const std::optional<Point> p = _modal_local_from_gui(m, mx_g, my_g);
    // A click outside the panel returns false. A click inside it is always consumed, even while
    // the list is disabled.
    if (!p) return false;
    if (!m.list_enabled) return true;
    Services& services = dialogs.services();
    EditorHost& editors = dialogs.editors();
    // Tick boxes are tested before rows because each tick box lies inside its row. A position
    // outside the current store (the list changed since the draw) is ignored but still consumed.
    for (const auto& [pos, box] : m.chk_hitboxes) {
        if (!box.contains(p->x, p->y)) continue;
        BindingJson binds = stored_keybinds(services.settings());
        if (in_range(pos, binds)) {
            BindingJson& record = binds[static_cast<std::size_t>(pos)];
            const bool was_on = binding_enabled(record);
            // A record that is not an object is replaced by an object holding only `enabled`.
            if (!record.is_object()) record = BindingJson::object();
            record["enabled"] = !was_on;
            m.sel_idx = pos;
            editors.apply_keybinds(binds);
        }
        return true;
    }
    for (const auto& [pos, row] : m.row_hitboxes) {
        if (row.contains(p->x, p->y)) {
            m.sel_idx = pos;
            return true;
        }
    }
    return true;
}

bool _modal_scroll_keybinds(Dialogs& dialogs, KeybindsRecord& m, const SDL_MouseWheelEvent& event, int mx_g,
                            int my_g) {
    // The wheel acts only over the list. The row count is re-read from the store, and visible
    // defaults to 1 before the first draw.
    if (!m.list_rect || !m.list_rect->contains(mx_g, my_g)) return false;
    const auto rows = static_cast<std::int64_t>(_keybinds_for_type(dialogs.services().settings(), m.ctrl_type).size());
    const std::int64_t visible = std::max<std::int64_t>(1, m.visible_rows.value_or(1));
    const std::int64_t max_scroll = std::max<std::int64_t>(0, rows - visible);
    // A positive wheel y scrolls up. For example, scroll 3 with y 1 gives 2, clamped to 0 through
    // max_scroll.
    m.scroll = std::max<std::int64_t>(0, std::min<std::int64_t>(max_scroll, m.scroll - event.y));
    return true;
}

bool keybinds_action(Dialogs& dialogs, const std::shared_ptr<KeybindsRecord>& m, const WidgetAction& action) {
    if (!m) return false;
    Services& services = dialogs.services();
    EditorHost& editors = dialogs.editors();
    if (action.id == KeybindsAction::tab) {
        // Switching to another tab clears the selection and the scroll. Clicking the tab already
        // shown changes nothing.
        if (const auto* type = std::get_if<std::string>(&action.payload); type && *type != m->ctrl_type) {
            m->ctrl_type = *type;
            m->sel_idx = -1;
            m->scroll = 0;
        }
        return true;
    }
    if (action.id == KeybindsAction::add) {
        open_keybind_edit(dialogs, m->ctrl_type, -1, open_keybinds);
        return true;
    }
    if (action.id == KeybindsAction::edit || action.id == KeybindsAction::remove) {
        const std::optional<std::int64_t> idx = action_index(*m, action);
        BindingJson binds = stored_keybinds(services.settings());
        // The index is checked against the list as stored now, not as drawn. An index out of range
        // leaves everything unchanged.
        if (!idx || !in_range(*idx, binds)) return true;
        if (action.id == KeybindsAction::edit) {
            open_keybind_edit(dialogs, m->ctrl_type, *idx, open_keybinds);
        } else {
            // Erasing shifts every later position down by one. The selection is cleared so the
            // next draw picks the tab's first row.
            binds.erase(binds.begin() + static_cast<std::ptrdiff_t>(*idx));
            editors.apply_keybinds(binds);
            m->sel_idx = -1;
        }
        return true;
    }
    if (action.id == KeybindsAction::enable_toggle) {
        // The new state is taken from the stored setting, not from the drawn checkbox.
        editors.set_keybinds_enabled(!services.settings().get_bool("keybinds_enabled", false));
        return true;
    }
    return false;
}

}  // namespace korvi::ui
