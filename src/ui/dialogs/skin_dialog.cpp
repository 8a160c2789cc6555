/*
 * Runs the skin picker: a tab for each controller type, a left column of that type's skins and a
 * right column of the selected skin's backgrounds, with colour swatches for those with
 * transparency. _open_skin_modal seeds the record through _set_skin_modal_type and registers draw,
 * click, scroll and press callbacks. Each _draw_skin_modal pass lays out the tabs and columns,
 * clamps the scroll offsets, rebuilds _bg_color_btn_rects from the visible rows, and stores the
 * list geometry on the record after finishing the frame. _modal_scroll_skin reads that stored
 * geometry, with estimates before the first draw, and skin_action reseeds the record on a tab
 * switch.
 */
#include "ui/dialogs/skin_dialog.h"

#include <algorithm>
#include <limits>

#include "app/buttons.h"
#include "app/settings.h"
#include "app/settings_normalize.h"
#include "render/constants.h"
#include "render/draw.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi::ui {
namespace {

using render::Blend;

constexpr ModalBounds BOUNDS{600, 720, 400, 600};
constexpr int TAB_H = 26;
constexpr int TAB_GAP = 6;
// Tabs sit just below the title strip, and the author line shares their row.
constexpr int TAB_Y = _TITLE_H + 6;
constexpr Rgb AUTHOR_COL{140, 152, 172};
constexpr Rgb ROW_HOVER{60, 60, 60};
constexpr Rgba DIVIDER{80, 80, 80, 255};

// A row is drawn only when its whole slot lies in the list box.
bool row_visible(int y, int list_top, int col_h, int item_h) { return list_top <= y && y <= list_top + col_h - item_h; }

// An integer as a settings value may hold it: a whole number, a finite real
// (truncated), a flag, or a decimal integer text with white space around.
std::optional<std::int64_t> json_int(const Json& v) {
    // Flags count as 1 and 0.
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) {
        // An unsigned value above INT64_MAX is refused rather than wrapped to a negative.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) return util::trunc_to_int(v.get<double>());
    if (v.is_string()) {
        // Text whose parse saturated is refused, so an out-of-range digit string yields none
        // instead of a pinned value.
        const auto n = parse_decimal_int(v.get_ref<const std::string&>());
        if (!n || n->saturated) return std::nullopt;
        return n->value;
    }
    return std::nullopt;
}

// The colour swatch and reset button of one background row.
void draw_color_buttons(SDL_Surface* panel, const Rect& swatch, Rgb colour, const std::optional<Rect>& reset) {
    // Blend::replace writes the colours straight into the panel's pixels.
    render::fill_rounded_rect(panel, sdl(swatch), 2, opaque(colour), Blend::replace);
    render::draw_rounded_rect(panel, sdl(swatch), 2, 1, {145, 145, 145, 255}, Blend::replace);
    if (!reset) return;
    const Rect& r = *reset;
    render::fill_rounded_rect(panel, sdl(r), 2, {132, 56, 56, 255}, Blend::replace);
    render::draw_rounded_rect(panel, sdl(r), 2, 1, {214, 120, 120, 255}, Blend::replace);
    // The cross is inset 3 units from the top-left and 4 from the bottom-right, and drawn 2 wide.
    const int left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    const Rgba cross{245, 220, 220, 255};
    render::draw_line(panel, {left + 3, top + 3}, {right - 4, bottom - 4}, cross, Blend::replace, 2);
    render::draw_line(panel, {left + 3, bottom - 4}, {right - 4, top + 3}, cross, Blend::replace, 2);
}

// The two list columns share one geometry, in design space.
struct SkinListLayout {
    // col_w is half the panel width: it is both the divider x and the left edge of the right
    // column; col_h is the height of the list box.
    int col_w;
    int list_top;
    int item_h;
    int col_h;
};

// One tab per controller type; gives the x just past the last tab.
int add_type_tabs(ModalFrame& f, const SkinRecord& m, TTF_Font* font) {
    // Each tab is at least 68 wide, or its label width + 20: a 40-wide label gives 68, a 60-wide
    // one 80, with 6 between tabs.
    int tab_x = 8;
    for (const std::string& t : m.tab_types) {
        const auto it = m.tab_labels.find(t);
        // Types without an entry in tab_labels show their name in upper case.
        const std::string label = it != m.tab_labels.end() ? it->second : util::ascii_upper(t);
        const int tab_w = std::max(68, text_width(font, label) + 20);
        f.ui->emplace<TabWidget>(Rect{tab_x, TAB_Y, tab_w, TAB_H}, label, t == m.ctrl_type,
                                 WidgetAction(SkinAction::tab_switch, t));
        tab_x += tab_w + TAB_GAP;
    }
    return tab_x;
}

// The selected skin's author, right-aligned in the room the tabs leave.
void draw_author(SDL_Surface* panel, TTF_Font* font, const SkinPtr& sel_sk, int panel_w, int tab_x) {
    if (!sel_sk || sel_sk->author.empty()) return;
    // The room runs from the end of the tabs to 16 short of the right edge; when the tabs fill the
    // row, no author is drawn.
    const int available_w = panel_w - tab_x - 16;
    if (available_w <= 0) return;
    if (const auto line = render::_ellipsize_after(font, "By: ", sel_sk->author, available_w)) {
        const Surface s = render_text(font, *line, AUTHOR_COL);
        // The rendered width is checked again and the text is right-aligned 10 in from the edge.
        if (s && s->w <= available_w) blit_text(panel, s, panel_w - s->w - 10, TAB_Y + half(TAB_H - s->h));
    }
}

// Example: 30 rows of 20 in a 400-high box give 200; 10 rows give 0. The product is taken in long
// long so a huge count cannot overflow.
int column_max_scroll(std::size_t rows, const SkinListLayout& l) {
    const long long span = static_cast<long long>(rows) * l.item_h - l.col_h;
    return static_cast<int>(std::clamp<long long>(span, 0, std::numeric_limits<int>::max()));
}

// A type switch or a smaller panel can leave offsets past the end; without a selected skin the
// background offset is pinned to 0.
void clamp_list_scrolls(SkinRecord& m, const SkinListLayout& l) {
    const int max_scroll_s = column_max_scroll(m.skins.size(), l);
    const int max_scroll_b = m.sel_skin ? column_max_scroll(m.sel_skin->backgrounds.size(), l) : 0;
    m.scroll_s = std::max(0, std::min(m.scroll_s, max_scroll_s));
    m.scroll_b = std::max(0, std::min(m.scroll_b, max_scroll_b));
}

// Calls draw(i, y) for each row of a column whose whole slot lies in the list
// box, from the scroll position on. Only rows inside the box are looked at, so
// a long list costs nothing extra.
template <class DrawRow>
void for_each_visible_row(std::size_t rows, int scroll, const SkinListLayout& l, DrawRow&& draw) {
    // Rows wholly above the offset are skipped. Example: scroll 45 with item_h 20 starts at row 2,
    // at list_top - 5, which the visibility test then skips.
    const std::size_t first = static_cast<std::size_t>(scroll / l.item_h);
    for (std::size_t i = first; i < rows; ++i) {
        const long long y_ll = l.list_top + static_cast<long long>(i) * l.item_h - scroll;
        // Later rows only lie lower, so the first one that overruns the bottom of the box ends the
        // loop.
        if (y_ll > l.list_top + l.col_h - l.item_h) break;
        const int y = static_cast<int>(y_ll);
        if (!row_visible(y, l.list_top, l.col_h, l.item_h)) continue;
        draw(i, y);
    }
}

// Selected rows take the menu highlight, the hovered one a plain grey.
void fill_row_back(SDL_Surface* panel, const Rect& item_r, bool selected, const Point& hover) {
    // Selection wins over hover.
    if (selected)
        render::fill_rect(panel, sdl(item_r), opaque(render::MB_COL_ITEM_HOV), Blend::replace);
    else if (item_r.contains(hover.x, hover.y))
        render::fill_rect(panel, sdl(item_r), opaque(ROW_HOVER), Blend::replace);
}

// The left column: the skins of the current type.
void draw_skin_column(SDL_Surface* panel, TTF_Font* font, const SkinRecord& m, const SkinListLayout& l,
                      const Point& hover) {
    const SkinCatalog& skins = m.skins;
    // An empty catalog shows a placeholder and nothing else.
    if (skins.empty()) {
        blit_text(panel, render_text(font, "No skins found", render::MB_COL_TEXT_DIS), 8, l.list_top + 4);
        return;
    }
    for_each_visible_row(skins.size(), m.scroll_s, l, [&](std::size_t i, int y) {
        const Rect item_r{5, y - 1, l.col_w - 10, l.item_h - 2};
        // The selection is matched by pointer, so it must be the same catalog entry, not an equal
        // skin.
        fill_row_back(panel, item_r, skins[i] == m.sel_skin, hover);
        blit_text(panel, render_text(font, skins[i]->name, render::MB_COL_TEXT), 8, y);
    });
}

// The colour swatch (and reset, once changed) of a background with
// transparency; records the buttons for the click handler.
void add_background_colour(SDL_Surface* panel, SkinRecord& m, const Json& bg_col_map, const Skin& skin,
                           const Background& bg, std::size_t i, const Rect& item_r) {
    // The swatch is at least 10 high and sits 35 in from the row's right edge, with the reset 4
    // past it.
    const int swatch_h = std::max(10, item_r.h - 4);
    const Rect swatch{item_r.x + item_r.w - 35, item_r.y + 2, 18, swatch_h};
    BgColorButton entry;
    entry.idx = static_cast<std::int64_t>(i);
    entry.combo_key = background_setting_key(skin, bg);
    entry.default_rgb = {bg.color.r, bg.color.g, bg.color.b};
    // Only the current key form: an older key shows the default here.
    const auto stored = bg_col_map.find(entry.combo_key);
    const Rgb shown =
        stored != bg_col_map.end() ? stored_rgb(*stored, true).value_or(entry.default_rgb) : entry.default_rgb;
    entry.swatch_rect = swatch;
    // The entry is recorded even without a reset, so the swatch stays clickable; the reset appears
    // only once the colour differs.
    if (shown != entry.default_rgb) entry.reset_rect = Rect{swatch.x + swatch.w + 4, item_r.y + 2, 14, swatch_h};
    draw_color_buttons(panel, swatch, shown, entry.reset_rect);
    // Only drawn rows are recorded, and idx is the background index, not the visible row number.
    m._bg_color_btn_rects.push_back(std::move(entry));
}

// The right column: the selected skin's backgrounds.
void draw_background_column(SDL_Surface* panel, TTF_Font* font, Services& services, SkinRecord& m,
                            const SkinListLayout& l, const Point& hover) {
    const int col_w = l.col_w;
    // Cleared on each pass so rects from an earlier scroll or skin cannot be hit.
    m._bg_color_btn_rects.clear();
    const SkinPtr sel_sk = m.sel_skin;
    if (!sel_sk) {
        blit_text(panel, render_text(font, "No backgrounds", render::MB_COL_TEXT_DIS), col_w + 8, l.list_top + 4);
        return;
    }
    Settings& settings = services.settings();
    // The background that preferred_background picks for the stored choices is highlighted,
    // matched by address.
    const Background* cur_bg = preferred_background(*sel_sk, background_map(settings["skin_backgrounds"]));
    Json bg_col_map = settings.get("skin_bg_colors", Json::object());
    // A stored value that is not an object is treated as an empty map.
    if (!bg_col_map.is_object()) bg_col_map = Json::object();
    const std::vector<Background>& bgs = sel_sk->backgrounds;
    for_each_visible_row(bgs.size(), m.scroll_b, l, [&](std::size_t i, int y) {
        const Background& bg = bgs[i];
        const Rect item_r{col_w + 5, y - 1, col_w - 10, l.item_h - 2};
        fill_row_back(panel, item_r, &bg == cur_bg, hover);

        int max_lbl_w = item_r.w - 6;
        if (bg.has_transparency) {
            add_background_colour(panel, m, bg_col_map, *sel_sk, bg, i, item_r);
            // The label loses the 35 units the swatch takes.
            max_lbl_w -= 35;
        }
        blit_text(panel, render_text(font, _ellipsize(font, bg.name, max_lbl_w), render::MB_COL_TEXT), col_w + 8, y);
    });
}

void add_ok_button(ModalFrame& f, TTF_Font* font, int panel_w, int panel_h) {
    // The button is the label width + 32 wide and 26 high, and sits 8 from the bottom-right
    // corner.
    const int ok_w = text_width(font, "OK") + 32;
    f.ui->emplace<ButtonWidget>(Rect{panel_w - ok_w - 8, panel_h - 26 - 8, ok_w, 26}, "OK", ButtonStyle::neutral, true,
                                WidgetAction(CommonAction::close_modal));
}

}  // namespace

