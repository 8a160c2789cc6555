// Drawing one skin over one background: fill, background, then analogs,
// buttons, range buttons, sticks, details and counters, each kind in file order.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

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

// Where an analog bar is drawn: the part of its image shown and its corner.
// Nothing (part empty) at zero fill.
struct AnalogPlace {
    SDL_Rect part;
    int x, y;
};
AnalogPlace analog_place(const Analog& a) {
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
    return {part, x, y};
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

namespace {

// Every element slot in drawing order, drawn or not: the image, the part of it
// (or all), the corner, and a key of what it shows beyond its place. A slot not
// drawn passes no image.
template <class Visit>
void each_slot(Skin& skin, const Background& background, const RenderOptions& o, Visit&& visit) {
    const std::string& bg_name = background.name;
    for (const Analog& a : skin.analogs) {
        const AnalogPlace p = analog_place(a);
        const bool drawn = skin._is_analog_valid_for_type(a.name) && a.enabled(bg_name) && p.part.w > 0 && p.part.h > 0;
        visit(drawn ? a.img.get() : nullptr, &p.part, p.x, p.y, std::int64_t{0});
    }
    for (const Button& b : skin.buttons) {
        const bool drawn = skin._is_button_valid_for_type(b.name) && b.enabled(bg_name) && b.value == "1";
        visit(drawn ? b.img.get() : nullptr, nullptr, b.x, b.y, std::int64_t{0});
    }
    for (const Rangebutton& r : skin.rangebuttons) {
        const bool drawn = skin._is_rangebutton_valid_for_type(r.name) && r.enabled(bg_name) && r.pressed();
        visit(drawn ? r.img.get() : nullptr, nullptr, r.x, r.y, std::int64_t{0});
    }
    for (const Stick& s : skin.sticks) {
        if (!skin._is_stick_valid_for_type(s.xname, s.yname) || !s.enabled(bg_name)) {
            visit(nullptr, nullptr, 0, 0, std::int64_t{0});
            continue;
        }
        int xv = s.xvalue, yv = s.yvalue;
        for (const Deadzone& dz : DEADZONES) {
            if (skin.type != dz.type || !(o.*dz.enabled)) continue;
            int amount = o.*dz.amount;
            if (s.xname == dz.x_axis && std::abs(xv) <= amount) xv = 0;
            if (s.yname == dz.y_axis && std::abs(yv) <= amount) yv = 0;
        }
        double ox = xv * static_cast<double>(s.xrange) / 128.0;
        double oy = yv * static_cast<double>(s.yrange) / 128.0;
        if (s.xreverse) ox = -ox;
        if (s.yreverse) oy = -oy;
        visit(s.img.get(), nullptr, to_px(s.x + ox), to_px(s.y - oy), std::int64_t{0});
    }
    for (const Detail& d : skin.details)
        visit(d.enabled(bg_name) ? d.img.get() : nullptr, nullptr, d.x, d.y, std::int64_t{0});
    for (Counter& c : skin.counters) {
        if (!o.show_counters) {
            visit(nullptr, nullptr, 0, 0, std::int64_t{0});
            continue;
        }
        c.updateSurface();
        visit(c.surface.get(), nullptr, c.x, c.y, static_cast<std::int64_t>(std::hash<std::string>{}(c.text())));
    }
}

}  // namespace

void Skin::render(SDL_Surface* surface, const Background& background, const RenderOptions& o) {
    apply_pending_reset();
    Rgba fill = o.bg_under_color ? Rgba{o.bg_under_color->r, o.bg_under_color->g, o.bg_under_color->b, 255}
                                 : background.color;
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGBA(surface->format, static_cast<Uint8>(fill.r), static_cast<Uint8>(fill.g),
                             static_cast<Uint8>(fill.b), static_cast<Uint8>(fill.a)));
    place(background.img.get(), nullptr, 0, 0, surface);
    each_slot(*this, background, o, [surface](SDL_Surface* img, const SDL_Rect* part, int x, int y, std::int64_t) {
        place(img, part, x, y, surface);
    });
}

std::vector<Skin::Placement> Skin::placements(const Background& background, const RenderOptions& o) {
    apply_pending_reset();
    std::vector<Placement> out;
    each_slot(*this, background, o, [&out](SDL_Surface* img, const SDL_Rect* part, int x, int y, std::int64_t key) {
        Placement p{{0, 0, 0, 0}, key};
        if (img) {
            // The area place() covers: the part kept inside the image, at (x, y).
            SDL_Rect whole{0, 0, img->w, img->h}, shown = whole;
            if (!part || SDL_IntersectRect(part, &whole, &shown)) p.rect = SDL_Rect{x, y, shown.w, shown.h};
        }
        out.push_back(p);
    });
    return out;
}

}  // namespace korvi
