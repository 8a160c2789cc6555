#pragma once
// The drawing protocol of a widget dialog frame: dim the GUI layer, size and
// centre the dialog, draw it at its design size onto a panel surface (fill,
// border, title bar, widgets), then blit the panel scaled to its target size and
// record where it went. Clicks and wheel turns between frames are mapped with
// that record (`rect`, `_design_size`), never with the current window. The
// frames of begin_modal_frame and finish_modal_frame keep their panel between
// frames and draw again only what changed (kept_panel.h).
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "render/surface.h"
#include "ui/kit/geometry.h"
#include "ui/kit/modal.h"
#include "ui/kit/panel.h"
#include "ui/kit/record.h"
#include "ui/kit/sizing.h"
#include "util/color.h"

namespace korvi::ui {

inline constexpr int _TITLE_H = 34;

struct ModalLookStyle {
    Rgba dim;
    Rgba fill;
    Rgb border;
    int radius;
};
ModalLookStyle modal_look_style(ModalLook look);

void _draw_dialog_title(GuiContext& host, SDL_Surface* panel, const std::string& title, int panel_w,
                        int title_h = _TITLE_H);

// A fresh widget panel for this frame, stored in the record.
ModalPanel& _begin_modal_panel(Dialogs& dialogs, DialogRecord& m, int px, int py, int panel_w, int panel_h,
                               std::optional<int> target_w = std::nullopt, std::optional<int> target_h = std::nullopt);

// The opacity the open dialog asks its panel to be blitted at; none: as it is.
std::optional<Uint8> _modal_alpha_mod(Dialogs& dialogs);

// Blits the panel (scaled when its size differs from the target) onto the GUI
// layer and records rect and _design_size.
void _blit_modal_panel(Dialogs& dialogs, DialogRecord& m, SDL_Surface* panel, int px, int py, int target_w,
                       int target_h);

// GUI space to design space; none before the first draw or off the panel.
std::optional<Point> _modal_local_from_gui(const DialogRecord& m, int mx_g, int my_g);
// Design space to GUI space; the rectangle unchanged before the first draw.
Rect _modal_abs_rect(const DialogRecord& m, const Rect& local_rect);

// One frame of a widget dialog. begin dims the GUI layer, sizes the panel for
// the layer and the bounds, centres it, fills and outlines it in the look's
// colours, draws the title, and starts the frame's widget list. The drawer
// then draws into `panel` in design coordinates and adds widgets to `ui`;
// finish draws the widgets (hover from the mouse) and blits the panel, scaled
// to its target size, recording where it went.
struct ModalFrame {
    render::SurfacePtr panel;
    ModalPanel* ui = nullptr;
    ModalSize size;
    Size design;
    int px = 0, py = 0;
};
ModalFrame begin_modal_frame(Dialogs& dialogs, DialogRecord& m, ModalLook look, const ModalBounds& bounds,
                             const std::string& title, bool preserve_aspect_ratio = true);
void finish_modal_frame(Dialogs& dialogs, DialogRecord& m, ModalFrame& frame);
// The mouse in the frame's design space, (0, 0) for an empty target, for
// drawing hover states by hand; the widgets take theirs from the panel.
Point frame_hover_point(const GuiContext& gui, const ModalFrame& frame);

}  // namespace korvi::ui
