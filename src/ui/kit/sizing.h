#pragma once
// How big a dialog is drawn: the sizing matrix turns the dialog's bounds and the
// window into a target size on the GUI layer and a UI scale; the design size is
// the layout size the dialog is drawn at before its panel is scaled to the target.
#include "ui/kit/geometry.h"
#include "ui/kit/host.h"

namespace korvi::ui {

struct ModalBounds {
    int min_w = 1, max_w = 1, min_h = 1, max_h = 1;
};

struct ModalSize {
    int target_w = 1;
    int target_h = 1;
    double ui_scale = 1.0;
    // No design side is laid out beyond this: without preserve_aspect_ratio a very
    // flat window would otherwise ask for panels of hundreds of megabytes.
    Size design_cap{1, 1};
};

// Four times the dialog's largest layout in each axis.
inline constexpr int DESIGN_CAP_FACTOR = 4;

ModalSize _modal_panel_size(const GuiLayer& layer, int min_w, int max_w, int min_h, int max_h,
                            bool preserve_aspect_ratio = true, int margin_w = 0, int margin_h = 0);
inline ModalSize _modal_panel_size(const GuiLayer& layer, const ModalBounds& b, bool preserve_aspect_ratio = true,
                                   int margin_w = 0, int margin_h = 0) {
    return _modal_panel_size(layer, b.min_w, b.max_w, b.min_h, b.max_h, preserve_aspect_ratio, margin_w, margin_h);
}

// target / max(1e-6, ui_scale), rounded half to even, at least 1.
Size _modal_design_size(int target_w, int target_h, double ui_scale);
// The same, then held within size.design_cap.
Size _modal_design_size(const ModalSize& size);

}  // namespace korvi::ui
