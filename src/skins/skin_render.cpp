// Drawing one skin over one background: fill, background, then analogs,
// buttons, range buttons, sticks, details and counters, each kind in file order.
#include <cmath>
#include <cstdlib>

#include "skins/skin.h"
#include "skins/text.h"
#include "skins/values.h"

namespace korvi {
namespace {

using skins::to_px;

// Blits src (or the part `part` of it) with its own transparency at (x, y).
void place(SDL_Surface* src, const SDL_Rect* part, int x, int y, SDL_Surface* dst) {
    if (!src) return;
    SDL_Rect at{x, y, 0, 0};
    if (part) {
        // Keep the part inside the image; a part outside it draws nothing.
        SDL_Rect whole{0, 0, src->w, src->h}, clipped;
        if (!SDL_IntersectRect(part, &whole, &clipped)) return;
        SDL_BlitSurface(src, &clipped, dst, &at);
        return;
    }
    SDL_BlitSurface(src, nullptr, dst, &at);
}

void draw_analog(const Analog& a, SDL_Surface* dst) {
    double f = a.reverse ? 255 - a.value : a.value;
    double w = f * a.width / 255.0, h = f * a.height / 255.0;
    SDL_Rect part{0, 0, a.width, a.height};
    int x = a.x, y = a.y;
    if (a.direction == "right") {
        part.w = to_px(w);
    } else if (a.direction == "left") {
        part.x = to_px(a.width - w);
        part.w = a.width - part.x;
        x = to_px(a.x + a.width - w);
    } else if (a.direction == "down") {
        part.h = to_px(h);
    } else {  // "up"
        part.y = to_px(a.height - h);
        part.h = a.height - part.y;
        y = to_px(a.y + a.height - h);
    }
    if (part.w <= 0 || part.h <= 0) return;
    place(a.img.get(), &part, x, y, dst);
}

struct Deadzone {
    const char* type;
    bool RenderOptions::*enabled;
    int RenderOptions::*amount;
    const char* x_axis;
    const char* y_axis;
};
constexpr Deadzone DEADZONES[] = {
    {"n64", &RenderOptions::n64_dz_en, &RenderOptions::n64_dz, "stick_x", "stick_y"},
    {"gamecube", &RenderOptions::gc_dz_en, &RenderOptions::gc_dz, "lstick_x", "lstick_y"},
    {"gamecube", &RenderOptions::gc_c_dz_en, &RenderOptions::gc_c_dz, "cstick_x", "cstick_y"},
};

}  // namespace

void Skin::render(SDL_Surface* surface, const Background& background, const RenderOptions& o) {
    apply_pending_reset();
    const std::string& bg_name = background.name;
    Rgba fill = o.bg_under_color ? Rgba{o.bg_under_color->r, o.bg_under_color->g, o.bg_under_color->b, 255}
                                 : background.color;
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGBA(surface->format, static_cast<Uint8>(fill.r), static_cast<Uint8>(fill.g),
                             static_cast<Uint8>(fill.b), static_cast<Uint8>(fill.a)));
    place(background.img.get(), nullptr, 0, 0, surface);

    for (const Analog& a : analogs)
        if (_is_analog_valid_for_type(a.name) && a.enabled(bg_name)) draw_analog(a, surface);
    for (const Button& b : buttons)
        if (_is_button_valid_for_type(b.name) && b.enabled(bg_name) && b.value == "1") place(b.img.get(), nullptr, b.x, b.y, surface);
    for (const Rangebutton& r : rangebuttons)
        if (_is_rangebutton_valid_for_type(r.name) && r.enabled(bg_name) && r.pressed())
            place(r.img.get(), nullptr, r.x, r.y, surface);
    for (const Stick& s : sticks) {
        if (!_is_stick_valid_for_type(s.xname, s.yname) || !s.enabled(bg_name)) continue;
        int xv = s.xvalue, yv = s.yvalue;
        for (const Deadzone& dz : DEADZONES) {
            if (type != dz.type || !(o.*dz.enabled)) continue;
            int amount = o.*dz.amount;
            if (s.xname == dz.x_axis && std::abs(xv) <= amount) xv = 0;
            if (s.yname == dz.y_axis && std::abs(yv) <= amount) yv = 0;
        }
        double ox = xv * static_cast<double>(s.xrange) / 128.0;
        double oy = yv * static_cast<double>(s.yrange) / 128.0;
        if (s.xreverse) ox = -ox;
        if (s.yreverse) oy = -oy;
        place(s.img.get(), nullptr, to_px(s.x + ox), to_px(s.y - oy), surface);
    }
    for (const Detail& d : details)
        if (d.enabled(bg_name)) place(d.img.get(), nullptr, d.x, d.y, surface);
    if (!o.show_counters) return;
    for (Counter& c : counters) {
        c.updateSurface();
        place(c.surface.get(), nullptr, c.x, c.y, surface);
    }
}

}  // namespace korvi
