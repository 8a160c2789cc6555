/*
 * Draws the first-run skins wizard each frame from a snapshot of its download job and handles its
 * buttons. The draw picks one of three screens from the job state: progress while downloading or
 * extracting, failure on error, and the choice screen otherwise, including before any job exists.
 * Each action reads the same state as a guard. Download runs only when nothing is running, retry
 * only after an error, and cancel only while running. Browse posts an event and leaves the wizard
 * open, and skip closes the wizard and may open the startup help. needs_first_run_skins_wizard
 * decides at start-up whether the wizard is shown at all.
 */
#include "ui/dialogs/first_run_skins_dialog.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/settings.h"
#include "render/draw.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "util/path_text.h"
#include "util/utf8.h"

namespace korvi::ui {

namespace {

using render::Blend;

constexpr ModalBounds BOUNDS{560, 560, 400, 400};
// A failure text longer than ERROR_MAX code points is cut to ERROR_CUT plus "…": 100 code points
// show as 78, while exactly 80 show whole.
constexpr std::size_t ERROR_MAX = 80;
constexpr std::size_t ERROR_CUT = 77;

// The text centred on the panel with its top at y; returns its height.
int centred(SDL_Surface* panel, TTF_Font* font, const std::string& text, Rgb color, int y) {
    const Surface s = render_text(font, text, color);
    const int w = surface_w(s);
    blit_text(panel, s, (panel->w - w) / 2, y);
    // When render_text gives no surface, the font height is returned instead, so the lines below
    // still move down.
    return s ? surface_h(s) : font_height(font);
}

void draw_progress(Dialogs& d, ModalFrame& f, const SkinsJobView& v) {
    const DialogFonts& fonts = d.gui().fonts();
    SDL_Surface* panel = f.panel.get();
    const int W = f.design.w, H = f.design.h;
    // Content starts 24 pixels below the title bar.
    int y = _TITLE_H + 24;
    const std::string heading =
        v.state == SkinsDownloadState::downloading ? "Downloading skins\u2026" : "Extracting skins\u2026";
    y += centred(panel, fonts._prog_font, heading, {255, 220, 120}, y) + 18;
    const double p = v.progress;
    const int bar_w = W - 64;
    render::fill_rounded_rect(panel, {32, y, bar_w, 18}, 4, {55, 55, 65, 255}, Blend::replace);
    if (p > 0) {
        // The fill is capped at the full bar and is never narrower than 8 pixels once progress is
        // above zero. With bar_w 496, p 0.01 gives 4 and is raised to 8, and p 1.5 gives 496.
        const int fill = std::max(8, static_cast<int>(bar_w * std::min(p, 1.0)));
        render::fill_rounded_rect(panel, {32, y, fill, 18}, 4, {70, 130, 220, 255}, Blend::replace);
    }
    // The percentage is truncated, not rounded: 0.999 shows "99 %".
    const std::string pct = std::to_string(static_cast<long long>(p * 100)) + " %";
    const Surface t = render_text(fonts._mb_font, pct, {220, 220, 220});
    // Centres the percentage both ways inside the 18-pixel bar.
    blit_text(panel, t, W / 2 - surface_w(t) / 2, y + (18 - surface_h(t)) / 2);
    y += 34;
    centred(panel, fonts._mb_font, "This may take a moment...", {160, 160, 175}, y);
    f.ui->emplace<ButtonWidget>(Rect{W / 2 - 50, H - 46, 100, 28}, "Cancel", ButtonStyle::wizard_cancel, true,
                                WidgetAction(FirstRunAction::cancel));
}

void draw_error(Dialogs& d, ModalFrame& f, const SkinsJobView& v) {
    const DialogFonts& fonts = d.gui().fonts();
    SDL_Surface* panel = f.panel.get();
    const int W = f.design.w, H = f.design.h;
    int y = _TITLE_H + 24;
    y += centred(panel, fonts._prog_font, "Download failed", {220, 100, 80}, y) + 10;
    y += centred(panel, fonts._mb_font, first_run_error_line(v.error), {200, 160, 160}, y) + 20;
    y += centred(panel, fonts._mb_font, "Please check your internet connection and try again,", {175, 175, 190}, y) + 4;
    centred(panel, fonts._mb_font, "or point Korvi to a local skins directory using the button below.",
            {175, 175, 190}, y);
    // Two 200-wide buttons with a 16-pixel gap, centred together. With W 560, bx is 72, the second
    // starts at 288 and ends at 488.
    const int bx = (W - 2 * 200 - 16) / 2;
    f.ui->emplace<ButtonWidget>(Rect{bx, H - 88, 200, 30}, "Try Again", ButtonStyle::wizard_retry, true,
                                WidgetAction(FirstRunAction::retry));
    f.ui->emplace<ButtonWidget>(Rect{bx + 216, H - 88, 200, 30}, "Browse", ButtonStyle::wizard_browse, true,
                                WidgetAction(FirstRunAction::browse));
    f.ui->emplace<ButtonWidget>(Rect{W / 2 - 50, H - 46, 100, 24}, "Skip for now", ButtonStyle::wizard_skip, true,
                                WidgetAction(FirstRunAction::skip));
}

void draw_choice(Dialogs& d, ModalFrame& f) {
    GuiContext& gui = d.gui();
    SkinHost& skins = d.skins();
    const DialogFonts& fonts = gui.fonts();
    SDL_Surface* panel = f.panel.get();
    const int W = f.design.w, H = f.design.h;
    int y = _TITLE_H + 16;
    // The logo is drawn only when the skin host has one with a positive height; this also keeps
    // the scale division from being by zero.
    if (SDL_Surface* raw = skins.wizard_logo(); raw && raw->h > 0) {
        // Height is at most 56 or a sixth of the panel. The width keeps the logo's proportions and
        // is at least 1.
        const int lh = std::min(56, H / 6);
        const double scale = static_cast<double>(lh) / raw->h;
        const int lw = std::max(1, static_cast<int>(raw->w * scale));
        render::SurfacePtr scaled = render::make_argb_surface(lw, lh);
        if (scaled) {
            // Blend mode none during the scaled copy, so the logo's pixels and alpha are copied
            // into the new surface rather than blended onto it. The logo's own mode is set back to
            // blend afterwards.
            SDL_SetSurfaceBlendMode(raw, SDL_BLENDMODE_NONE);
            SDL_Rect dst{0, 0, lw, lh};
            SDL_BlitScaled(raw, nullptr, scaled.get(), &dst);
            SDL_SetSurfaceBlendMode(raw, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_BLEND);
            render::blit_at(scaled.get(), panel, (W - lw) / 2, y);
        }
        // The space is kept even when the scaled surface could not be made.
        y += lh + 10;
    }
    y += centred(panel, fonts._prog_font, "First, please point Korvi to your skins directory.", {255, 220, 120}, y) + 10;
    for (const char* line : {"If you don't have an existing skins folder, you can also",
                             "download the example skins collection automatically.",
                             "You can add or change skin directories later from the Skin menu."})
        y += centred(panel, fonts._mb_font, line, {185, 185, 200}, y) + 3;
    y += 10;
    const int bw = W - 80, bx = (W - bw) / 2;
    f.ui->emplace<ButtonWidget>(Rect{bx, y, bw, 36}, "Browse for an Existing Skins Directory",
                                ButtonStyle::wizard_browse_choice, true, WidgetAction(FirstRunAction::browse));
    y += 46;
    f.ui->emplace<ButtonWidget>(Rect{bx, y, bw, 36}, "Download the Example Skins Collection",
                                ButtonStyle::wizard_download_choice, true, WidgetAction(FirstRunAction::download));
    y += 50;
    f.ui->emplace<ButtonWidget>(Rect{W / 2 - 55, y, 110, 24}, "Skip for now", ButtonStyle::wizard_skip_choice, true,
                                WidgetAction(FirstRunAction::skip));
}

}  // namespace

std::string first_run_error_line(const std::string& error) {
    // Sanitised first, so the length and the cut are counted in code points of valid UTF-8.
    const std::string text = util::utf8_sanitize(error);
    if (util::utf8_length(text) <= ERROR_MAX) return text;
    return util::utf8_cut(text, ERROR_CUT) + "\u2026";
}

bool needs_first_run_skins_wizard(const std::string& app_base_dir, const Settings& settings) {
    std::error_code ec;
    // An existing skins folder under the base directory ends the check. A filesystem error is
    // reported through ec and treated as "not a directory".
    if (std::filesystem::is_directory(util::u8_path(app_base_dir) / "skins", ec)) return false;
    const Json dirs = settings.get("skins_dirs", Json::array());
    // A skins_dirs setting that is not an array counts as having no search folder.
    if (!dirs.is_array()) return true;
    for (const auto& d : dirs) {
        if (!d.is_string()) continue;
        const std::string s = d.get<std::string>();
        // Entries that are not text are skipped. The first entry with any non-whitespace character
        // is enough to skip the wizard; empty and all-whitespace entries do not count.
        if (s.find_first_not_of(" \t\r\n\f\v") != std::string::npos) return false;
    }
    return true;
}

void _draw_first_run_skins_modal(Dialogs& d, FirstRunSkinsRecord& m) {
    // With no job yet, a default view is used.
    const SkinsJobView v = m.job ? m.job->view() : SkinsJobView{};
    ModalFrame f = begin_modal_frame(d, m, ModalLook::first, BOUNDS, "Welcome to Korvi");
    // When there is no panel, nothing is drawn and finish_modal_frame is not called.
    if (!f.panel) return;
    switch (v.state) {
        case SkinsDownloadState::downloading:
        case SkinsDownloadState::extracting: draw_progress(d, f, v); break;
        case SkinsDownloadState::error: draw_error(d, f, v); break;
        default: draw_choice(d, f); break;
    }
    finish_modal_frame(d, m, f);
}

std::shared_ptr<FirstRunSkinsRecord> _open_first_run_skins_modal(Dialogs& dialogs) {
    auto m = std::make_shared<FirstRunSkinsRecord>();
    ModalCallbacks<FirstRunSkinsRecord> cb;
    cb.draw = _draw_first_run_skins_modal;
    dialogs.open(make_typed_modal(m, std::move(cb), false));
    return m;
}

bool first_run_skins_action(Dialogs& dialogs, const std::shared_ptr<FirstRunSkinsRecord>& m,
                            const WidgetAction& action) {
    Services& services = dialogs.services();
    SkinHost& skins = dialogs.skins();
    HelpHost& help = dialogs.help();
    // The state is read once; every guard below tests this one snapshot.
    const SkinsDownloadState state = m->job ? m->job->view().state : SkinsDownloadState::none;
    const bool running = state == SkinsDownloadState::downloading || state == SkinsDownloadState::extracting;
    if (action.id == FirstRunAction::download) {
        if (running) return false;  // one download at a time
        // Replaces the record's job pointer, dropping the previous attempt.
        m->job = skins.start_skins_download();
        return true;
    }
    if (action.id == FirstRunAction::retry) {
        if (state != SkinsDownloadState::error) return false;
        m->job = skins.start_skins_download();
        return true;
    }
    if (action.id == FirstRunAction::cancel) {
        if (!running) return false;
        // While running, job cannot be null, because the state came from it.
        m->job->cancel();
        return true;
    }
    if (action.id == FirstRunAction::browse) {
        services.post(UiEvent{UiEventKind::skin_dirs_add, {}});
        return true;
    }
    if (action.id == FirstRunAction::skip) {
        // Closes only when this wizard is still the open dialog, so skip never closes another one.
        if (auto open = dialogs.modal(); open && open->record() == m) dialogs.close();
        // Startup help opens unless the setting is present and false.
        if (services.settings().get_bool("show_startup_help", true)) help.open_startup_help_modal();
        return true;
    }
    return false;
}

}  // namespace korvi::ui
