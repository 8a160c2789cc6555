/*
 * Builds and runs the firmware update offer. Opening fills a record from the update info and
 * registers the draw, wheel and key callbacks. On each frame the drawer wraps the texts to a width
 * found by a first sizing pass, sizes the panel from a height model, and spends the spare height
 * on the info, then the warning, then the changelog, before adding the buttons. The record carries
 * state between frames: the scroll position, the wrapped rows cached by width and font, a picture
 * of the visible rows cached by a key, and the changelog box's local and absolute rects, which the
 * wheel handler reads. Button actions copy what they need from the record, clear the host's
 * pending update and close the dialog before posting any follow-up event.
 */
#include "ui/dialogs/fw_update_available_dialog.h"

#include <algorithm>

#include "app/settings.h"
#include "render/draw.h"
#include "ui/dialogs/offer_look.h"
#include "ui/kit/desktop_launch.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/hint_blocks.h"
#include "ui/kit/modal_draw.h"
#include "util/numeric.h"
#include "util/text.h"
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

constexpr int BTN_LABEL_MARGIN = 20;
constexpr int BTN_GAP = 8;
constexpr int BTN_RIGHT = 10;
// Design width of the panel, passed as both its minimum and its maximum, so only the UI scale
// changes the width.
constexpr int PANEL_W = 520;
// Height guessed only for the width pass; the real height comes from the height model after
// wrapping.
constexpr int WIDTH_PASS_H = 260;
// Rows are clipped by the box anyway; this keeps a pathological one-word row
// from being rendered as a huge surface.
constexpr std::size_t MAX_ROW_CHARS = 400;

constexpr Rgb WARN_COL{220, 160, 80};

const std::string WARNING = "Do NOT unplug the device during the update.";

// Empties the slot while it still holds this record's dialog.
void close_record(Dialogs& dialogs, const std::shared_ptr<FwUpdateAvailableRecord>& m) {
    // Checks that the open modal's record is this one, so an action that arrives after another
    // dialog has taken the slot leaves that dialog open.
    if (const auto open = dialogs.modal(); open && open->record() == m) dialogs.close();
}

// Rewrapping the whole changelog is skipped while width and font match the last build; _rows_width
// starts at -1, so the first call always builds.
const std::vector<FwUpdateAvailableRecord::Row>& rows_for(FwUpdateAvailableRecord& m, TTF_Font* font, int text_w) {
    if (m._rows_width != text_w || m._rows_font != font) {
        m._rows = fw_changelog_rows(measure_with(font), m.changelog, text_w);
        m._rows_width = text_w;
        m._rows_font = font;
    }
    return m._rows;
}


// The offer's texts wrapped to the panel's text width, and the button labels' widths.
struct OfferTexts {
    std::vector<std::string> header;
    std::vector<std::string> info;
    std::vector<std::string> warn;
    // Points into the record's cached rows, so it stays valid only while the record lives and the
    // width and font stay the same.
    const std::vector<FwUpdateAvailableRecord::Row>* rows = nullptr;
    int n = 0;
    std::string yes_label;
    int yes_w = 0;
    int no_w = 0;
    int file_w = 0;
    int skip_w = 0;
};

// A first sizing at a guessed height fixes the width the wrapping works to.
int offer_text_width(const GuiLayer& layer) {
    const ModalSize first = _modal_panel_size(layer, PANEL_W, PANEL_W, WIDTH_PASS_H, WIDTH_PASS_H);
    const int h_guess = std::max<int>(1, static_cast<int>(util::round_half_even(WIDTH_PASS_H * first.ui_scale)));
    return _modal_design_size(first.target_w, h_guess, first.ui_scale).w - 2 * PAD;
}

// The header uses the program font, everything else the message-box font; forced picks both the
// info sentence and the yes label, and each button is its label's width plus BTN_LABEL_MARGIN.
OfferTexts wrap_offer_texts(FwUpdateAvailableRecord& m, TTF_Font* mb, TTF_Font* prog, int text_w) {
    const TextMeasure mb_w = measure_with(mb);
    OfferTexts t;
    t.header = _wrap_update_text(measure_with(prog), "V" + m.version + " is available for your " + m.device, text_w);
    t.info = _wrap_update_text(
        mb_w, m.forced ? "Please download and install the update now." : "Would you like to download and install it now?",
        text_w);
    t.warn = _wrap_update_text(mb_w, WARNING, text_w);
    t.rows = &rows_for(m, mb, text_w);
    t.n = static_cast<int>(t.rows->size());
    t.yes_label = m.forced ? "Update Now" : "Yes, Update";
    t.yes_w = text_width(mb, t.yes_label) + BTN_LABEL_MARGIN;
    t.no_w = text_width(mb, "Not Now") + BTN_LABEL_MARGIN;
    t.file_w = text_width(mb, "From File") + BTN_LABEL_MARGIN;
    t.skip_w = text_width(mb, "Skip This Version") + BTN_LABEL_MARGIN;
    return t;
}