// Needs a three-element array. With clamp each channel is pinned to 0..255: [300, -5, "12"] gives
// (255, 0, 12); without it, values are kept but anything outside int is refused.
std::optional<Rgb> stored_rgb(const Json& value, bool clamp) {
    if (!value.is_array() || value.size() != 3) return std::nullopt;
    int c[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<std::int64_t> v = json_int(value[i]);
        if (!v) return std::nullopt;
        if (clamp)
            c[i] = static_cast<int>(std::clamp<std::int64_t>(*v, 0, 255));
        else if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
            return std::nullopt;
        else
            c[i] = static_cast<int>(*v);
    }
    return Rgb{c[0], c[1], c[2]};
}


const std::vector<std::string>& skin_tab_types() {
    // Built once, in CTRL_TYPES order, which is the tab order.
    static const std::vector<std::string> types(CTRL_TYPES.begin(), CTRL_TYPES.end());
    return types;
}

const std::map<std::string, std::string>& skin_tab_labels() {
    static const std::map<std::string, std::string> labels = [] {
        std::map<std::string, std::string> out;
        // emplace keeps the first label when a type repeats in the table.
        for (const CtrlTypeRow& row : CTRL_TYPE_TABLE) out.emplace(row.type, row.skin_tab_label);
        return out;
    }();
    return labels;
}

