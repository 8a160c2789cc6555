/*
 * Keeps a drawn skin cached in two surfaces and brings it up to date with as little redrawing as
 * it can. skin_view_inputs reads settings into RenderOptions and a RenderSig. update redraws the
 * native-size picture whole when that signature differs, or else only the rectangles changed_areas
 * finds between the stored and the new placements. It then rebuilds the fitted copy on a size
 * change, or rescales just those rectangles. _draw_skin runs update and blits the fitted copy to
 * the display, while the drop_* methods mark what the next update must redo and park dropped
 * buffers in spare slots for reuse_or_make.
 */
#include "render/skin_view.h"

#include <algorithm>
#include <cmath>

#include "skins/catalog.h"
#include "util/numeric.h"

namespace korvi::render {
namespace {

// Turns one JSON value into a channel: integers as they are, finite floats truncated, strings
// through util::parse_int, booleans as 1 or 0, then clamped to 0..255. Null, arrays, objects, NaN,
// infinities and strings that util::parse_int rejects give nothing. Example: 300.7 gives 300 then
// 255; -4 gives 0.
std::optional<int> channel(const Json& v) {
    std::optional<std::int64_t> n;
    if (v.is_number_integer()) {
        // Unsigned values are capped before the cast, so a huge one stays a large positive number
        // instead of wrapping negative and clamping to 0.
        n = v.is_number_unsigned() ? std::optional<std::int64_t>(
                                         static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), 1u << 30)))
                                   : v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        n = util::trunc_to_int(std::clamp(d, -1e9, 1e9));
    } else if (v.is_string()) {
        n = util::parse_int(v.get<std::string>());
    } else if (v.is_boolean()) {
        n = v.get<bool>() ? 1 : 0;  // a bool is an int in the settings' first home
    }
    if (!n) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(*n, 0, 255));
}

// Keeps an int64 setting inside ±1,000,000 so the narrowing cast cannot overflow; 5,000,000,000
// becomes 1,000,000.
int clamp_int(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -1'000'000, 1'000'000)); }

}  // namespace

// A single failing channel rejects the whole colour: [10, "20", 30.9] gives (10, 20, 30) when
// util::parse_int reads "20", but [1, 2] or [1, null, 3] give nothing.
std::optional<Rgb> under_color_from_json(const Json& raw) {
    if (!raw.is_array() || raw.size() != 3) return std::nullopt;
    auto r = channel(raw[0]), g = channel(raw[1]), b = channel(raw[2]);
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
}

SkinViewInputs skin_view_inputs(const Settings& settings, const Skin& skin, const Background& bg) {
    SkinViewInputs in;
    // A missing or non-object skin_bg_colors, a missing key or a malformed entry all leave
    // bg_under_color empty.
    const Json colors = settings.get("skin_bg_colors", Json::object());
    if (colors.is_object()) {
        auto it = colors.find(background_setting_key(skin, bg));
        if (it != colors.end()) in.options.bg_under_color = under_color_from_json(*it);
    }
    RenderOptions& o = in.options;
    o.show_counters = settings.get_bool("show_counters", true);
    o.n64_dz_en = settings.get_bool("n64_dz_en", false);
    o.n64_dz = clamp_int(settings.get_int("n64_dz", 8));
    o.gc_dz_en = settings.get_bool("gc_dz_en", false);
    o.gc_dz = clamp_int(settings.get_int("gc_dz", 10));
    o.gc_c_dz_en = settings.get_bool("gc_c_dz_en", false);
    o.gc_c_dz = clamp_int(settings.get_int("gc_c_dz", 10));
    const Rgb own{bg.color.r, bg.color.g, bg.color.b};
    // The fill colour is the stored under-colour when present, else the background's own colour,
    // so a different fill colour, like different options, makes update() redraw the whole picture.
    in.sig = RenderSig{o, o.bg_under_color.value_or(own)};
    return in;
}

std::pair<int, int> fitted_size(int bg_w, int bg_h, int win_w, int win_h) {
    // The smaller ratio wins: a 400 x 300 picture in a 1000 x 600 window takes min(2.5, 2.0) = 2
    // and becomes 800 x 600; in 100 x 100 it takes 0.25 and becomes 100 x 75.
    if (bg_w <= 0 || bg_h <= 0 || win_w <= 0 || win_h <= 0) return {0, 0};
    const double scale = std::min(static_cast<double>(win_w) / bg_w, static_cast<double>(win_h) / bg_h);
    return {static_cast<int>(bg_w * scale), static_cast<int>(bg_h * scale)};
}