// Lines of one font and colour from y on; gives the y below them.
int draw_lines(SDL_Surface* panel, TTF_Font* font, const std::vector<std::string>& lines, Rgb colour, int y, int lh) {
    for (const std::string& line : lines) {
        render::draw_text(panel, font, line, colour, PAD, y);
        y += lh;
    }
    return y;
}

// The header, then the info and the warning where the budget has room; gives the y below them.
int draw_text_column(SDL_Surface* panel, TTF_Font* mb, TTF_Font* prog, const OfferTexts& t, const FwOfferBudget& budget,
                     int L, int P) {
    // Header lines step by P and the others by L; the gaps 8, 6 and 8 are the same ones
    // fw_offer_heights counts, so what the budget allows is what gets drawn.
    int y = draw_lines(panel, prog, t.header, HEADER_COL, _TITLE_H + PAD, P) + 8;
    if (budget.show_info) y = draw_lines(panel, mb, t.info, CHANGE_ROW, y, L) + 6;
    if (budget.show_warn) y = draw_lines(panel, mb, t.warn, WARN_COL, y, L) + 8;
    return y;
}

// "What's new:" and, for a web page only, the link to the downloads page.
void draw_whats_new_row(SDL_Surface* panel, ModalPanel& ui, TTF_Font* mb, const FwUpdateAvailableRecord& m, int panel_w,
                        int y, int L) {
    const render::TextSize wn = render::text_size(mb, "What's new:");
    // Centres the label in a row of height L by offsetting it by half of L minus the text height.
    render::draw_text(panel, mb, "What's new:", WHATS_NEW_COL, PAD, y + half(static_cast<long long>(L) - wn.h));
    // The address comes from the manifest: only what the desktop will open is offered.
    if (!is_web_url(m.page_url)) return;
    const render::TextSize d = render::text_size(mb, "Go to downloads page");
    // The link is right-aligned PAD from the panel's right edge and goes through the common
    // open_url action with the page address.
    ui.emplace<LinkWidget>(Rect{panel_w - PAD - d.w, y + half(static_cast<long long>(L) - d.h), d.w, d.h},
                           "Go to downloads page", WidgetAction(CommonAction::open_url, m.page_url));
}

// The visible rows from the scroll position on, clipped to the box: drawn on a
// picture of the box's size, kept in the record while they stay the same.
void draw_changelog_rows(SDL_Surface* panel, TTF_Font* mb, FwUpdateAvailableRecord& m, const Rect& box, int cl_vis,
                         int L) {
    using Key = FwUpdateAvailableRecord::RowsPictureKey;
    // The key holds every input the picture depends on; a change in width, font, line height,
    // scroll, visible count or box size rebuilds it, and otherwise the cached surface is just
    // blitted again.
    const Key key{m._rows_width, m._rows_font, L, m.cl_scroll, cl_vis, box.w, box.h};
    if (!m._rows_picture || !(m._rows_picture_key == key)) {
        m._rows_picture.reset();
        std::shared_ptr<SDL_Surface> clip = render::make_argb_surface(box.w, box.h);
        // On a failed surface the cache stays empty, so nothing is blitted this frame and the next
        // frame tries again.
        if (!clip) return;
        const std::vector<FwUpdateAvailableRecord::Row>& rows = m._rows;
        const int n = static_cast<int>(rows.size());
        // draw_changelog has already clamped cl_scroll to 0..n-cl_vis, so first_row is a valid row
        // index.
        const int first_row = static_cast<int>(m.cl_scroll);
        // One row beyond cl_vis is drawn so a partial row can show at the bottom, with the
        // picture's size clipping it; for example cl_vis 3, scroll 2 and n 10 draw rows 2 to 5.
        const int end_row = std::min(n, first_row + cl_vis + 1);
        for (int r = first_row, k = 0; r < end_row; ++r, ++k) {
            const auto& row = rows[static_cast<std::size_t>(r)];
            // Blank separator rows draw nothing but still take their slot, because k advances in
            // the loop's step.
            if (row.text.empty()) continue;
            // Each row is cut to MAX_ROW_CHARS by utf8_cut and drawn 6 px in and 4 px down, one L
            // per slot.
            render::draw_text(clip.get(), mb, util::utf8_cut(row.text, MAX_ROW_CHARS), row.color, 6, 4 + k * L);
        }
        m._rows_picture = std::move(clip);
        m._rows_picture_key = key;
    }
    render::blit_at(m._rows_picture.get(), panel, box.x, box.y);
}