// The selection is the stored skin_<type> directory if found, then the shown skin when it is of
// this type, then the first of the list; a type without skins selects none. Scroll and
// double-click tracking are reset so a click in the new list is not paired with one from the old.
void _set_skin_modal_type(SkinHost& skins, Services& services, SkinRecord& m, const std::string& ctrl_type) {
    m.ctrl_type = ctrl_type;
    m.skins = skins_for_type(skins.catalog(), ctrl_type);
    const Json pref = services.settings().get("skin_" + ctrl_type, "");
    // A stored value that is not text counts as no preference.
    const std::string rel_dir = pref.is_string() ? pref.get<std::string>() : std::string();
    SkinPtr sel = rel_dir.empty() ? nullptr : find_skin(m.skins, rel_dir);
    if (!sel) {
        const SkinPtr shown = skins.shown_skin();
        if (shown && shown->type == ctrl_type && !m.skins.empty())
            sel = shown;
        else if (!m.skins.empty())
            sel = m.skins.front();
    }
    m.sel_skin = std::move(sel);
    m.scroll_s = 0;
    m.scroll_b = 0;
    m._dbl_last_ms = 0;
    m._dbl_last_col = -1;
    m._dbl_last_idx = -1;
    m._dbl_last_at.reset();
}

std::shared_ptr<SkinRecord> _open_skin_modal(Dialogs& dialogs, const std::string& ctrl_type) {
    SkinHost& skins = dialogs.skins();
    auto m = std::make_shared<SkinRecord>();
    m->tab_types = skin_tab_types();
    m->tab_labels = skin_tab_labels();
    std::string active = ctrl_type;
    // An empty type means the shown skin's type, or the first tab when nothing is shown; an
    // unknown type also falls back to the first tab.
    if (active.empty()) {
        const SkinPtr shown = skins.shown_skin();
        active = shown ? shown->type : m->tab_types.front();
    }
    if (std::find(m->tab_types.begin(), m->tab_types.end(), active) == m->tab_types.end())
        active = m->tab_types.front();
    _set_skin_modal_type(skins, dialogs.services(), *m, active);
    ModalCallbacks<SkinRecord> cb;
    cb.draw = _draw_skin_modal;
    cb.click = _modal_click_skin;
    cb.scroll = _modal_scroll_skin;
    cb.press = _modal_press_skin;
    dialogs.open(make_typed_modal(m, std::move(cb), modal_kind_info(ModalKind::skin).outside_dismiss));
    return m;
}

