/*
 * Draws one frame of a widget dialog and maps points between the GUI and the dialog's design
 * space. begin_modal_frame dims the GUI layer, sizes and centres the panel, takes a design-size
 * surface from the kept panel, paints its fill, border and title, and stores a fresh ModalPanel in
 * the record's _ui_panel for the drawer's widgets. finish_modal_frame hands that surface, its
 * placement and the dialog's opacity to the kept panel. _blit_modal_panel scales and blits a panel
 * and records rect and _design_size. _modal_local_from_gui and _modal_abs_rect convert between the
 * two spaces using that record.
 */
#include "ui/kit/modal_draw.h"

#include <algorithm>
#include <cmath>

#include "render/draw.h"
#include "skins/image.h"
#include "ui/kit/text.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

using render::Blend;

// Rounds with util::round_half_even_int, gives 0 when that yields no value, and clamps to ±2^30 so
// that later sums such as r.x plus an offset stay clear of the int limits.
int round_int(double v) {
    const auto r = util::round_half_even_int(v);
    if (!r) return 0;
    return static_cast<int>(std::clamp<std::int64_t>(*r, -(1LL << 30), 1LL << 30));
}

}  // namespace

ModalLookStyle modal_look_style(ModalLook look) {
    // The second look has a lighter dim (alpha 160), a grey fill and radius 6; every other look,
    // none included, gets the first style.
    if (look == ModalLook::second) return {{0, 0, 0, 160}, {40, 40, 40, 240}, {80, 80, 80}, 6};
    return {{0, 0, 0, 175}, {34, 34, 40, 248}, {95, 95, 115}, 8};
}

void _draw_dialog_title(GuiContext& host, SDL_Surface* panel, const std::string& title, int panel_w, int title_h) {
    // The title bar is a strip of the panel's own surface, painted with replace blending so the
    // panel fill underneath does not show through.
    render::fill_rect(panel, {0, 0, panel_w, title_h}, {28, 28, 42, 255}, Blend::replace);
    render::draw_line(panel, {0, title_h - 1}, {panel_w, title_h - 1}, {90, 90, 120, 255}, Blend::replace);
    const Surface s = render_text(host.fonts()._dlg_title_font, title, {255, 215, 80});
    // The text is centred vertically with floor_div, so an odd gap rounds down: with title_h 34
    // and a 19-pixel text, y = floor(15 / 2) = 7. A failed render leaves the bar without text.
    if (s) blit_text(panel, s, 12, static_cast<int>(util::floor_div(static_cast<long long>(title_h) - s->h, 2)));
}

ModalPanel& _begin_modal_panel(Dialogs& dialogs, DialogRecord& m, int px, int py, int panel_w, int panel_h,
                               std::optional<int> target_w, std::optional<int> target_h) {
    // Without a target size, the panel is shown at its design size.
    const int tw = target_w.value_or(panel_w);
    const int th = target_h.value_or(panel_h);
    GuiContext* host = &dialogs.gui();
    // The widget panel gets the GUI target rect plus the separate design size, so it can scale
    // pointers by their ratio. The lambda holds a raw pointer to the GuiContext, which must
    // outlive the panel. Assigning to _ui_panel replaces the previous frame's widget list.
    m._ui_panel = std::make_shared<ModalPanel>(Rect{px, py, tw, th}, [host] { host->request_hand_cursor(); },
                                               Size{panel_w, panel_h});
    return *m._ui_panel;
}

std::optional<Uint8> _modal_alpha_mod(Dialogs& dialogs) {
    std::optional<double> alpha;
    if (const std::shared_ptr<Modal> modal = dialogs.modal()) {
        // An exception from get_alpha counts as no request, so the panel is drawn as it is.
        try {
            alpha = modal->get_alpha(dialogs);
        } catch (...) {
            alpha.reset();
        }
    }
    // Finite values are truncated and clamped: 127.9 gives 127, -5 gives 0, and 300 gives 255.
    // Because 255 is full opacity, it falls through to none.
    if (alpha && std::isfinite(*alpha)) {
        const double a = std::clamp(std::trunc(*alpha), 0.0, 255.0);
        if (a < 255) return static_cast<Uint8>(a);
    } else if (alpha && std::isnan(*alpha)) {
        // Not a number: drawn as is.
    } else if (alpha && *alpha < 0) {
        // Only negative infinity reaches this branch; positive infinity falls through to none.
        return Uint8{0};
    }
    return std::nullopt;
}

void _blit_modal_panel(Dialogs& dialogs, DialogRecord& m, SDL_Surface* panel, int px, int py, int target_w,
                       int target_h) {
    // A null panel draws nothing and leaves the record as it was.
    if (!panel) return;
    const std::optional<Uint8> alpha = _modal_alpha_mod(dialogs);
    SDL_Surface* out = panel;
    render::SurfacePtr scaled;
    if (panel->w != target_w || panel->h != target_h) {
        scaled = render::make_argb_surface(target_w, target_h);
        // If the scaled surface cannot be made or smooth_scale fails (nonzero), the unscaled panel
        // is blitted instead.
        if (scaled && skins::smooth_scale(panel, scaled.get()) == 0) out = scaled.get();
    }
    // The surface's own alpha mod is saved and restored after the blit, so the requested opacity
    // applies to this blit only.
    Uint8 before = 255;
    SDL_GetSurfaceAlphaMod(out, &before);
    if (alpha) SDL_SetSurfaceAlphaMod(out, *alpha);
    const GuiLayer layer = dialogs.gui().gui_layer();
    // The backdrop is restored before the blit so the panel lands on top of it.
    dialogs.restore_backdrop();
    render::blit_at(out, layer.target, px, py);
    dialogs.note_drawn(SDL_Rect{px, py, out->w, out->h});
    SDL_SetSurfaceAlphaMod(out, before);
    // rect and _design_size are the record that later clicks are mapped through, in place of the
    // current window.
    m.rect = Rect{px, py, target_w, target_h};
    m._design_size = Size{panel->w, panel->h};
}