void SkinView::drop_images() {
    // Both pictures stay: update() redraws the parts whose elements changed.
    _state_changed = true;
    ++_generation;
}

void SkinView::drop_scaled() {
    // The scaled buffer waits in the spare slot so a rescale to the same size can reuse it;
    // clearing the size forces the next update() to rebuild the fitted copy.
    if (_skin_scaled_surface) _spare_scaled = std::move(_skin_scaled_surface);
    _skin_scaled_size.reset();
}

void SkinView::drop_all() {
    if (_skin_surface) _spare_surface = std::move(_skin_surface);
    drop_scaled();
    ++_generation;
    _placements.clear();
    _state_changed = false;
    _skin_render_sig.reset();
    // The spares are released too, so after drop_all no buffer of the old pair is kept.
    _spare_surface.reset();
    _spare_scaled.reset();
}

namespace {

// An RGB888 surface of w x h: the spare one when it has that size, else a new one.
skins::SurfacePtr reuse_or_make(skins::SurfacePtr& spare, int w, int h) {
    // A spare of another size is not returned; a null result means SDL could not create the
    // surface.
    skins::SurfacePtr s = std::move(spare);
    if (s && s->w == w && s->h == h) return s;
    return skins::SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
}

}  // namespace

namespace {

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect u;
    SDL_UnionRect(&a, &b, &u);
    return u;
}

// The parts of the picture where two placement lists may draw differently:
// the old and the new place of every element that changed, inside bounds.
std::vector<SDL_Rect> changed_areas(const std::vector<Skin::Placement>& was, const std::vector<Skin::Placement>& now,
                                    const SDL_Rect& bounds, std::size_t max_rects) {
    std::vector<SDL_Rect> out;
    auto add = [&](const SDL_Rect& r) {
        SDL_Rect in;
        // Empty rectangles are skipped and each kept one is clipped to bounds; one wholly outside
        // bounds is dropped.
        if (r.w > 0 && r.h > 0 && SDL_IntersectRect(&r, &bounds, &in)) out.push_back(in);
    };
    for (std::size_t i = 0; i < now.size(); ++i) {
        // was is indexed with now's positions, so both lists must have the same length; update()
        // checks this before calling.
        if (was[i] == now[i]) continue;
        add(was[i].rect);
        add(now[i].rect);
    }
    // Overlapping parts are drawn once, as their union, when that adds little.
    auto area = [](const SDL_Rect& r) { return static_cast<long long>(r.w) * r.h; };
    // Each merge restarts the scan, since erasing shifts the indices and the grown rectangle may
    // now overlap others; the loop ends after a pass with no merge.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < out.size() && !merged; ++j) {
                const SDL_Rect u = unite(out[i], out[j]);
                // Example: (0,0,10,10) and (5,0,10,10) unite to 15 x 10 = 150 ≤ 200 and merge;
                // (0,0,10,10) and (9,9,10,10) overlap but unite to 19 x 19 = 361 > 200 and stay
                // apart.
                if (SDL_HasIntersection(&out[i], &out[j]) && area(u) <= area(out[i]) + area(out[j])) {
                    out[i] = u;
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
    }
    if (out.size() > max_rects) {
        SDL_Rect all = out.front();
        for (const SDL_Rect& r : out) all = unite(all, r);
        out.assign(1, all);
    }
    return out;
}

}  // namespace

