/*
 * Holds one frame's widgets in the order they were added. Pointers are mapped from GUI space into
 * design space through the panel rect and the design size. From the same list the panel derives
 * the hover flags, draws the widgets and resolves clicks. PanelTextWidget is an entry that only
 * draws text, which keeps its place in the drawing order without ever being hovered or clicked.
 */
#include "ui/kit/panel.h"

#include <algorithm>
#include <climits>

#include "render/text.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

int trunc_clamped(double v) {
    const auto t = util::trunc_to_int(v);
    // A value trunc_to_int cannot convert becomes INT_MIN when negative and INT_MAX otherwise.
    if (!t) return v < 0 ? INT_MIN : INT_MAX;
    return static_cast<int>(std::clamp<std::int64_t>(*t, INT_MIN, INT_MAX));
}

}  // namespace

PanelTextWidget::PanelTextWidget(TTF_Font* font, std::string text, Rgb color, int x, int y)
    : ModalWidget(Rect{}, false), font(font), text(std::move(text)), color(color), x(x), y(y) {}

void PanelTextWidget::draw(SDL_Surface* panel, GuiContext&, bool) const {
    render::draw_text(panel, font, text, color, x, y);
}

// Equal only to another PanelTextWidget with the same font pointer, text, colour and position.
bool PanelTextWidget::draws_like(const ModalWidget& other) const {
    const auto* o = dynamic_cast<const PanelTextWidget*>(&other);
    return o && o->font == font && o->text == text && o->color == color && o->x == x && o->y == y;
}

std::optional<Rect> PanelTextWidget::drawn_area(GuiContext&) const { return text_area(font, text, x, y); }

ModalPanel::ModalPanel(const Rect& panel_rect_gui, std::function<void()> set_hand_cursor,
                       std::optional<Size> design_size)
    : _panel_rect_gui(panel_rect_gui), _set_hand_cursor(std::move(set_hand_cursor)) {
    // The design size defaults to the GUI rect's size and is kept at least 1 in each dimension.
    const Size d = design_size.value_or(Size{panel_rect_gui.w, panel_rect_gui.h});
    _design_w = std::max(1, d.w);
    _design_h = std::max(1, d.h);
}

Point ModalPanel::_to_local_design(int mx_g, int my_g) const {
    double lx = static_cast<double>(mx_g) - _panel_rect_gui.x;
    double ly = static_cast<double>(my_g) - _panel_rect_gui.y;
    // For an empty rect, the offset is returned unscaled rather than divided by zero.
    if (_panel_rect_gui.w > 0 && _panel_rect_gui.h > 0) {
        lx *= static_cast<double>(_design_w) / _panel_rect_gui.w;
        ly *= static_cast<double>(_design_h) / _panel_rect_gui.h;
    }
    return {trunc_clamped(lx), trunc_clamped(ly)};
}

std::vector<bool> ModalPanel::hover_flags(int mx_g, int my_g) const {
    const Point p = _to_local_design(mx_g, my_g);
    std::vector<bool> flags;
    flags.reserve(_widgets.size());
    bool excl_taken = false;
    for (const auto& w : _widgets) {
        // A disabled widget is never hovered.
        bool hovered = w->enabled && w->contains(p.x, p.y);
        if (w->exclusive_hover()) {
            // Of the overlapping exclusive widgets, only the first enabled one under the pointer
            // is flagged; a later one over the same point stays unhovered.
            hovered = hovered && !excl_taken;
            if (hovered) excl_taken = true;
        }
        flags.push_back(hovered);
    }
    return flags;
}

void ModalPanel::draw_widgets(SDL_Surface* panel, GuiContext& owner, int mx_g, int my_g) {
    const std::vector<bool> flags = hover_flags(mx_g, my_g);
    // The cursor is requested before drawing, using the same flags the drawing uses.
    request_cursor(flags);
    draw_widgets(panel, owner, flags);
}

void ModalPanel::request_cursor(const std::vector<bool>& flags) const {
    // Without a callback nothing is requested; with one, it is called once per hovered widget that
    // wants the hand cursor.
    if (!_set_hand_cursor) return;
    for (std::size_t i = 0; i < _widgets.size() && i < flags.size(); ++i)
        if (flags[i] && _widgets[i]->wants_hand_cursor) _set_hand_cursor();
}

void ModalPanel::draw_widgets(SDL_Surface* panel, GuiContext& owner, const std::vector<bool>& flags,
                              const std::vector<bool>* which) const {
    for (std::size_t i = 0; i < _widgets.size(); ++i) {
        // A `which` shorter than the widget list skips the remaining widgets, and missing flags
        // count as not hovered.
        if (which && (i >= which->size() || !(*which)[i])) continue;
        _widgets[i]->draw(panel, owner, i < flags.size() && flags[i]);
    }
}

std::optional<WidgetAction> ModalPanel::click(int mx_g, int my_g) const {
    const ModalWidget* w = widget_at(mx_g, my_g);
    if (!w) return std::nullopt;
    // The widget's action may itself be empty, in which case the click does nothing.
    return w->get_action();
}

const ModalWidget* ModalPanel::widget_at(int mx_g, int my_g, Hit hit) const {
    if (!_panel_rect_gui.contains(mx_g, my_g)) return nullptr;
    const Point p = _to_local_design(mx_g, my_g);
    const auto counts = [hit](const ModalWidget& w) { return w.enabled || hit == Hit::disabled_too; };
    // An exclusive widget, first added first, wins over all others.
    for (const auto& w : _widgets)
        if (w->exclusive_hover() && counts(*w) && w->contains(p.x, p.y)) return w.get();
    // Non-exclusive widgets are scanned from the last added, which is the one drawn on top.
    for (auto it = _widgets.rbegin(); it != _widgets.rend(); ++it) {
        const ModalWidget& w = **it;
        if (!w.exclusive_hover() && counts(w) && w.contains(p.x, p.y)) return &w;
    }
    return nullptr;
}

}  // namespace korvi::ui
