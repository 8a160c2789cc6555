// Drawing of the dialog widgets. Shapes replace the panel's pixels (the panel is
// drawn opaque where widgets stand); texts are blended on top.
#include <algorithm>

#include "render/draw.h"
#include "render/surface.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

using render::Blend;

// Renders the text and blits it centred in the rectangle (floor halves).
void draw_centred(SDL_Surface* dst, TTF_Font* font, const std::string& text, Rgb color, const Rect& in) {
    // The text is rendered again on every call; when rendering yields no surface, nothing is
    // drawn.
    const Surface s = render_text(font, text, color);
    if (!s) return;
    // The differences are taken in long long so that large sizes cannot overflow int. A label
    // wider than the rectangle gets a negative offset and spills over both sides; for example,
    // half(-5) is -3.
    blit_text(dst, s, in.x + half(static_cast<long long>(in.w) - s->w), in.y + half(static_cast<long long>(in.h) - s->h));
}

// Each channel is capped at 255 instead of wrapping: {240, 100, 0} raised by 30 gives {255, 130,
// 30}.
Rgb raised(Rgb c, int by) {
    return {std::min(255, c.r + by), std::min(255, c.g + by), std::min(255, c.b + by)};
}

}  // namespace

void ButtonWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    // Disabled takes precedence over hover, so a disabled button keeps disabled_col even under the
    // pointer.
    const Rgb fill = enabled ? (hovered ? hover_col : normal_col) : disabled_col;
    const Rgb label = enabled ? text_col : widget_colors::button_disabled_label;
    // The fill overwrites the panel's pixels; only the label that follows is blended.
    render::fill_rounded_rect(panel, sdl(rect), border_radius, opaque(fill), Blend::replace);
    draw_centred(panel, owner.fonts()._mb_font, text, label, rect);
}

void LinkWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    TTF_Font* font = owner.fonts()._mb_font;
    // A link is not centred: its text starts at the rectangle's top-left corner.
    const Surface s = render_text(font, text, hovered ? hover_col : normal_col);
    blit_text(panel, s, rect.x, rect.y);
    const render::TextSize size = render::text_size(font, text);
    // The underline sits one text height below rect.y, spans the measured text width and stays in
    // normal_col even while hovered.
    const int y = rect.y + size.h;
    render::draw_line(panel, {rect.x, y}, {rect.x + size.w, y}, opaque(normal_col), Blend::replace);
}

void CheckBoxWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    namespace c = widget_colors;
    // The box is centred vertically within rect; for example, rect.h 24 with _box_size 16 gives an
    // offset of 4.
    const Rect box{rect.x, rect.y + half(static_cast<long long>(rect.h) - _box_size), _box_size, _box_size};
    render::fill_rounded_rect(panel, sdl(box), 2, opaque(c::check_fill), Blend::replace);
    render::draw_rounded_rect(panel, sdl(box), 2, 1, opaque(hovered ? c::check_outline_hover : c::check_outline),
                              Blend::replace);
    if (checked) {
        const Rgba tick = opaque(c::check_tick);
        // The tick is two 2-px segments at fixed offsets from the box corner, so it does not scale
        // with _box_size.
        render::draw_line(panel, {box.x + 2, box.y + 7}, {box.x + 5, box.y + 11}, tick, Blend::replace, 2);
        render::draw_line(panel, {box.x + 5, box.y + 11}, {box.x + 12, box.y + 3}, tick, Blend::replace, 2);
    }
    const Surface s = render_text(owner.fonts()._mb_font, label, hovered ? c::check_label_hover : c::check_label);
    // The label starts 8 px to the right of the box and is skipped when rendering fails.
    if (s) blit_text(panel, s, box.x + _box_size + 8, rect.y + half(static_cast<long long>(rect.h) - s->h));
}

void ToggleButtonWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    namespace c = widget_colors;
    // The disabled colours are the defaults; only the enabled branch replaces them.
    Rgb bg = c::toggle_disabled, fg = c::toggle_disabled_text;
    if (enabled) {
        bg = is_on ? c::toggle_on : c::toggle_off;
        // Hover brightens the on or off colour by 30 per channel, capped at 255.
        if (hovered) bg = raised(bg, 30);
        fg = {255, 255, 255};
    }
    render::fill_rounded_rect(panel, sdl(rect), 4, opaque(bg), Blend::replace);
    // The label always comes from the state, "ON" or "OFF", never from a text field.
    draw_centred(panel, owner.fonts()._mb_font, is_on ? "ON" : "OFF", fg, rect);
}

void TabWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    namespace c = widget_colors;
    // An active tab ignores hover and always uses tab_active.
    const Rgb fill = is_active ? c::tab_active : (hovered ? c::tab_inactive_hover : c::tab_inactive);
    render::fill_rounded_rect(panel, sdl(rect), 4, opaque(fill), Blend::replace);
    render::draw_rounded_rect(panel, sdl(rect), 4, 1, opaque(c::tab_outline), Blend::replace);
    draw_centred(panel, owner.fonts()._mb_font, text, c::tab_text, rect);
}

void ChipWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    Rgb bg, outline, fg;
    if (!enabled) {
        bg = {44, 44, 50}, outline = {70, 70, 80}, fg = {110, 110, 125};
    } else if (selected) {
        bg = hovered ? Rgb{100, 140, 210} : Rgb{70, 110, 180}, outline = {150, 190, 255}, fg = {255, 255, 255};
    } else {
        bg = hovered ? Rgb{70, 70, 82} : Rgb{52, 52, 60}, outline = {110, 110, 130}, fg = {205, 205, 220};
    }
    const int alpha = chip_alpha(*this, hovered);
    auto paint = [&](SDL_Surface* dst, const Rect& r) {
        render::fill_rounded_rect(dst, sdl(r), 11, opaque(bg), Blend::replace);
        render::draw_rounded_rect(dst, sdl(r), 11, 1, opaque(outline), Blend::replace);
        draw_centred(dst, owner.fonts()._mb_font, text, fg, r);
    };
    // At full opacity the chip is painted straight onto the panel, replacing its pixels.
    if (alpha >= 255) {
        paint(panel, rect);
        return;
    }
    // Faded: drawn on a layer of its own so background, outline and text blend
    // together at the chip's opacity.
    const render::SurfacePtr layer = render::make_argb_surface(rect.w, rect.h);
    if (!layer) return;
    // The chip is painted at the layer's origin because the layer is exactly the chip's size.
    paint(layer.get(), {0, 0, rect.w, rect.h});
    // The alpha modulation fades the whole layer evenly when it is blitted at the chip's position.
    SDL_SetSurfaceAlphaMod(layer.get(), static_cast<Uint8>(alpha));
    render::blit_at(layer.get(), panel, rect.x, rect.y);
}

void ImageButtonWidget::draw(SDL_Surface* panel, GuiContext&, bool hovered) const {
    if (!image) return;
    // The art is shared with the editors' cache: its modulation is put back.
    Uint8 before = 255;
    SDL_GetSurfaceAlphaMod(image.get(), &before);
    SDL_SetSurfaceAlphaMod(image.get(), static_cast<Uint8>(image_button_alpha(is_selected, hovered)));
    render::blit_at(image.get(), panel, rect.x, rect.y);
    // The previous modulation is restored so that other users of the shared image see it
    // unchanged.
    SDL_SetSurfaceAlphaMod(image.get(), before);
}

}  // namespace korvi::ui
