/*
 * Supports partial redraws of dialog panels. For each widget kind, draws_like and drawn_area are
 * defined here, along with the rectangle helpers they share. draws_like goes through same_kind,
 * which demands the same dynamic type, rect and enabled flag. Then each kind compares the fields
 * its drawing reads. drawn_area joins the widget's rect with the boxes of its texts through
 * bounding_rect. Each text box is grown by TEXT_SLACK on every side. chip_alpha and
 * image_button_alpha give the opacities those widgets draw with.
 */
#include "ui/kit/widgets.h"

#include <algorithm>
#include <typeinfo>

#include "render/text.h"
#include "ui/kit/draw_units.h"

namespace korvi::ui {
namespace {

// The other widget as this one's kind when it stands on the same place in the
// same enabled state; null otherwise.
template <class W>
const W* same_kind(const W& self, const ModalWidget& other) {
    // The type check comes before the cast, so the static_cast below always matches the real
    // object.
    if (typeid(self) != typeid(other)) return nullptr;
    const W& o = static_cast<const W&>(other);
    return self.rect == o.rect && self.enabled == o.enabled ? &o : nullptr;
}

// Glyphs may reach a pixel past the measured box; two is safe and costs little.
constexpr int TEXT_SLACK = 2;

}  // namespace

Rect bounding_rect(const Rect& a, const Rect& b) {
    // An empty operand adds nothing, so bounding_rect({}, r) is r and areas can be built up from
    // an empty start.
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    // Far edges are taken in long long and the size capped at 2^30. Example: {0,0,10,10} and
    // {5,20,10,5} give {0,0,15,25}.
    const long long x1 = std::max<long long>(static_cast<long long>(a.x) + a.w, static_cast<long long>(b.x) + b.w);
    const long long y1 = std::max<long long>(static_cast<long long>(a.y) + a.h, static_cast<long long>(b.y) + b.h);
    return {x0, y0, static_cast<int>(std::min<long long>(x1 - x0, 1 << 30)),
            static_cast<int>(std::min<long long>(y1 - y0, 1 << 30))};
}

namespace {

Rect measured_area(std::string_view text, render::TextSize s, int x, int y) {
    // An empty result here is ignored by bounding_rect. Example: a 40x12 text at (10,5) gives
    // {8,3,44,16}.
    if (text.empty() || s.w <= 0 || s.h <= 0) return {};
    return {x - TEXT_SLACK, y - TEXT_SLACK, s.w + 2 * TEXT_SLACK, s.h + 2 * TEXT_SLACK};
}

}  // namespace

Rect text_area(TTF_Font* font, std::string_view text, int x, int y) {
    if (text.empty()) return {};
    return measured_area(text, render::text_size(font, text), x, y);
}

Rect centred_text_area(TTF_Font* font, std::string_view text, const Rect& in) {
    if (text.empty()) return {};
    const render::TextSize s = render::text_size(font, text);
    // Centring uses floor halves of the spare room: a 41-wide text in a 100-wide rect starts 29
    // in.
    return measured_area(text, s, in.x + half(static_cast<long long>(in.w) - s.w),
                         in.y + half(static_cast<long long>(in.h) - s.h));
}

bool ImageButtonWidget::contains(int x, int y) const {
    // A given hit test replaces the rectangle test entirely, so a shaped button can reject points
    // inside its rect.
    if (_hit_test_fn) return _hit_test_fn(rect, ctrl_type, btn_name, x, y);
    return rect.contains(x, y);
}

bool ButtonWidget::draws_like(const ModalWidget& other) const {
    const ButtonWidget* o = same_kind(*this, other);
    return o && o->text == text && o->normal_col == normal_col && o->hover_col == hover_col &&
           o->text_col == text_col && o->disabled_col == disabled_col && o->border_radius == border_radius;
}

std::optional<Rect> ButtonWidget::drawn_area(GuiContext& owner) const {
    return bounding_rect(rect, centred_text_area(owner.fonts()._mb_font, text, rect));
}

bool LinkWidget::draws_like(const ModalWidget& other) const {
    const LinkWidget* o = same_kind(*this, other);
    return o && o->text == text;
}

std::optional<Rect> LinkWidget::drawn_area(GuiContext& owner) const {
    const render::TextSize size = render::text_size(owner.fonts()._mb_font, text);
    // The underline runs from rect.x to rect.x + width, both ends drawn.
    const Rect underline{rect.x - 1, rect.y + size.h - 1, size.w + 3, 3};
    return bounding_rect(measured_area(text, size, rect.x, rect.y), underline);
}

bool CheckBoxWidget::draws_like(const ModalWidget& other) const {
    const CheckBoxWidget* o = same_kind(*this, other);
    return o && o->label == label && o->checked == checked;
}

std::optional<Rect> CheckBoxWidget::drawn_area(GuiContext& owner) const {
    // The 14-pixel box is centred vertically in rect and grown by a pixel on each side. Its label
    // starts 8 pixels right of the box.
    const Rect box{rect.x - 1, rect.y + half(static_cast<long long>(rect.h) - _box_size) - 1, _box_size + 2,
                   _box_size + 2};
    if (label.empty()) return box;
    const render::TextSize s = render::text_size(owner.fonts()._mb_font, label);
    return bounding_rect(
        box, measured_area(label, s, rect.x + _box_size + 8, rect.y + half(static_cast<long long>(rect.h) - s.h)));
}

bool ToggleButtonWidget::draws_like(const ModalWidget& other) const {
    const ToggleButtonWidget* o = same_kind(*this, other);
    return o && o->is_on == is_on;
}

std::optional<Rect> ToggleButtonWidget::drawn_area(GuiContext& owner) const {
    return bounding_rect(rect, centred_text_area(owner.fonts()._mb_font, is_on ? "ON" : "OFF", rect));
}

bool TabWidget::draws_like(const ModalWidget& other) const {
    const TabWidget* o = same_kind(*this, other);
    return o && o->text == text && o->is_active == is_active;
}

std::optional<Rect> TabWidget::drawn_area(GuiContext& owner) const {
    return bounding_rect(rect, centred_text_area(owner.fonts()._mb_font, text, rect));
}

bool ChipWidget::draws_like(const ModalWidget& other) const {
    const ChipWidget* o = same_kind(*this, other);
    return o && o->text == text && o->selected == selected && o->dim == dim;
}

std::optional<Rect> ChipWidget::drawn_area(GuiContext& owner) const {
    // A faded chip is drawn on a layer of its own size.
    if (chip_alpha(*this, false) < 255 || chip_alpha(*this, true) < 255) return rect;
    return bounding_rect(rect, centred_text_area(owner.fonts()._mb_font, text, rect));
}

bool ImageButtonWidget::draws_like(const ModalWidget& other) const {
    const ImageButtonWidget* o = same_kind(*this, other);
    return o && o->image == image && o->is_selected == is_selected;
}

std::optional<Rect> ImageButtonWidget::drawn_area(GuiContext&) const {
    // With no image the area is empty. Otherwise it is the image's own size at rect's corner,
    // which may be larger or smaller than rect.
    if (!image) return Rect{};
    return Rect{rect.x, rect.y, image->w, image->h};
}

int chip_alpha(const ChipWidget& chip, bool hovered) {
    // Only an enabled, unselected, dim chip fades: 95 at rest, 150 under the pointer.
    if (chip.dim && chip.enabled && !chip.selected) return hovered ? 150 : 95;
    return 255;
}

int image_button_alpha(bool is_selected, bool hovered) {
    // A selected button fades from 255 to 175 on hover; an unselected one rises from 30 to 110.
    if (is_selected) return hovered ? 175 : 255;
    return hovered ? 110 : 30;
}

}  // namespace korvi::ui