void _draw_skin_modal(Dialogs& dialogs, SkinRecord& m) {
    GuiContext& gui = dialogs.gui();
    TTF_Font* font = gui.fonts()._mb_font;
    ModalFrame f = begin_modal_frame(dialogs, m, ModalLook::second, BOUNDS, "Select Skin");
    if (!f.panel) return;
    SDL_Surface* panel = f.panel.get();
    const int panel_w = f.design.w, panel_h = f.design.h;

    const Point hover = frame_hover_point(gui, f);
    const int tab_x = add_type_tabs(f, m, font);
    draw_author(panel, font, m.sel_skin, panel_w, tab_x);

    // The list starts 8 below the tabs, and col_h leaves 34 at the bottom for the 26-high OK
    // button and its margin.
    const int list_top = TAB_Y + TAB_H + 8;
    const SkinListLayout l{half(panel_w), list_top, 20, std::max(0, panel_h - list_top - 34)};
    clamp_list_scrolls(m, l);
    draw_skin_column(panel, font, m, l, hover);
    render::draw_line(panel, {l.col_w, l.list_top}, {l.col_w, l.list_top + l.col_h}, DIVIDER, Blend::replace);
    draw_background_column(panel, font, dialogs.services(), m, l, hover);
    add_ok_button(f, font, panel_w, panel_h);

    // The geometry is stored after finishing the frame, so the scroll handler between frames uses
    // what was drawn last.
    finish_modal_frame(dialogs, m, f);
    m.col_w = l.col_w;
    m.item_h = l.item_h;
    m.list_top = l.list_top;
    m.col_h = l.col_h;
}