// The track along the box's right edge and the thumb at the scroll position.
void draw_changelog_scroll_bar(SDL_Surface* panel, const Rect& box, std::int64_t scroll, int cl_vis, int n) {
    // The track is 6 px wide with 2 px insets at the box's right edge; the thumb is the track
    // scaled by cl_vis/n with a minimum of 16, and its top moves over sb_h - th in proportion to
    // scroll/(n - cl_vis).
    const int sb_h = box.h - 4;
    const int track_x = box.x + box.w - 8;
    const int track_y = box.y + 2;
    render::fill_rounded_rect(panel, {track_x, track_y, 6, sb_h}, 3, CL_TRACK, Blend::replace);
    // Callers reach this only with n > cl_vis, so both divisors are positive; with sb_h 60, cl_vis
    // 3 and n 12, 15 rises to the minimum 16, and scroll 9 puts the thumb's bottom at the track's
    // end.
    const int th = std::max(16, static_cast<int>(static_cast<double>(sb_h) * cl_vis / n));
    const int top =
        track_y + static_cast<int>(static_cast<double>(sb_h - th) * static_cast<double>(scroll) / (n - cl_vis));
    render::fill_rounded_rect(panel, {track_x, top, 6, th}, 3, CL_THUMB, Blend::replace);
}

// The changelog section from y on: its heading row, the box with the rows and,
// when they do not all fit, the scroll bar; keeps the scroll in range.
void draw_changelog(SDL_Surface* panel, ModalPanel& ui, TTF_Font* mb, FwUpdateAvailableRecord& m, const OfferTexts& t,
                    int cl_vis, int panel_w, int y, int L) {
    const int n = t.n;
    draw_whats_new_row(panel, ui, mb, m, panel_w, y, L);
    // Moves past the heading row; L + 6 matches h_wn_row in the height model.
    y += L + 6;
    // A height of cl_vis*L + 8 matches the 3*L + 8 plus the extra rows counted in
    // fw_offer_heights.
    const Rect box{PAD, y, panel_w - 2 * PAD, cl_vis * L + 8};
    render::fill_rounded_rect(panel, sdl(box), 4, CL_BOX_FILL, Blend::replace);
    render::draw_rounded_rect(panel, sdl(box), 4, 1, CL_BOX_BORDER, Blend::replace);
    // Clamped on every frame because cl_vis can shrink when the window resizes; the wheel handler
    // clamps against the counts stored just below.
    m.cl_scroll = std::max<std::int64_t>(0, std::min<std::int64_t>(n - cl_vis, m.cl_scroll));
    draw_changelog_rows(panel, mb, m, box, cl_vis, L);
    if (n > cl_vis) draw_changelog_scroll_bar(panel, box, m.cl_scroll, cl_vis, n);
    // Kept for the wheel handler, and for the absolute rect worked out once the frame is finished.
    m._cl_rect_local = box;
    m.cl_lines_count = n;
    m.cl_vis = cl_vis;
}

