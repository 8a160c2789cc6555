#pragma once
// Feedback on the GUI layer: the progress overlay of long device operations
// (label, bar, percentage, firmware warnings) and the one timed toast.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared_state.h"
#include "util/color.h"

namespace korvi::render {

inline constexpr std::string_view PROGRESS_WARNING_1 = "DO NOT DISCONNECT OR POWER OFF THE DEVICE";
inline constexpr std::string_view PROGRESS_WARNING_2 = "DO NOT CLOSE KORVI DURING THE UPDATE";
inline constexpr Rgb PROGRESS_TRACK{60, 60, 60};
inline constexpr Rgb PROGRESS_FILL{60, 180, 60};
inline constexpr Rgb PROGRESS_FILL_ERROR{200, 60, 60};
inline constexpr Rgb PROGRESS_WARNING{220, 50, 50};
inline constexpr int PROGRESS_BAR_H = 24;

// A label naming "flash", "firmware" or "bootloader" in any letter case.
bool is_firmware_label(std::string_view label);

// The label line: " FAILED" on error; the counts only for a plain operation that
// has made progress on a total above 1 ("Reading  4096 / 32768").
std::string progress_label_text(const ProgressInfo& p);

// done / total within 0..1 (0 for a total of 0 or less); the label keeps the raw counts.
double progress_fraction(const ProgressInfo& p);

// The percentage, truncated: 99.9 % of the work is "99%".
std::string progress_percent_text(double fraction);

struct ProgressBar {
    SDL_Rect track;
    int fill_w = 0;
};
ProgressBar progress_bar(int gw, int gh, double fraction);

// The whole overlay: the layer dimmed, then label, bar, percentage and, for a
// firmware operation, the two warnings.
void _draw_progress(SDL_Surface* gui, int gw, int gh, const ProgressInfo& snap_prog, TTF_Font* prog_font,
                    TTF_Font* prog_warn);

// The toast: one at a time; a new one replaces the old at once; shown while the
// clock is below its deadline.
struct Toast {
    std::string _status_msg;
    Rgb _status_color{255, 255, 255};
    std::int64_t _status_until_ns = 0;

    bool visible(std::int64_t now_ns) const { return !_status_msg.empty() && now_ns < _status_until_ns; }
    friend bool operator==(const Toast&, const Toast&) = default;
};

// Box of a toast whose text is text_w x text_h: a margin of 8 around it, centred,
// 10 above the bottom edge.
SDL_Rect toast_box(int gw, int gh, int text_w, int text_h);

// The lines a toast shows on a gw x gh layer: its text whole on one line when
// it fits the layer, else wrapped onto as many lines as the layer's height
// holds (a text needing even more ends in "...").
std::vector<std::string> toast_lines(TTF_Font* toast_font, std::string_view text, int gw, int gh);

// Draws the toast when it is visible, its lines centred on the box; returns its
// box (empty when nothing was drawn).
SDL_Rect _draw_toast(SDL_Surface* gui, int gw, int gh, TTF_Font* toast_font, const Toast& toast, std::int64_t now_ns);

}  // namespace korvi::render
