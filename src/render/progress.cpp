/*
 * Draws the progress overlay and the toast on the GUI layer, with the layout worked out in
 * functions kept apart from the drawing. _draw_progress dims the whole layer, then builds the
 * fraction, bar and label from one ProgressInfo snapshot. The label goes above the bar; the
 * percentage and, for firmware labels, two warning lines go below it. _draw_toast renders each
 * wrapped line first to find the widest and tallest, then sizes the box with toast_box and blits
 * the lines one line skip apart. Centring halves with floor division.
 */
#include "render/progress.h"

#include <algorithm>
#include <cctype>

#include "render/draw.h"
#include "render/text.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi::render {
namespace {

constexpr Rgba DIM{0, 0, 0, 180};
constexpr Rgb WHITE{255, 255, 255};
constexpr int TOAST_MARGIN = 8;
constexpr int TOAST_BOTTOM_GAP = 10;

// Floor division rounds toward minus infinity: -5 gives -3 where plain int division gives -2. A
// text wider than the layer therefore still lands consistently left of centre.
int half_floor(std::int64_t v) { return static_cast<int>(util::floor_div(v, 2)); }

// Draws the text centred on x = gw // 2 at y; returns its height.
int draw_centred(SDL_Surface* gui, TTF_Font* font, std::string_view text, Rgb color, int gw, int y) {
    const TextSize size = text_size(font, text);
    draw_text(gui, font, text, color, half_floor(gw) - half_floor(size.w), y);
    return size.h;
}

}  // namespace