// Right to left: Update Now and From File when forced, else Not Now, Yes and
// Skip with the check box above them. Yes is added first either way.
void add_offer_buttons(ModalPanel& ui, const FwUpdateAvailableRecord& m, const OfferTexts& t, int panel_w, int panel_h) {
    const int by = panel_h - BTN_H - BTN_BOT;
    const int no_x = panel_w - t.no_w - BTN_RIGHT;
    // When forced there is no Not Now, so Yes takes the rightmost slot; otherwise it sits a gap
    // left of Not Now.
    const int yes_x = m.forced ? panel_w - t.yes_w - BTN_RIGHT : no_x - t.yes_w - BTN_GAP;
    ui.emplace<ButtonWidget>(Rect{yes_x, by, t.yes_w, BTN_H}, t.yes_label, ButtonStyle::accept, true,
                             WidgetAction(FwUpdateAction::yes));
    if (m.forced) {
        const int file_x = yes_x - t.file_w - BTN_GAP;
        ui.emplace<ButtonWidget>(Rect{file_x, by, t.file_w, BTN_H}, "From File", ButtonStyle::secondary, true,
                                 WidgetAction(FwUpdateAction::from_file));
        return;
    }
    const int skip_x = yes_x - t.skip_w - BTN_GAP;
    ui.emplace<ButtonWidget>(Rect{no_x, by, t.no_w, BTN_H}, "Not Now", ButtonStyle::decline, true,
                             WidgetAction(FwUpdateAction::no));
    ui.emplace<ButtonWidget>(Rect{skip_x, by, t.skip_w, BTN_H}, "Skip This Version", ButtonStyle::secondary, true,
                             WidgetAction(FwUpdateAction::skip));
    // The check box row is added only when not forced, just as fw_offer_heights counts CB_ROW only
    // then.
    ui.emplace<CheckBoxWidget>(Rect{PAD, by - CB_SZ - 8, panel_w - 2 * PAD, CB_SZ}, "Don't check for firmware updates",
                               m.disable_checked, WidgetAction(FwUpdateAction::toggle_disable));
}

}  // namespace

bool is_bridge_firmware(std::string_view device_version) {
    // Strips ASCII white space before comparing, so padded firmware text still matches.
    return util::ascii_strip(device_version) == BRIDGE_FIRMWARE;
}

