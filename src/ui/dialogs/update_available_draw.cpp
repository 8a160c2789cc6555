// The update offer's drawer: header, intro, link row, the changelog box with
// its scroll bar, the check box and the two buttons. Laid out again every
// frame from the record; only the wrapped changelog rows are kept, per
// (wrap width, font height).
#include <algorithm>
#include <utility>

#include "render/draw.h"
#include "ui/dialogs/actions.h"
#include "ui/dialogs/offer_look.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/hint_blocks.h"
#include "ui/kit/modal_draw.h"
#include "ui/dialogs/update_available_dialog.h"
#include "util/numeric.h"
#include "util/utf8.h"

namespace korvi::ui {
namespace {

using render::Blend;

using offer_look::BTN_BOT;
using offer_look::BTN_H;
using offer_look::CB_ROW;
using offer_look::CB_SZ;
using offer_look::CHANGE_ROW;
using offer_look::CL_BOX_BORDER;
using offer_look::CL_BOX_FILL;
using offer_look::CL_THUMB;
using offer_look::CL_TRACK;
using offer_look::HEADER_COL;
using offer_look::PAD;
using offer_look::VERSION_ROW;
using offer_look::WHATS_NEW_COL;

// Rounds half to even, then clamps to 1..2^20. When the rounding gives no value the result is 1,
// so a size derived from it is never zero or negative.
int round_int(double v) {
    const auto r = util::round_half_even_int(v);
    return r ? static_cast<int>(std::clamp<std::int64_t>(*r, 1, 1 << 20)) : 1;
}

// Clamps to plus or minus 2^30 before narrowing, so long long layout sums cannot overflow int.
int clamp_int(long long v) { return static_cast<int>(std::clamp<long long>(v, -(1LL << 30), 1LL << 30)); }

// Rewraps only when the wrap width or font height changes, because the changelog is fixed for the
// record. The returned reference stays valid until the next rebuild replaces the rows.
const std::vector<ChangelogRow>& cached_rows(UpdateAvailableRecord& m, TTF_Font* font, int wrap_w) {
    const std::pair<int, int> key{wrap_w, font_height(font)};
    if (m._cl_cache.key != key) {
        m._cl_cache.rows = changelog_rows(measure_with(font), m.changelog, wrap_w);
        m._cl_cache.key = key;
        ++m._cl_cache.builds;
    }
    return m._cl_cache.rows;
}

// Everything the drawer places, worked out before the panel exists.
struct OfferLayout {
    int lh_prog = 0;
    int lh_mb = 0;
    // At least 1, so the later floor_div by cl_lh never divides by zero.
    int cl_lh = 1;
    std::string page;
    std::vector<std::string> header;
    // Points into the record's row cache and is only valid until that cache is rebuilt.
    const std::vector<ChangelogRow>* rows = nullptr;
    long long n_rows = 0;
    ModalSize size;
    int panel_w = 0;
    int panel_h = 0;
    bool show_intro = false;
    long long cl_vis = 0;
    int cl_h = 0;
    int x = 0;
    int y = 0;
};

// Computes every offset from the record and fonts without drawing. The header and rows wrapped
// here are the ones drawn, and heights depend on their counts.
OfferLayout lay_out_offer(UpdateAvailableRecord& m, const GuiLayer& layer, TTF_Font* mb, TTF_Font* prog) {
    OfferLayout o;
    o.lh_prog = font_line_skip(prog);
    o.lh_mb = font_line_skip(mb);
    o.cl_lh = std::max(1, o.lh_mb);
    const int lh_prog = o.lh_prog;
    const int lh_mb = o.lh_mb;
    const int cl_lh = o.cl_lh;

    // First sizing fixes the wrap width; the second, with the height, the panel.
    const ModalSize first = _modal_panel_size(layer, 500, 500, 260, 260);
    // The width comes from a first sizing at a nominal height of 260. text_w is that width minus
    // both pads.
    const int panel_w0 = _modal_design_size(first.target_w, round_int(260 * first.ui_scale), first.ui_scale).w;
    const int text_w = panel_w0 - 2 * PAD;

    o.page = page_or_product(m.url);
    o.header = _wrap(prog, "Korvi " + m.version + " is now available!", text_w);
    // Rows wrap 8 narrower than text_w because the text is inset 6 in the box and the scroll bar
    // takes the last 8.
    o.rows = &cached_rows(m, mb, text_w - 8);
    const long long n_rows = static_cast<long long>(o.rows->size());
    o.n_rows = n_rows;

    const long long h_header = static_cast<long long>(o.header.size()) * lh_prog;
    // The "What's new" row takes space only when there are rows.
    const long long h_wn_row = n_rows ? lh_mb + 6 : 0;
    // The box always reserves three rows plus 8 of inset, even when there are fewer rows.
    const long long h_cl_min = 3LL * cl_lh + 8;
    const long long h_must = _TITLE_H + PAD + h_header + 8 + h_wn_row + h_cl_min + CB_ROW + BTN_H + BTN_BOT + 4;
    const long long h_intro = lh_mb + 6;
    // Counts the rows beyond the three in h_cl_min. Example: 10 rows at cl_lh 18 add 126.
    const long long h_extra_cl = n_rows ? std::max(0LL, n_rows - 3) * cl_lh : 0;
    const long long ideal_h = h_must + h_intro + h_extra_cl;
    // The ideal height is capped at the GUI height but never falls below h_must + 4. Example:
    // ideal 600 in a 480 window gives 480, while h_must 500 gives 504.
    const int panel_h0 = clamp_int(std::max(std::min<long long>(ideal_h, layer.gui_h), h_must + 4));

    o.size = _modal_panel_size(layer, 500, 500, panel_h0, panel_h0);
    const Size design = _modal_design_size(o.size);
    o.panel_w = design.w;
    o.panel_h = design.h;

    // Height left after the essentials goes first to the intro line, then to extra changelog rows.
    // Example: panel_h 400, h_must 300, h_intro 24 and cl_lh 18 leave a budget of 76. The intro is
    // shown, 52 remains, floor(52/18) is 2 extra rows, and cl_vis is min(n_rows, 5).
    long long budget = o.panel_h - h_must;
    o.show_intro = budget >= h_intro;
    if (o.show_intro) budget -= h_intro;
    // A negative budget adds no rows, so min(n_rows, 3) rows still show.
    o.cl_vis = n_rows ? std::min<long long>(n_rows, 3 + std::max<long long>(0, util::floor_div(budget, cl_lh))) : 0;
    o.cl_h = clamp_int(o.cl_vis * cl_lh + 8);

    // Centred in the window. x may go negative when the panel is wider than the window, but y is
    // kept at 0 or more so the top edge stays in view.
    o.x = clamp_int(util::floor_div(static_cast<long long>(layer.gui_w) - o.size.target_w, 2));
    o.y = clamp_int(std::max<long long>(0, util::floor_div(static_cast<long long>(layer.gui_h) - o.size.target_h, 2)));
    return o;
}

void draw_panel_back(GuiContext& gui, SDL_Surface* panel, int panel_w, int panel_h) {
    // Blend::replace writes the colour with its alpha as given, with no blending against what the
    // surface held before.
    render::fill_rect(panel, {0, 0, panel_w, panel_h}, {34, 34, 40, 248}, Blend::replace);
    render::draw_rounded_rect(panel, {0, 0, panel_w, panel_h}, 8, 1, {95, 95, 115, 255}, Blend::replace);
    _draw_dialog_title(gui, panel, "Update Available", panel_w);
}

// The wrapped header and, when it fits, the intro line; gives the y below them.
int draw_header_lines(SDL_Surface* panel, TTF_Font* mb, TTF_Font* prog, const OfferLayout& o) {
    int ty = _TITLE_H + PAD;
    for (const std::string& line : o.header) {
        // Header lines are cut to CL_ROW_MAX_CODE_POINTS before rendering because the version text
        // comes from the offer.
        blit_text(panel, render_text(prog, util::utf8_cut(line, CL_ROW_MAX_CODE_POINTS), HEADER_COL), PAD, ty);
        ty += o.lh_prog;
    }
    // These steps (8 after the header, lh_mb + 6 for the intro) match h_header + 8 and h_intro in
    // lay_out_offer. Changing one without the other makes the content stop fitting the panel
    // height.
    ty += 8;
    if (o.show_intro) {
        blit_text(panel, render_text(mb, "Visit the link below to download the latest version:", CHANGE_ROW), PAD, ty);
        ty += o.lh_mb + 6;
    }
    return ty;
}

// The "What's new:" label with the link at its right, or the link alone when
// there is no changelog; moves ty below the row and gives the link's rect.
Rect draw_link_row(SDL_Surface* panel, TTF_Font* mb, const OfferLayout& o, int& ty) {
    const int lh_mb = o.lh_mb;
    const render::TextSize link = render::text_size(mb, o.page);
    Rect link_rect;
    if (o.n_rows) {
        const Surface label = render_text(mb, "What's new:", WHATS_NEW_COL);
        // The label and link are centred in the lh_mb row. floor_div rounds the offset down, even
        // when it is negative for text taller than the row.
        blit_text(panel, label, PAD, ty + static_cast<int>(util::floor_div(lh_mb - surface_h(label), 2)));
        link_rect = {o.panel_w - PAD - link.w, ty + static_cast<int>(util::floor_div(lh_mb - link.h, 2)), link.w,
                     link.h};
        ty += lh_mb + 6;
    } else {
        // Without a changelog the link sits at the left, directly under the header or intro.
        link_rect = {PAD, ty, link.w, link.h};
        ty += link.h + 8;
    }
    return link_rect;
}

void draw_changelog_scroll_bar(SDL_Surface* panel, const UpdateAvailableRecord& m, const OfferLayout& o,
                               const Rect& box) {
    const long long n_rows = o.n_rows;
    const long long cl_vis = o.cl_vis;
    const int sb_x = box.x + box.w - 8;
    const int sb_top = box.y + 2;
    const int sb_h = o.cl_h - 4;
    render::fill_rounded_rect(panel, {sb_x, sb_top, 6, sb_h}, 3, CL_TRACK, Blend::replace);
    // The thumb is proportional to the visible share, with a minimum height of 16. Example: sb_h
    // 100 with 5 of 20 rows gives 25. This is only called when n_rows exceeds cl_vis, so the
    // divisor below is never zero.
    const long long th = std::max<long long>(16, util::floor_div(static_cast<long long>(sb_h) * cl_vis, n_rows));
    // The thumb top moves linearly from sb_top at scroll 0 to sb_top + sb_h - th at the last
    // position. Example: scroll 15 of 15 with th 25 gives sb_top + 75.
    const long long top = sb_top + util::floor_div((sb_h - th) * m.cl_scroll, n_rows - cl_vis);
    render::fill_rounded_rect(panel, {sb_x, clamp_int(top), 6, clamp_int(th)}, 3, CL_THUMB, Blend::replace);
}

// The changelog box: its visible rows, the scroll bar when they overflow, and
// the record's view of it for scrolling.
void draw_changelog_box(SDL_Surface* panel, TTF_Font* mb, UpdateAvailableRecord& m, const OfferLayout& o,
                        const Rect& box) {
    const std::vector<ChangelogRow>& rows = *o.rows;
    const long long n_rows = o.n_rows;
    const long long cl_vis = o.cl_vis;
    render::fill_rounded_rect(panel, sdl(box), 4, CL_BOX_FILL, Blend::replace);
    render::draw_rounded_rect(panel, sdl(box), 4, 1, CL_BOX_BORDER, Blend::replace);
    // Scroll is clamped here, where cl_vis for this frame is known. A taller panel therefore
    // cannot leave empty space below the last row.
    m.cl_scroll = std::max(0LL, std::min(n_rows - cl_vis, m.cl_scroll));
    // The box clips its rows; one row past the last full one shows as a sliver.
    SDL_Rect old_clip;
    SDL_GetClipRect(panel, &old_clip);
    const SDL_Rect clip = sdl(box);
    SDL_SetClipRect(panel, &clip);
    // Draws one row beyond cl_vis so a partly visible row appears, and the clip keeps it inside
    // the box.
    const long long end = std::min(n_rows, m.cl_scroll + cl_vis + 1);
    for (long long i = m.cl_scroll, k = 0; i < end; ++i, ++k) {
        const ChangelogRow& row = rows[static_cast<std::size_t>(i)];
        // Blank separator rows are not rendered but still take a slot through k.
        if (row.text.empty()) continue;
        const std::string text = util::utf8_cut(row.text, CL_ROW_MAX_CODE_POINTS);
        blit_text(panel, render_text(mb, text, row.color), box.x + 6, clamp_int(box.y + 4 + k * o.cl_lh));
    }
    // Restores the previous clip, so the scroll bar and later drawing on the panel are not
    // confined to the box.
    SDL_SetClipRect(panel, &old_clip);
    if (n_rows > cl_vis) draw_changelog_scroll_bar(panel, m, o, box);
    // Stored in panel space; the drawer turns it into GUI space once the panel is placed.
    m._cl_rect_local = box;
    m.cl_lines_count = n_rows;
    m.cl_vis = cl_vis;
}

// The link, the two buttons and the check box above them.
void add_offer_widgets(ModalPanel& ui, TTF_Font* mb, const UpdateAvailableRecord& m, const std::string& page,
                       const Rect& link_rect, int panel_w, int panel_h) {
    // Buttons are sized to their label width plus 24 and aligned right: OK sits 10 from the right
    // edge, Skip 8 to its left, and the check box row 8 above them.
    const int ok_w = render::text_width(mb, "OK") + 24;
    const Rect ok{panel_w - ok_w - 10, panel_h - BTN_H - BTN_BOT, ok_w, BTN_H};
    const int skip_w = render::text_width(mb, "Skip This Version") + 24;
    const Rect skip{ok.x - skip_w - 8, ok.y, skip_w, 26};
    const Rect check{PAD, ok.y - CB_SZ - 8, panel_w - 2 * PAD, CB_SZ};

    // The link opens page as chosen by page_or_product, not m.url itself.
    ui.emplace<LinkWidget>(link_rect, page, WidgetAction(CommonAction::open_url, page));
    ui.emplace<ButtonWidget>(ok, "OK", ButtonStyle::primary, true, WidgetAction(UpdateAction::ok));
    ui.emplace<ButtonWidget>(skip, "Skip This Version", ButtonStyle::secondary, true, WidgetAction(UpdateAction::skip));
    ui.emplace<CheckBoxWidget>(check, "Don't check for updates on startup", m.disable_checked,
                               WidgetAction(UpdateAction::toggle_disable));
}

}  // namespace

// Each entry gives a version row, its wrapped bullet lines, then a blank row. Example: one entry
// with two short lines gives four rows. Only the first wrapped part of a line starts with the
// bullet.
std::vector<ChangelogRow> changelog_rows(const TextMeasure& measure, const std::vector<ChangelogEntry>& changelog,
                                         int wrap_w) {
    std::vector<ChangelogRow> rows;
    for (const ChangelogEntry& e : changelog) {
        rows.push_back({"Version " + e.version, VERSION_ROW});
        for (const std::string& line : e.lines)
            for (std::string& part : _wrap(measure, "\u2022 " + line, wrap_w, WrapForm::empty_line))
                rows.push_back({std::move(part), CHANGE_ROW});
        // The separator's colour is never used, because the box skips empty rows.
        rows.push_back({"", {0, 0, 0}});
    }
    return rows;
}

void _draw_update_available_modal(Dialogs& dialogs, UpdateAvailableRecord& m) {
    GuiContext& gui = dialogs.gui();
    TTF_Font* mb = gui.fonts()._mb_font;
    TTF_Font* prog = gui.fonts()._prog_font;
    const GuiLayer layer = gui.gui_layer();
    const OfferLayout o = lay_out_offer(m, layer, mb, prog);
    const int panel_w = o.panel_w;
    const int panel_h = o.panel_h;
    const int x = o.x;
    const int y = o.y;

    // The dim is drawn before the surface is taken, so it still shows on a frame where no panel
    // surface is available.
    dialogs.dim_layer(layer, {0, 0, 0, 175});
    render::SurfacePtr panel_surf = dialogs.kept_panel().take_surface(panel_w, panel_h);
    // With no panel surface, nothing else is drawn for this frame.
    if (!panel_surf) return;
    SDL_Surface* panel = panel_surf.get();
    draw_panel_back(gui, panel, panel_w, panel_h);
    ModalPanel& ui = _begin_modal_panel(dialogs, m, x, y, panel_w, panel_h, o.size.target_w, o.size.target_h);

    int ty = draw_header_lines(panel, mb, prog, o);
    const Rect link_rect = draw_link_row(panel, mb, o, ty);

    // Reset every frame, so a frame without the box (no rows or no room) leaves the wheel callback
    // nothing to hit.
    m._cl_rect_local.reset();
    m.cl_rect.reset();
    if (o.cl_vis > 0 && o.n_rows) draw_changelog_box(panel, mb, m, o, Rect{PAD, ty, panel_w - 2 * PAD, o.cl_h});

    add_offer_widgets(ui, mb, m, o.page, link_rect, panel_w, panel_h);
    const PanelPlacement at{x, y, o.size.target_w, o.size.target_h, _modal_alpha_mod(dialogs)};
    dialogs.kept_panel().finish(dialogs, m, std::move(panel_surf), m._ui_panel, at);
    // Converted to GUI space through the record after the panel is finished; the wheel test uses
    // this rectangle.
    if (m._cl_rect_local) m.cl_rect = _modal_abs_rect(m, *m._cl_rect_local);
}

}  // namespace korvi::ui