bool is_firmware_label(std::string_view label) {
    // The search runs on the lower-cased label, so "Firmware" and "FLASH" both match.
    const std::string lower = util::ascii_lower(label);
    for (std::string_view word : {"flash", "firmware", "bootloader"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

std::string progress_label_text(const ProgressInfo& p) {
    if (p.error) return p.label + " FAILED";
    // A firmware label stays bare even while counting. So do a label with nothing done yet and a
    // label whose total is 0 or 1.
    if (is_firmware_label(p.label) || p.done == 0 || p.total <= 1) return p.label;
    return p.label + "  " + std::to_string(p.done) + " / " + std::to_string(p.total);
}

double progress_fraction(const ProgressInfo& p) {
    // A total of zero or less gives 0 instead of dividing by it.
    if (p.total <= 0) return 0.0;
    return std::clamp(static_cast<double>(p.done) / static_cast<double>(p.total), 0.0, 1.0);
}

std::string progress_percent_text(double fraction) {
    // The product is truncated: 0.999 * 100 = 99.9 gives "99%".
    return std::to_string(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100)) + "%";
}

ProgressBar progress_bar(int gw, int gh, double fraction) {
    // The bar is half the layer wide but at least 200: gw 300 gives 200, gw 800 gives 400. The
    // track is then centred in both directions.
    const int bar_w = std::max(200, half_floor(gw));
    ProgressBar bar;
    bar.track = {half_floor(static_cast<std::int64_t>(gw) - bar_w), half_floor(static_cast<std::int64_t>(gh) - PROGRESS_BAR_H),
                 bar_w, PROGRESS_BAR_H};
    // The fill is truncated: 400 * 0.375 gives 150 pixels.
    bar.fill_w = static_cast<int>(bar_w * std::clamp(fraction, 0.0, 1.0));
    return bar;
}

void _draw_progress(SDL_Surface* gui, int gw, int gh, const ProgressInfo& snap_prog, TTF_Font* prog_font,
                    TTF_Font* prog_warn) {
    if (!gui) return;
    fill_rect(gui, {0, 0, gw, gh}, DIM, Blend::blend);
    const double pct = progress_fraction(snap_prog);
    const ProgressBar bar = progress_bar(gw, gh, pct);
    const SDL_Rect& t = bar.track;

    const std::string label = progress_label_text(snap_prog);
    const TextSize label_size = text_size(prog_font, label);
    // The label sits centred, 6 pixels above the track.
    draw_text(gui, prog_font, label, WHITE, half_floor(gw) - half_floor(label_size.w), t.y - label_size.h - 6);

    fill_rounded_rect(gui, t, 4, {PROGRESS_TRACK.r, PROGRESS_TRACK.g, PROGRESS_TRACK.b, 255}, Blend::blend);
    // A fill of zero width is skipped.
    if (bar.fill_w > 0) {
        const Rgb fill = snap_prog.error ? PROGRESS_FILL_ERROR : PROGRESS_FILL;
        fill_rounded_rect(gui, {t.x, t.y, bar.fill_w, t.h}, 4, {fill.r, fill.g, fill.b, 255}, Blend::blend);
    }
    const int pct_h = draw_centred(gui, prog_font, progress_percent_text(pct), WHITE, gw, t.y + t.h + 4);

    if (!is_firmware_label(snap_prog.label)) return;
    // The warnings start 8 pixels below the percentage line.
    const int warn_y = t.y + t.h + 4 + pct_h + 8;
    const int first_h = draw_centred(gui, prog_warn, PROGRESS_WARNING_1, PROGRESS_WARNING, gw, warn_y);
    draw_centred(gui, prog_warn, PROGRESS_WARNING_2, PROGRESS_WARNING, gw, warn_y + first_h + 2);
}

SDL_Rect toast_box(int gw, int gh, int text_w, int text_h) {
    const int tw = text_w + 2 * TOAST_MARGIN, th = text_h + 2 * TOAST_MARGIN;
    return {half_floor(static_cast<std::int64_t>(gw) - tw), gh - th - TOAST_BOTTOM_GAP, tw, th};
}

std::vector<std::string> toast_lines(TTF_Font* toast_font, std::string_view text, int gw, int gh) {
    if (!toast_font) return {};
    // As many lines as keep the box's top on the layer, and always one.
    const int line_h = font_height(toast_font), skip = std::max(1, font_line_skip(toast_font));
    // room is the height above the first line that still keeps the box on the layer, and each
    // further line costs one skip. With gh 100, line_h 20 and skip 22: room = 54, 54 / 22 = 2, so
    // 3 lines. Those need 64 + 16 = 80 pixels, and the top lands at y = 10.
    const int room = gh - TOAST_BOTTOM_GAP - 2 * TOAST_MARGIN - line_h;
    const std::size_t max_lines = room > 0 ? static_cast<std::size_t>(room / skip) + 1 : 1;
    return wrap_to_width(toast_font, text, gw - 2 * TOAST_MARGIN, max_lines);
}

SDL_Rect _draw_toast(SDL_Surface* gui, int gw, int gh, TTF_Font* toast_font, const Toast& toast, std::int64_t now_ns) {
    if (!gui || !toast_font || !toast.visible(now_ns)) return {0, 0, 0, 0};
    // Status texts can carry device or file names and tell how to recover:
    // they are wrapped to the layer, never cut.
    std::vector<SurfacePtr> rendered;
    int text_w = 0, text_h = 0;
    for (const std::string& line : toast_lines(toast_font, toast._status_msg, gw, gh)) {
        SurfacePtr s = render_text(toast_font, line, toast._status_color);
        // A line that fails to render is left out, and the box shrinks to the rest.
        if (!s) continue;
        text_w = std::max(text_w, s->w);
        text_h = std::max(text_h, s->h);
        rendered.push_back(std::move(s));
    }
    if (rendered.empty()) return {0, 0, 0, 0};
    const int skip = std::max(1, font_line_skip(toast_font));
    // The total height is the tallest line plus one skip for each further line.
    text_h += static_cast<int>(rendered.size() - 1) * skip;
    const SDL_Rect box = toast_box(gw, gh, text_w, text_h);
    fill_rect(gui, box, DIM, Blend::blend);
    int y = box.y + TOAST_MARGIN;
    for (const SurfacePtr& s : rendered) {
        // Each line is centred within the widest line's width.
        blit_at(s.get(), gui, box.x + TOAST_MARGIN + half_floor(text_w - s->w), y);
        y += skip;
    }
    return box;
}

}  // namespace korvi::render