std::vector<std::string> _wrap_update_text(const TextMeasure& measure, std::string_view text, int max_w) {
    // Words split at ASCII white space only, unlike the hint dialogs' wrap.
    std::vector<std::string> words;
    std::size_t i = 0;
    // Steps alternately over a run of spaces and a run of non-spaces; only a non-empty run becomes
    // a word, so leading, trailing and repeated spaces give no empty words.
    while (i < text.size()) {
        while (i < text.size() && util::is_ascii_space(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !util::is_ascii_space(text[j])) ++j;
        if (j > i) words.emplace_back(text.substr(i, j - i));
        i = j;
    }
    std::vector<std::string> lines = pack_words(measure, std::move(words), max_w);
    // Empty or all-space text gives no words, and the one empty line keeps every caller's line
    // count at least 1.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::vector<FwUpdateAvailableRecord::Row> fw_changelog_rows(const TextMeasure& measure,
                                                            const std::vector<ChangelogEntry>& changelog, int text_w) {
    std::vector<FwUpdateAvailableRecord::Row> rows;
    for (const ChangelogEntry& entry : changelog) {
        // Each entry gives a version heading, then each change line with a bullet and wrapped 8 px
        // narrower than text_w, then a blank row whose colour goes unused because empty rows are
        // skipped when drawn.
        rows.push_back({"Version " + entry.version, VERSION_ROW});
        for (const std::string& line : entry.lines)
            for (std::string& wrapped : _wrap_update_text(measure, "\u2022 " + line, text_w - 8))
                rows.push_back({std::move(wrapped), CHANGE_ROW});
        rows.push_back({"", {0, 0, 0}});
    }
    return rows;
}

FwOfferHeights fw_offer_heights(int L, int P, int header_lines, int info_lines, int warn_lines, int n, bool forced) {
    FwOfferHeights h;
    const int h_wn_row = n > 0 ? L + 6 : 0;
    const int h_cb_row = forced ? 0 : CB_ROW;
    // h_must is what always shows: the title, the header with its gap, the check box row unless
    // forced, the buttons and 4 spare.
    h.h_must = _TITLE_H + PAD + header_lines * P + 8 + h_cb_row + BTN_H + BTN_BOT + 4;
    h.h_info = info_lines * L + 6;
    h.h_warn = warn_lines * L + 8;
    // The changelog minimum is its heading row plus three rows and the box padding; it is used
    // only when n > 0.
    h.h_cl_min = h_wn_row + 3 * L + 8 + 6;
    const int h_extra_cl = n > 0 ? std::max(0, n - 3) * L : 0;
    // ideal_h adds one L for every row beyond three; with L 16 and n 10, h_cl_min is 22 + 48 + 8 +
    // 6 = 84 and the extra is 7 * 16 = 112.
    h.ideal_h = h.h_must + h.h_info + h.h_warn + (n > 0 ? h.h_cl_min + h_extra_cl : 0);
    return h;
}

FwOfferBudget fw_offer_budget(int panel_h, const FwOfferHeights& h, int n, int L) {
    FwOfferBudget b;
    // Spends what is left after h_must greedily, in the order info, warning, changelog; a part
    // that does not fit is dropped whole, and a later, smaller part may still fit.
    int budget = panel_h - h.h_must;
    b.show_info = budget >= h.h_info;
    if (b.show_info) budget -= h.h_info;
    b.show_warn = budget >= h.h_warn;
    if (b.show_warn) budget -= h.h_warn;
    if (n > 0 && budget >= h.h_cl_min) {
        budget -= h.h_cl_min;
        // The changelog gets three rows plus one for each whole L left over, capped at n; 40 px
        // left with L 16 gives 2 more, so cl_vis is min(n, 5).
        const int more = L > 0 ? static_cast<int>(util::floor_div(budget, L)) : 0;
        b.cl_vis = std::min(n, 3 + std::max(0, more));
    }
    return b;
}

bool is_skipped_fw_update(const Settings& settings, std::string_view device_version, const FwUpdateInfo& info) {
    // Bridge firmware and an empty offered version are never skipped; otherwise the device's entry
    // must be a string equal to the offered version, so a newer version is offered again.
    if (is_bridge_firmware(device_version)) return false;
    if (info.version.empty()) return false;
    const Json skips = settings.get("skip_fw_update_versions");
    if (!skips.is_object()) return false;
    const auto it = skips.find(info.device);
    return it != skips.end() && it->is_string() && it->get<std::string>() == info.version;
}

std::shared_ptr<FwUpdateAvailableRecord> open_fw_update_available(Dialogs& dialogs, const FwUpdateInfo& info) {
    Services& services = dialogs.services();
    UpdateHost& updates = dialogs.updates();
    auto rec = std::make_shared<FwUpdateAvailableRecord>();
    rec->device = info.device;
    rec->version = info.version;
    rec->url = info.url;
    rec->page_url = info.page_url;
    rec->changelog = info.changelog;
    // The box starts from the saved setting, so it shows the current choice when the offer opens.
    rec->disable_checked = services.settings().get_bool("disable_fw_update_check", false);
    rec->cl_scroll = 0;
    // Decided from the host's device facts at opening rather than from info.
    rec->forced = is_bridge_firmware(updates.device_facts().version);
    ModalCallbacks<FwUpdateAvailableRecord> cb;
    cb.draw = _draw_fw_update_available_modal;
    cb.scroll = [](Dialogs&, FwUpdateAvailableRecord& m, const SDL_MouseWheelEvent& e, int x, int y) {
        return _modal_scroll_fw_changelog(m, e.y, x, y);
    };
    cb.key = fw_update_available_key;
    dialogs.open(make_typed_modal(rec, std::move(cb), false));
    return rec;
}

bool _modal_scroll_fw_changelog(FwUpdateAvailableRecord& m, int wheel_y, int mx_g, int my_g) {
    // cl_rect is reset at the start of every draw and set only when the changelog is drawn, so the
    // wheel is ignored while that section is dropped.
    if (!m.cl_rect || !m.cl_rect->contains(mx_g, my_g)) return false;
    // Wheel up (positive y) lowers the scroll, within the counts from the last drawn frame; with
    // 12 rows, 3 visible, scroll 8 and wheel -2 the result is min(9, 10) = 9.
    const std::int64_t max_scroll = std::max(0, m.cl_lines_count - m.cl_vis);
    m.cl_scroll = std::max<std::int64_t>(0, std::min(max_scroll, m.cl_scroll - wheel_y));
    return true;
}

bool fw_update_available_key(Dialogs& dialogs, FwUpdateAvailableRecord& m, const SDL_KeyboardEvent& event) {
    if (event.keysym.sym != SDLK_ESCAPE) return false;
    if (!m.forced) {
        // Closes only if this record is the open modal, compared by raw pointer because only a
        // reference is at hand.
        if (const auto open = dialogs.modal(); open && open->record().get() == &m) dialogs.close();
    }
    return true;
}

bool fw_update_available_action(Dialogs& dialogs, const std::shared_ptr<FwUpdateAvailableRecord>& m,
                                const WidgetAction& action) {
    if (!m) return false;
    Services& services = dialogs.services();
    UpdateHost& updates = dialogs.updates();
    // What the actions need of the record, taken before it closes.
    const bool ticked = m->disable_checked;
    const std::string url = m->url, device = m->device, version = m->version;
    // Only a ticked box is saved; an unticked one leaves the stored setting as it was.
    const auto apply_tick = [&] {
        if (ticked) services.settings().set("disable_fw_update_check", true);
    };
    const auto withdraw = [&] {
        updates.clear_pending_fw_update();
        close_record(dialogs, m);
    };
    if (action.id == FwUpdateAction::toggle_disable) {
        m->disable_checked = !m->disable_checked;
        return true;
    }
    if (action.id == FwUpdateAction::from_file) {
        // From File does not apply the tick; the file dialog's event is posted after the offer is
        // withdrawn.
        withdraw();
        services.post(UiEvent{UiEventKind::fw_dialog, {}});
        return true;
    }
    if (action.id == FwUpdateAction::yes) {
        apply_tick();
        withdraw();
        // The download event is built from the local copies taken above, after the dialog has
        // closed.
        services.post(UiEvent{UiEventKind::fw_update_download, UiFwUpdateDownload{url, device}});
        return true;
    }
    if (action.id == FwUpdateAction::no) {
        apply_tick();
        withdraw();
        return true;
    }
    if (action.id == FwUpdateAction::skip) {
        apply_tick();
        // An empty version writes no skip entry, just as is_skipped_fw_update never skips an empty
        // version.
        if (!version.empty()) {
            // One atomic change: the logic thread writes the same store meanwhile.
            services.settings().update("skip_fw_update_versions", [&](Json& skips) {
                if (!skips.is_object()) skips = Json::object();
                // One skipped version per device: a new skip replaces that device's earlier entry.
                skips[device] = version;
            });
        }
        withdraw();
        return true;
    }
    return false;
}

void _draw_fw_update_available_modal(Dialogs& dialogs, FwUpdateAvailableRecord& m) {
    GuiContext& gui = dialogs.gui();
    TTF_Font* mb = gui.fonts()._mb_font;
    TTF_Font* prog = gui.fonts()._prog_font;
    const int L = font_line_skip(mb);
    const int P = font_line_skip(prog);
    const GuiLayer layer = gui.gui_layer();
    // Texts are wrapped before the panel is sized, because their line counts feed the height
    // model.
    const OfferTexts t = wrap_offer_texts(m, mb, prog, offer_text_width(layer));

    // The height the content wants, within the window, then the panel at that size.
    const FwOfferHeights h = fw_offer_heights(L, P, static_cast<int>(t.header.size()), static_cast<int>(t.info.size()),
                                              static_cast<int>(t.warn.size()), t.n, m.forced);
    // Asks for the ideal height, no taller than the GUI layer, but never below h_must + 4, even if
    // that is taller than the window.
    const int req_h = std::max(std::min(h.ideal_h, layer.gui_h), h.h_must + 4);
    ModalFrame frame = begin_modal_frame(dialogs, m, ModalLook::first, {PANEL_W, PANEL_W, req_h, req_h},
                                         "Firmware Update Available");
    // Both rects are cleared before the early return, so a frame with no panel or no changelog
    // leaves no stale hit area for the wheel.
    m._cl_rect_local.reset();
    m.cl_rect.reset();
    SDL_Surface* panel = frame.panel.get();
    if (!panel) return;
    const int panel_w = frame.design.w;
    const int panel_h = frame.design.h;
    ModalPanel& ui = *frame.ui;

    // What fits under the header: the info, then the warning, then the changelog (three rows or none).
    const FwOfferBudget budget = fw_offer_budget(panel_h, h, t.n, L);
    const int y = draw_text_column(panel, mb, prog, t, budget, L, P);
    if (budget.cl_vis > 0 && t.n > 0) draw_changelog(panel, ui, mb, m, t, budget.cl_vis, panel_w, y, L);
    add_offer_buttons(ui, m, t, panel_w, panel_h);

    // Widgets drawn and the panel blitted; the changelog's hit area then follows the panel's place.
    finish_modal_frame(dialogs, m, frame);
    if (m._cl_rect_local) m.cl_rect = _modal_abs_rect(m, *m._cl_rect_local);
}

}  // namespace korvi::ui