bool _modal_scroll_skin(Dialogs&, SkinRecord& m, const SDL_MouseWheelEvent& event, int mx_g, int my_g) {
    // False when the modal has no rect yet or the pointer maps to no point inside it.
    if (!m.rect) return false;
    const std::optional<Point> local = _modal_local_from_gui(m, mx_g, my_g);
    if (!local) return false;
    // Before the first draw, row height 20, a box 60 under the design height and half the rect
    // width stand in for the stored geometry.
    const int item_h = m.item_h.value_or(20);
    const int design_h = m._design_size ? m._design_size->h : m.rect->h;
    const int col_h = m.col_h.value_or(design_h - 60);
    const auto column_max = [&](std::size_t rows) {
        const long long span = static_cast<long long>(rows) * item_h - col_h;
        return static_cast<int>(std::clamp<long long>(span, 0, std::numeric_limits<int>::max()));
    };
    const int col_w = m.col_w.value_or(half(m.rect->w));
    // Each wheel notch moves 20 units, one row; a positive y lowers the offset. Example: scroll_s
    // 30 with y 1 gives 10.
    const long long step = static_cast<long long>(event.y) * 20;
    // The column is picked by the pointer's local x against the column width.
    if (local->x < col_w) {
        const int max_s = column_max(m.skins.size());
        m.scroll_s = static_cast<int>(std::clamp<long long>(m.scroll_s - step, 0, max_s));
    } else {
        const int max_b = m.sel_skin ? column_max(m.sel_skin->backgrounds.size()) : 0;
        m.scroll_b = static_cast<int>(std::clamp<long long>(m.scroll_b - step, 0, max_b));
    }
    return true;
}

bool skin_action(Dialogs& dialogs, const std::shared_ptr<SkinRecord>& m, const WidgetAction& action) {
    if (action.id != SkinAction::tab_switch) return false;
    const auto* t = std::get_if<std::string>(&action.payload);
    if (!t) return false;
    // Reselecting the current tab returns true without reseeding, so scroll and selection stay.
    if (*t != m->ctrl_type) _set_skin_modal_type(dialogs.skins(), dialogs.services(), *m, *t);
    return true;
}

}  // namespace korvi::ui