SkinView::Update SkinView::update(Skin& skin, const Background& bg, const SkinViewInputs& inputs, int win_w, int win_h) {
    Update up;
    // An empty background returns an empty Update and leaves _state_changed set, so the pending
    // change is still drawn later.
    if (bg.width <= 0 || bg.height <= 0) return up;
    // A counter reset carried out now changes the picture like a packet.
    if (skin.apply_pending_reset()) _state_changed = true;
    std::vector<SDL_Rect> native_changed;
    bool native_whole = false;
    if (!_skin_surface || _skin_render_sig != inputs.sig) {
        // Opaque, in the window's usual format, so the scaled copy blits as a plain copy.
        // Rendering covers every pixel, so a reused buffer needs no clearing.
        if (_skin_surface) _spare_surface = std::move(_skin_surface);
        skins::SurfacePtr surf = reuse_or_make(_spare_surface, bg.width, bg.height);
        // On allocation failure _skin_surface stays empty and the flag stays set, so the next
        // update() tries a full drawing again.
        if (!surf) return up;
        _placements = skin.placements(bg, inputs.options);
        skin.render(surf.get(), bg, inputs.options);
        ++renders;
        _skin_surface = std::move(surf);
        _skin_render_sig = inputs.sig;
        drop_scaled();
        native_whole = true;
    } else if (_state_changed) {
        std::vector<Skin::Placement> now = skin.placements(bg, inputs.options);
        const SDL_Rect bounds{0, 0, _skin_surface->w, _skin_surface->h};
        if (now.size() != _placements.size()) {
            native_changed.push_back(bounds);
        } else {
            native_changed = changed_areas(_placements, now, bounds, MAX_CHANGED_RECTS);
        }
        // Drawing the whole skin clipped to a part gives that part exactly the
        // pixels of a whole drawing: the fill and every blit honour the clip.
        for (const SDL_Rect& r : native_changed) {
            SDL_SetClipRect(_skin_surface.get(), &r);
            skin.render(_skin_surface.get(), bg, inputs.options);
        }
        // The clip is cleared so a later full render of this buffer, here or after reuse from the
        // spare slot, covers every pixel.
        SDL_SetClipRect(_skin_surface.get(), nullptr);
        if (!native_changed.empty()) ++partial_renders;
        _placements = std::move(now);
    }
    _state_changed = false;

    const auto [w, h] = fitted_size(bg.width, bg.height, win_w, win_h);
    if (w < 1 || h < 1) return up;
    const bool native_size = w == bg.width && h == bg.height;
    if (!_skin_scaled_surface || _skin_scaled_size != std::pair{w, h}) {
        if (_skin_scaled_surface) _spare_scaled = std::move(_skin_scaled_surface);
        _skin_scaled_surface = reuse_or_make(_spare_scaled, w, h);
        const bool copied = _skin_scaled_surface && (native_size
                                                         // Native size: a plain copy, no filtering needed.
                                                         ? SDL_BlitSurface(_skin_surface.get(), nullptr,
                                                                           _skin_scaled_surface.get(), nullptr) == 0
                                                         : skins::smooth_scale(_skin_surface.get(),
                                                                               _skin_scaled_surface.get()) == 0);
        if (!copied) _skin_scaled_surface.reset();
        // A failed copy leaves no fitted surface, so the next update() rebuilds it; at stays empty
        // meanwhile.
        if (!_skin_scaled_surface) return up;
        SDL_SetSurfaceBlendMode(_skin_scaled_surface.get(), SDL_BLENDMODE_NONE);
        _skin_scaled_size = std::pair{w, h};
        ++scales;
        up.whole = true;
    } else if (native_whole) {
        up.whole = true;  // cannot happen: a new drawing drops the scaled copy
    } else {
        for (const SDL_Rect& r : native_changed) {
            SDL_Rect to = native_size ? r : skins::scaled_area(r, bg.width, bg.height, w, h);
            if (to.w < 1 || to.h < 1) continue;
            if (native_size) {
                SDL_Rect at = to;
                // at is a copy because SDL_BlitSurface writes the clipped destination back into
                // it; at native size each part keeps its coordinates.
                SDL_BlitSurface(_skin_surface.get(), &to, _skin_scaled_surface.get(), &at);
            } else if (skins::smooth_scale_area(_skin_surface.get(), _skin_scaled_surface.get(), to) != 0) {
                up.whole = true;
            }
            up.changed.push_back(to);
        }
    }
    up.at = SDL_Rect{0, 0, w, h};
    return up;
}

SDL_Rect SkinView::_draw_skin(SDL_Surface* display, Skin& skin, const Background& bg, const SkinViewInputs& inputs,
                              int win_w, int win_h) {
    if (!display) return {0, 0, 0, 0};
    const Update up = update(skin, bg, inputs, win_w, win_h);
    if (up.at.w < 1 || up.at.h < 1 || !_skin_scaled_surface) return {0, 0, 0, 0};
    SDL_Rect at{0, 0, 0, 0};
    // at receives the area SDL actually covered after clipping to the display.
    SDL_BlitSurface(_skin_scaled_surface.get(), nullptr, display, &at);
    return at;
}

}  // namespace korvi::render
