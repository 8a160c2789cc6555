#pragma once
// The widget scene of one draw pass of the open dialog. The drawer adds widgets
// in drawing order; the panel draws them with their hover flags and, until the
// next pass replaces it, answers clicks. Pointers arrive in GUI space and are
// mapped into the dialog's design space (truncated toward zero).
//
// Hover and click, for the widgets under the pointer:
//   hover: every enabled non-exclusive widget; of the exclusive ones only the
//          first added.
//   click: the first-added enabled exclusive widget, else the last-added enabled
//          widget. The first enabled widget hit ends the search, also when it has
//          no action (then nothing happens); disabled widgets are passed over.
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/host.h"
#include "ui/kit/widgets.h"

namespace korvi::ui {

// A text the drawer puts on the panel after some widgets, so that it lies over
// them, as render::draw_text draws it. It takes part in the widget list only to
// keep that order: it is never hovered and never takes a click.
class PanelTextWidget final : public ModalWidget {
public:
    PanelTextWidget(TTF_Font* font, std::string text, Rgb color, int x, int y);
    bool contains(int, int) const override { return false; }
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    TTF_Font* font;  // one of the host's fonts, which the kept panel compares
    std::string text;
    Rgb color;
    int x, y;
};

class ModalPanel {
public:
    ModalPanel(const Rect& panel_rect_gui, std::function<void()> set_hand_cursor,
               std::optional<Size> design_size = std::nullopt);

    template <class W>
    W& add(std::unique_ptr<W> widget) {
        W& ref = *widget;
        _widgets.push_back(std::move(widget));
        return ref;
    }
    template <class W, class... Args>
    W& emplace(Args&&... args) {
        return add(std::make_unique<W>(std::forward<Args>(args)...));
    }

    void draw_widgets(SDL_Surface* panel, GuiContext& owner, int mx_g, int my_g);
    // The same in two steps, with the flags of hover_flags: the hand cursor for
    // each hovered widget that wants it, then the drawing; with `which`, only
    // the widgets it flags.
    void request_cursor(const std::vector<bool>& flags) const;
    void draw_widgets(SDL_Surface* panel, GuiContext& owner, const std::vector<bool>& flags,
                      const std::vector<bool>* which = nullptr) const;
    std::optional<WidgetAction> click(int mx_g, int my_g) const;
    // The widget a click at the pointer lands on, by the order above; `disabled`
    // counts disabled widgets as hit too (a dialog that answers a click on a
    // button it has disabled). None outside the panel.
    enum class Hit { enabled, disabled_too };
    const ModalWidget* widget_at(int mx_g, int my_g, Hit hit = Hit::enabled) const;
    Point _to_local_design(int mx_g, int my_g) const;

    // The hover flags draw_widgets gives, in order (what the pass draws).
    std::vector<bool> hover_flags(int mx_g, int my_g) const;

    const Rect& panel_rect_gui() const { return _panel_rect_gui; }
    Size design_size() const { return {_design_w, _design_h}; }
    const std::vector<std::unique_ptr<ModalWidget>>& widgets() const { return _widgets; }

private:
    Rect _panel_rect_gui;
    std::function<void()> _set_hand_cursor;
    int _design_w = 1;
    int _design_h = 1;
    std::vector<std::unique_ptr<ModalWidget>> _widgets;
};

}  // namespace korvi::ui
