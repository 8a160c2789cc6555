#pragma once
// The dialog widgets. Immediate mode: a dialog's drawer builds fresh widgets from
// its record every frame, the widget panel draws them with a hover flag and asks
// the one hit by a click for its action. Widgets never change after construction.
// Rectangles are in the dialog's design space (relative to its panel surface).
#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/button_style.h"
#include "ui/kit/geometry.h"
#include "ui/kit/host.h"
#include "ui/kit/widget_action.h"
#include "util/color.h"

namespace korvi::ui {

class ModalWidget {
public:
    ModalWidget(const Rect& rect, bool enabled = true, std::optional<WidgetAction> action = std::nullopt,
                bool wants_hand_cursor = false)
        : rect(rect), enabled(enabled), action(std::move(action)), wants_hand_cursor(wants_hand_cursor) {}
    virtual ~ModalWidget() = default;

    virtual bool contains(int x, int y) const { return rect.contains(x, y); }
    // Nothing while disabled, else the action (itself nothing when built without one).
    std::optional<WidgetAction> get_action() const { return enabled ? action : std::nullopt; }
    virtual void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const = 0;
    // Only the first exclusive widget under the pointer is hovered and takes a click.
    virtual bool exclusive_hover() const { return false; }
    // Whether the other widget draws exactly the pixels this one draws, given the
    // same hover flag, fonts and panel under it. False for a kind that cannot tell:
    // the dialog's panel is then drawn anew.
    virtual bool draws_like(const ModalWidget&) const { return false; }
    // Every pixel draw() may write, in design space; none when unknown (a redraw
    // of any part of the panel then draws this widget again).
    virtual std::optional<Rect> drawn_area(GuiContext&) const { return std::nullopt; }

    Rect rect;
    bool enabled;
    std::optional<WidgetAction> action;
    bool wants_hand_cursor;
};

class ButtonWidget final : public ModalWidget {
public:
    // Dialogs pass one of the ButtonStyle presets.
    ButtonWidget(const Rect& rect, std::string text, const ButtonStyle& style, bool enabled = true,
                 std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, enabled, std::move(action), false),
          text(std::move(text)),
          normal_col(style.normal),
          hover_col(style.hover),
          text_col(style.text),
          disabled_col(style.disabled),
          border_radius(style.radius) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    std::string text;
    Rgb normal_col, hover_col, text_col, disabled_col;
    int border_radius;
};

class LinkWidget final : public ModalWidget {
public:
    LinkWidget(const Rect& rect, std::string text, std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, true, std::move(action), true), text(std::move(text)) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    std::string text;
    // Every link has the one look.
    static constexpr Rgb normal_col{120, 180, 255}, hover_col{160, 210, 255};
};

class CheckBoxWidget final : public ModalWidget {
public:
    CheckBoxWidget(const Rect& rect, std::string label, bool checked, std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, true, std::move(action), true), label(std::move(label)), checked(checked) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    std::string label;
    bool checked;
    static constexpr int _box_size = 14;
};

class ToggleButtonWidget final : public ModalWidget {
public:
    ToggleButtonWidget(const Rect& rect, bool is_on, bool enabled = true, std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, enabled, std::move(action), false), is_on(is_on) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    bool is_on;
};

class TabWidget final : public ModalWidget {
public:
    TabWidget(const Rect& rect, std::string text, bool is_active, std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, true, std::move(action), false), text(std::move(text)), is_active(is_active) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    std::string text;
    bool is_active;
};

class ChipWidget final : public ModalWidget {
public:
    ChipWidget(const Rect& rect, std::string text, bool selected, bool enabled = true,
               std::optional<WidgetAction> action = std::nullopt, bool dim = false)
        : ModalWidget(rect, enabled, std::move(action), true), text(std::move(text)), selected(selected), dim(dim) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    std::string text;
    bool selected;
    bool dim;
};

// (rect, ctrl_type, btn_name, x, y) -> whether the point is on the button.
using HitTestFn = std::function<bool(const Rect&, const std::string&, const std::string&, int, int)>;

class ImageButtonWidget final : public ModalWidget {
public:
    // The image is the editors' cached art; drawing leaves it as it was.
    ImageButtonWidget(const Rect& rect, std::shared_ptr<SDL_Surface> image, bool is_selected, std::string ctrl_type,
                      std::string btn_name, HitTestFn hit_test_fn = {}, std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, true, std::move(action), false), image(std::move(image)), is_selected(is_selected),
          ctrl_type(std::move(ctrl_type)), btn_name(std::move(btn_name)), _hit_test_fn(std::move(hit_test_fn)) {}
    bool contains(int x, int y) const override;
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;
    bool exclusive_hover() const override { return true; }

    std::shared_ptr<SDL_Surface> image;
    bool is_selected;
    std::string ctrl_type;
    std::string btn_name;
    HitTestFn _hit_test_fn;
};

// The drawing colours that carry the widgets' states, in one place for the tests.
namespace widget_colors {
inline constexpr Rgb button_disabled_label{145, 145, 160};
inline constexpr Rgb check_fill{60, 65, 80};
inline constexpr Rgb check_outline{95, 100, 120};
inline constexpr Rgb check_outline_hover{130, 140, 165};
inline constexpr Rgb check_tick{80, 200, 120};
inline constexpr Rgb check_label{200, 200, 215};
inline constexpr Rgb check_label_hover{230, 230, 245};
inline constexpr Rgb toggle_on{60, 150, 60};
inline constexpr Rgb toggle_off{90, 90, 90};
inline constexpr Rgb toggle_disabled{55, 55, 55};
inline constexpr Rgb toggle_disabled_text{120, 120, 140};
inline constexpr Rgb tab_active{70, 110, 180};
inline constexpr Rgb tab_inactive{48, 48, 48};
inline constexpr Rgb tab_inactive_hover{60, 60, 60};
inline constexpr Rgb tab_outline{95, 95, 95};
inline constexpr Rgb tab_text{235, 235, 245};
}  // namespace widget_colors

// The smallest rectangle holding both; an empty one adds nothing.
Rect bounding_rect(const Rect& a, const Rect& b);
// Where a text rendered in the font lands with its top-left corner at (x, y),
// grown by a pixel or two for the rasteriser's overhang; empty for no text.
Rect text_area(TTF_Font* font, std::string_view text, int x, int y);
// The same for a text centred in the rectangle (floor halves).
Rect centred_text_area(TTF_Font* font, std::string_view text, const Rect& in);

// Chip opacity: 255, except an enabled, unselected chip with dim set.
int chip_alpha(const ChipWidget& chip, bool hovered);
// Image button opacity by selection and hover.
int image_button_alpha(bool is_selected, bool hovered);

}  // namespace korvi::ui
