/*
 * Turns a dialog's bounds and the window into the size it is shown at and the layout size it is
 * drawn at. _modal_panel_size sorts the window's width and height, after margins, each into three
 * bands: at or above the maximum, at or below the minimum, or between. The pair picks one of nine
 * cases. The result is divided by the GUI scale and capped at the GUI layer. The UI scale drops
 * below 1 only when the window is under a minimum. _modal_design_size divides that target by the
 * UI scale and caps the result at design_cap.
 */
#include "ui/kit/sizing.h"

#include <algorithm>
#include <climits>

#include "util/numeric.h"

namespace korvi::ui {
namespace {

// Rounded half to even and held within [lo, hi]; non-finite values go to the bound.
int round_clamped(double v, int lo, int hi) {
    const auto r = util::round_half_even_int(v);
    // An empty rounding result sends negative values to lo and all others, NaN included, to hi.
    if (!r) return v < 0 ? lo : hi;
    return static_cast<int>(std::clamp<std::int64_t>(*r, lo, hi));
}

int cap_mul(int v, int factor) {
    // Saturates at INT_MAX instead of overflowing; factor must be positive for the division, e.g.
    // 600 * 4 gives 2400.
    return v > INT_MAX / factor ? INT_MAX : v * factor;
}

}  // namespace

ModalSize _modal_panel_size(const GuiLayer& layer, int min_w_in, int max_w_in, int min_h_in, int max_h_in,
                            bool preserve_aspect_ratio, int margin_w, int margin_h) {
    // Bounds are repaired first: each minimum is at least 1 and each maximum at least its minimum,
    // so min 300 with max 0 becomes 300..300.
    const int min_w = std::max(1, min_w_in);
    const int max_w = std::max(min_w, max_w_in);
    const int min_h = std::max(1, min_h_in);
    const int max_h = std::max(min_h, max_h_in);
    const double win_w = std::max(1.0, static_cast<double>(layer.win_w) - margin_w);
    const double win_h = std::max(1.0, static_cast<double>(layer.win_h) - margin_h);
    const double mnw = min_w, mxw = max_w, mnh = min_h, mxh = max_h;

    // When min equals max, a window of exactly that size is both in the max band and the min band;
    // the max cases are tested first, so they win.
    const bool w_max = win_w >= mxw, w_min = win_w <= mnw, w_mid = mnw < win_w && win_w < mxw;
    const bool h_max = win_h >= mxh, h_min = win_h <= mnh, h_mid = mnh < win_h && win_h < mxh;
    const bool keep = preserve_aspect_ratio;

    double out_w = 0, out_h = 0;
    if (w_max && h_max) {  // 1
        out_w = mxw, out_h = mxh;
    } else if (w_max && h_mid) {  // 2
        out_w = mxw, out_h = win_h;
    } else if (w_mid && h_max) {  // 3
        out_w = win_w, out_h = mxh;
    } else if (w_max && h_min) {  // 4
        const double s = win_h / mnh;
        out_w = keep ? mxw * s : mxw, out_h = win_h;
    } else if (w_min && h_max) {  // 5
        const double s = win_w / mnw;
        out_w = win_w, out_h = keep ? mxh * s : mxh;
    } else if (w_mid && h_mid) {  // 6
        out_w = win_w, out_h = win_h;
    } else if (w_min && h_min) {  // 7
        // Example with keep: min 400x300 and window 200x240 give s = min(0.5, 0.8) = 0.5, so the
        // output is 200x150.
        const double s = std::min(win_w / mnw, win_h / mnh);
        out_w = keep ? mnw * s : win_w, out_h = keep ? mnh * s : win_h;
    } else if (w_min && h_mid) {  // 8
        const double s = win_w / mnw;
        out_w = mnw * s, out_h = keep ? win_h * s : win_h;
    } else {  // 9: w_mid && h_min
        const double s = win_h / mnh;
        out_w = keep ? win_w * s : win_w, out_h = mnh * s;
    }

    // The floor keeps the division finite; e.g. out_w 800 at gui_scale 2 gives 400, then it is
    // capped at gui_w.
    const double gs = std::max(1e-09, layer.gui_scale);
    ModalSize r;
    r.target_w = std::min(round_clamped(out_w / gs, 1, INT_MAX), std::max(1, layer.gui_w));
    r.target_h = std::min(round_clamped(out_h / gs, 1, INT_MAX), std::max(1, layer.gui_h));
    // Once both axes meet their minimums the scale is exactly 1, even where keep stretches a side;
    // otherwise it is the smaller output/min ratio, 0.5 in the example above.
    if (win_w >= mnw && win_h >= mnh)
        r.ui_scale = 1.0;
    else
        r.ui_scale = std::clamp(std::min(out_w / mnw, out_h / mnh), 0.0, 1.0);
    r.design_cap = {cap_mul(max_w, DESIGN_CAP_FACTOR), cap_mul(max_h, DESIGN_CAP_FACTOR)};
    return r;
}

Size _modal_design_size(int target_w, int target_h, double ui_scale) {
    // The floor keeps a zero scale finite: target 200 at ui_scale 0.5 gives a design width of 400.
    const double s = std::max(1e-06, ui_scale);
    return {round_clamped(target_w / s, 1, INT_MAX), round_clamped(target_h / s, 1, INT_MAX)};
}

Size _modal_design_size(const ModalSize& size) {
    Size d = _modal_design_size(size.target_w, size.target_h, size.ui_scale);
    // A non-positive cap counts as 1.
    d.w = std::min(d.w, std::max(1, size.design_cap.w));
    d.h = std::min(d.h, std::max(1, size.design_cap.h));
    return d;
}

}  // namespace korvi::ui
