#include "ui/dialogs/fw_update_available_dialog.h"

#include <algorithm>

#include "app/settings.h"
#include "render/draw.h"
#include "ui/kit/desktop_launch.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/modal_draw.h"
#include "util/numeric.h"
#include "util/text.h"
#include "util/utf8.h"

namespace korvi::ui {
namespace {

using render::Blend;

constexpr int PAD = 16;
constexpr int BTN_H = 26;
constexpr int BTN_BOT = 8;
constexpr int CB_SZ = 14;
constexpr int CB_ROW = CB_SZ + 8;
constexpr int BTN_LABEL_MARGIN = 20;
constexpr int BTN_GAP = 8;
constexpr int BTN_RIGHT = 10;
constexpr int PANEL_W = 520;
constexpr int WIDTH_PASS_H = 260;
// Rows are clipped by the box anyway; this keeps a pathological one-word row
// from being rendered as a huge surface.
constexpr std::size_t MAX_ROW_CHARS = 400;

constexpr Rgb HEADING_COL{255, 200, 80};
constexpr Rgb LINE_COL{185, 185, 200};
constexpr Rgb HEADER_COL{255, 220, 80};
constexpr Rgb WARN_COL{220, 160, 80};
constexpr Rgb WHATS_NEW_COL{160, 160, 180};

const std::string WARNING = "Do NOT unplug the device during the update.";

// Empties the slot while it still holds this record's dialog.
void close_record(Dialogs& dialogs, const std::shared_ptr<FwUpdateAvailableRecord>& m) {
    if (const auto open = dialogs.modal(); open && open->record() == m) dialogs.close();
}

const std::vector<FwUpdateAvailableRecord::Row>& rows_for(FwUpdateAvailableRecord& m, TTF_Font* font, int text_w) {
    if (m._rows_width != text_w || m._rows_font != font) {
        m._rows = fw_changelog_rows(measure_with(font), m.changelog, text_w);
        m._rows_width = text_w;
        m._rows_font = font;
    }
    return m._rows;
}

}  // namespace

bool is_bridge_firmware(std::string_view device_version) {
    return util::ascii_strip(device_version) == BRIDGE_FIRMWARE;
}

std::vector<std::string> _wrap_update_text(const TextMeasure& measure, std::string_view text, int max_w) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && util::is_ascii_space(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !util::is_ascii_space(text[j])) ++j;
        if (j == i) break;
        const std::string_view word = text.substr(i, j - i);
        i = j;
        std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        if (measure(candidate) <= max_w) {
            current = std::move(candidate);
        } else {
            if (!current.empty()) lines.push_back(std::move(current));
            current = std::string(word);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::vector<FwUpdateAvailableRecord::Row> fw_changelog_rows(const TextMeasure& measure,
                                                            const std::vector<ChangelogEntry>& changelog, int text_w) {
    std::vector<FwUpdateAvailableRecord::Row> rows;
    for (const ChangelogEntry& entry : changelog) {
        rows.push_back({"Version " + entry.version, HEADING_COL});
        for (const std::string& line : entry.lines)
            for (std::string& wrapped : _wrap_update_text(measure, "\u2022 " + line, text_w - 8))
                rows.push_back({std::move(wrapped), LINE_COL});
        rows.push_back({"", {0, 0, 0}});
    }
    return rows;
}

FwOfferHeights fw_offer_heights(int L, int P, int header_lines, int info_lines, int warn_lines, int n, bool forced) {
    FwOfferHeights h;
    const int h_wn_row = n > 0 ? L + 6 : 0;
    const int h_cb_row = forced ? 0 : CB_ROW;
    h.h_must = _TITLE_H + PAD + header_lines * P + 8 + h_cb_row + BTN_H + BTN_BOT + 4;
    h.h_info = info_lines * L + 6;
    h.h_warn = warn_lines * L + 8;
    h.h_cl_min = h_wn_row + 3 * L + 8 + 6;
    const int h_extra_cl = n > 0 ? std::max(0, n - 3) * L : 0;
    h.ideal_h = h.h_must + h.h_info + h.h_warn + (n > 0 ? h.h_cl_min + h_extra_cl : 0);
    return h;
}

FwOfferBudget fw_offer_budget(int panel_h, const FwOfferHeights& h, int n, int L) {
    FwOfferBudget b;
    int budget = panel_h - h.h_must;
    b.show_info = budget >= h.h_info;
    if (b.show_info) budget -= h.h_info;
    b.show_warn = budget >= h.h_warn;
    if (b.show_warn) budget -= h.h_warn;
    if (n > 0 && budget >= h.h_cl_min) {
        budget -= h.h_cl_min;
        const int more = L > 0 ? static_cast<int>(util::floor_div(budget, L)) : 0;
        b.cl_vis = std::min(n, 3 + std::max(0, more));
    }
    return b;
}

bool is_skipped_fw_update(const Settings& settings, std::string_view device_version, const FwUpdateInfo& info) {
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
    rec->disable_checked = services.settings().get_bool("disable_fw_update_check", false);
    rec->cl_scroll = 0;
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
    if (!m.cl_rect || !m.cl_rect->contains(mx_g, my_g)) return false;
    const std::int64_t max_scroll = std::max(0, m.cl_lines_count - m.cl_vis);
    m.cl_scroll = std::max<std::int64_t>(0, std::min(max_scroll, m.cl_scroll - wheel_y));
    return true;
}

bool fw_update_available_key(Dialogs& dialogs, FwUpdateAvailableRecord& m, const SDL_KeyboardEvent& event) {
    if (event.keysym.sym != SDLK_ESCAPE) return false;
    if (!m.forced) {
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
        withdraw();
        services.post(UiEvent{UiEventKind::fw_dialog, {}});
        return true;
    }
    if (action.id == FwUpdateAction::yes) {
        apply_tick();
        withdraw();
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
        if (!version.empty()) {
            // One atomic change: the logic thread writes the same store meanwhile.
            services.settings().update("skip_fw_update_versions", [&](Json& skips) {
                if (!skips.is_object()) skips = Json::object();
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
    const TextMeasure mb_w = measure_with(mb);
    const int L = font_line_skip(mb);
    const int P = font_line_skip(prog);
    const GuiLayer layer = gui.gui_layer();

    // A first sizing at a guessed height fixes the width the wrapping works to.
    const ModalSize first = _modal_panel_size(layer, PANEL_W, PANEL_W, WIDTH_PASS_H, WIDTH_PASS_H);
    const int h_guess = std::max<int>(1, static_cast<int>(util::round_half_even(WIDTH_PASS_H * first.ui_scale)));
    const int text_w = _modal_design_size(first.target_w, h_guess, first.ui_scale).w - 2 * PAD;

    // Texts wrapped to that width, and the button widths.
    const bool forced = m.forced;
    const std::vector<std::string> header =
        _wrap_update_text(measure_with(prog), "V" + m.version + " is available for your " + m.device, text_w);
    const std::vector<std::string> info = _wrap_update_text(
        mb_w, forced ? "Please download and install the update now." : "Would you like to download and install it now?",
        text_w);
    const std::vector<std::string> warn = _wrap_update_text(mb_w, WARNING, text_w);
    const auto& rows = rows_for(m, mb, text_w);
    const int n = static_cast<int>(rows.size());
    const std::string yes_label = forced ? "Update Now" : "Yes, Update";
    const int yes_w = text_width(mb, yes_label) + BTN_LABEL_MARGIN;
    const int no_w = text_width(mb, "Not Now") + BTN_LABEL_MARGIN;
    const int file_w = text_width(mb, "From File") + BTN_LABEL_MARGIN;
    const int skip_w = text_width(mb, "Skip This Version") + BTN_LABEL_MARGIN;

    // The height the content wants, within the window, then the panel at that size.
    const FwOfferHeights h = fw_offer_heights(L, P, static_cast<int>(header.size()), static_cast<int>(info.size()),
                                              static_cast<int>(warn.size()), n, forced);
    const int req_h = std::max(std::min(h.ideal_h, layer.gui_h), h.h_must + 4);
    ModalFrame frame = begin_modal_frame(dialogs, m, ModalLook::first, {PANEL_W, PANEL_W, req_h, req_h},
                                         "Firmware Update Available");
    m._cl_rect_local.reset();
    m.cl_rect.reset();
    SDL_Surface* panel = frame.panel.get();
    if (!panel) return;
    const int panel_w = frame.design.w;
    const int panel_h = frame.design.h;
    ModalPanel& ui = *frame.ui;

    // What fits under the header: the info, then the warning, then the changelog (three rows or none).
    const FwOfferBudget budget = fw_offer_budget(panel_h, h, n, L);
    const int cl_vis = budget.cl_vis;

    // Text column.
    int y = _TITLE_H + PAD;
    for (const std::string& line : header) {
        render::draw_text(panel, prog, line, HEADER_COL, PAD, y);
        y += P;
    }
    y += 8;
    if (budget.show_info) {
        for (const std::string& line : info) {
            render::draw_text(panel, mb, line, LINE_COL, PAD, y);
            y += L;
        }
        y += 6;
    }
    if (budget.show_warn) {
        for (const std::string& line : warn) {
            render::draw_text(panel, mb, line, WARN_COL, PAD, y);
            y += L;
        }
        y += 8;
    }

    // Changelog section.
    if (cl_vis > 0 && n > 0) {
        const render::TextSize wn = render::text_size(mb, "What's new:");
        render::draw_text(panel, mb, "What's new:", WHATS_NEW_COL, PAD, y + half(static_cast<long long>(L) - wn.h));
        // The address comes from the manifest: only what the desktop will open is offered.
        if (is_web_url(m.page_url)) {
            const render::TextSize d = render::text_size(mb, "Go to downloads page");
            ui.emplace<LinkWidget>(Rect{panel_w - PAD - d.w, y + half(static_cast<long long>(L) - d.h), d.w, d.h},
                                   "Go to downloads page", Rgb{120, 180, 255}, Rgb{160, 210, 255},
                                   WidgetAction(CommonAction::open_url, m.page_url));
        }
        y += L + 6;
        const int cl_h = cl_vis * L + 8;
        const Rect box{PAD, y, panel_w - 2 * PAD, cl_h};
        const SDL_Rect box_sdl{box.x, box.y, box.w, box.h};
        render::fill_rounded_rect(panel, box_sdl, 4, {24, 24, 30, 230}, Blend::replace);
        render::draw_rounded_rect(panel, box_sdl, 4, 1, {70, 70, 90, 255}, Blend::replace);
        m.cl_scroll = std::max<std::int64_t>(0, std::min<std::int64_t>(n - cl_vis, m.cl_scroll));
        if (const render::SurfacePtr clip = render::make_argb_surface(box.w, box.h)) {
            const int first_row = static_cast<int>(m.cl_scroll);
            const int end_row = std::min(n, first_row + cl_vis + 1);
            for (int r = first_row, k = 0; r < end_row; ++r, ++k) {
                const auto& row = rows[static_cast<std::size_t>(r)];
                if (row.text.empty()) continue;
                render::draw_text(clip.get(), mb, util::utf8_cut(row.text, MAX_ROW_CHARS), row.color, 6, 4 + k * L);
            }
            render::blit_at(clip.get(), panel, box.x, box.y);
        }
        if (n > cl_vis) {
            const int sb_h = cl_h - 4;
            const int track_x = box.x + box.w - 8;
            const int track_y = box.y + 2;
            render::fill_rounded_rect(panel, {track_x, track_y, 6, sb_h}, 3, {70, 75, 95, 255}, Blend::replace);
            const int th = std::max(16, static_cast<int>(static_cast<double>(sb_h) * cl_vis / n));
            const int top = track_y + static_cast<int>(static_cast<double>(sb_h - th) * static_cast<double>(m.cl_scroll) /
                                                       (n - cl_vis));
            render::fill_rounded_rect(panel, {track_x, top, 6, th}, 3, {120, 125, 155, 255}, Blend::replace);
        }
        m._cl_rect_local = box;
        m.cl_lines_count = n;
        m.cl_vis = cl_vis;
    }

    // Buttons, right to left, and the check box.
    const int by = panel_h - BTN_H - BTN_BOT;
    if (forced) {
        const int yes_x = panel_w - yes_w - BTN_RIGHT;
        const int file_x = yes_x - file_w - BTN_GAP;
        ui.emplace<ButtonWidget>(Rect{yes_x, by, yes_w, BTN_H}, yes_label, Rgb{45, 115, 45}, Rgb{60, 150, 60},
                                 Rgb{255, 255, 255}, Rgb{65, 65, 65}, true, WidgetAction(FwUpdateAction::yes));
        ui.emplace<ButtonWidget>(Rect{file_x, by, file_w, BTN_H}, "From File", Rgb{58, 58, 90}, Rgb{78, 78, 120},
                                 Rgb{190, 200, 220}, Rgb{65, 65, 65}, true, WidgetAction(FwUpdateAction::from_file));
    } else {
        const int no_x = panel_w - no_w - BTN_RIGHT;
        const int yes_x = no_x - yes_w - BTN_GAP;
        const int skip_x = yes_x - skip_w - BTN_GAP;
        ui.emplace<ButtonWidget>(Rect{yes_x, by, yes_w, BTN_H}, yes_label, Rgb{45, 115, 45}, Rgb{60, 150, 60},
                                 Rgb{255, 255, 255}, Rgb{65, 65, 65}, true, WidgetAction(FwUpdateAction::yes));
        ui.emplace<ButtonWidget>(Rect{no_x, by, no_w, BTN_H}, "Not Now", Rgb{90, 45, 45}, Rgb{120, 60, 60},
                                 Rgb{255, 255, 255}, Rgb{65, 65, 65}, true, WidgetAction(FwUpdateAction::no));
        ui.emplace<ButtonWidget>(Rect{skip_x, by, skip_w, BTN_H}, "Skip This Version", Rgb{58, 58, 90},
                                 Rgb{78, 78, 120}, Rgb{190, 200, 220}, Rgb{65, 65, 65}, true,
                                 WidgetAction(FwUpdateAction::skip));
        ui.emplace<CheckBoxWidget>(Rect{PAD, by - CB_SZ - 8, panel_w - 2 * PAD, CB_SZ},
                                   "Don't check for firmware updates", m.disable_checked,
                                   WidgetAction(FwUpdateAction::toggle_disable));
    }

    // Widgets drawn and the panel blitted; the changelog's hit area then follows the panel's place.
    finish_modal_frame(dialogs, m, frame);
    if (m._cl_rect_local) m.cl_rect = _modal_abs_rect(m, *m._cl_rect_local);
}

}  // namespace korvi::ui