std::optional<Point> _modal_local_from_gui(const DialogRecord& m, int mx_g, int my_g) {
    if (!m.rect || !m.rect->contains(mx_g, my_g)) return std::nullopt;
    const Rect r = *m.rect;
    const Size d = m._design_size.value_or(Size{r.w, r.h});
    // The offset is scaled by design/target. With rect {100, 50, 400, 300}, a design of 800x600
    // and a mouse at (300, 200), the result is (200·2, 150·2) = (400, 300), truncated toward zero.
    // Without a _design_size the ratio is 1.
    const double lx = (static_cast<double>(mx_g) - r.x) * (static_cast<double>(d.w) / r.w);
    const double ly = (static_cast<double>(my_g) - r.y) * (static_cast<double>(d.h) / r.h);
    return Point{static_cast<int>(std::trunc(lx)), static_cast<int>(std::trunc(ly))};
}

Rect _modal_abs_rect(const DialogRecord& m, const Rect& l) {
    if (!m.rect) return l;
    const Rect r = *m.rect;
    const Size d = m._design_size.value_or(Size{r.w, r.h});
    // The max(1.0, …) keeps a zero design size from dividing by zero. With the rect above, the
    // design rect {400, 300, 20, 10} maps to {300, 200, 10, 5}; width and height never drop below
    // 1.
    const double sx = r.w / std::max(1.0, static_cast<double>(d.w));
    const double sy = r.h / std::max(1.0, static_cast<double>(d.h));
    return {r.x + round_int(l.x * sx), r.y + round_int(l.y * sy), std::max(1, round_int(l.w * sx)),
            std::max(1, round_int(l.h * sy))};
}

ModalFrame begin_modal_frame(Dialogs& dialogs, DialogRecord& m, ModalLook look, const ModalBounds& bounds,
                             const std::string& title, bool preserve_aspect_ratio) {
    GuiContext& host = dialogs.gui();
    const GuiLayer layer = host.gui_layer();
    const ModalLookStyle style = modal_look_style(look);
    // The layer is dimmed before anything else, so the panel is drawn over the dim.
    dialogs.dim_layer(layer, style.dim);

    ModalFrame f;
    f.size = _modal_panel_size(layer, bounds, preserve_aspect_ratio);
    f.design = _modal_design_size(f.size);
    // Centring uses floor_div: a layer 1280 wide with an 801-pixel target gives px = floor(479 /
    // 2) = 239. A target wider than the layer gives a negative px.
    f.px = static_cast<int>(util::floor_div(static_cast<long long>(layer.gui_w) - f.size.target_w, 2));
    f.py = static_cast<int>(util::floor_div(static_cast<long long>(layer.gui_h) - f.size.target_h, 2));
    // The surface comes from the kept panel at design size. If none is given, painting is skipped
    // but the widget panel is still made, and finish_modal_frame then does nothing.
    f.panel = dialogs.kept_panel().take_surface(f.design.w, f.design.h);
    if (f.panel) {
        const SDL_Rect all{0, 0, f.design.w, f.design.h};
        render::fill_rect(f.panel.get(), all, style.fill, Blend::replace);
        // The border is drawn fully opaque, whatever the look's fill alpha.
        const Rgba border{style.border.r, style.border.g, style.border.b, 255};
        render::draw_rounded_rect(f.panel.get(), all, style.radius, 1, border, Blend::replace);
        _draw_dialog_title(host, f.panel.get(), title, f.design.w);
    }
    // f.ui points into m._ui_panel and stays valid only while the record holds that panel.
    f.ui = &_begin_modal_panel(dialogs, m, f.px, f.py, f.design.w, f.design.h, f.size.target_w, f.size.target_h);
    return f;
}

void finish_modal_frame(Dialogs& dialogs, DialogRecord& m, ModalFrame& f) {
    // A frame without a surface is neither blitted nor handed on.
    if (!f.panel) return;
    const PanelPlacement at{f.px, f.py, f.size.target_w, f.size.target_h, _modal_alpha_mod(dialogs)};
    // The frame gives up its surface to the kept panel, so f.panel must not be used after this
    // call.
    dialogs.kept_panel().finish(dialogs, m, std::move(f.panel), m._ui_panel, at);
}

Point frame_hover_point(const GuiContext& gui, const ModalFrame& f) {
    // An empty target would divide by zero, so it returns (0, 0).
    if (f.size.target_w <= 0 || f.size.target_h <= 0) return {0, 0};
    const Point mouse = gui.mouse_gui();
    // Unlike _modal_local_from_gui, this does not check that the mouse is over the panel, so
    // points outside give coordinates outside the design range, negative ones included.
    return {static_cast<int>(std::trunc((static_cast<double>(mouse.x) - f.px) * f.design.w / f.size.target_w)),
            static_cast<int>(std::trunc((static_cast<double>(mouse.y) - f.py) * f.design.h / f.size.target_h))};
}

}  // namespace korvi::ui
