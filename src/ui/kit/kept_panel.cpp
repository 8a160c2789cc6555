#include "ui/kit/kept_panel.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "skins/image.h"
#include "ui/kit/record.h"
#include "ui/kit/panel.h"

namespace korvi::ui {
namespace {

bool same_size(const SDL_Surface* a, const SDL_Surface* b) {
    return a && b && a->w == b->w && a->h == b->h && a->format->format == b->format->format;
}

// r held within a w x h surface.
SDL_Rect clipped(const Rect& r, int w, int h) {
    const SDL_Rect whole{0, 0, w, h};
    const SDL_Rect in{r.x, r.y, r.w, r.h};
    SDL_Rect out{};
    if (!SDL_IntersectRect(&in, &whole, &out)) return {};
    return out;
}

class Locked {
public:
    explicit Locked(SDL_Surface* s) : _s(SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0 ? s : nullptr) {}
    ~Locked() {
        if (_s) SDL_UnlockSurface(_s);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SDL_Surface* _s;
};

// Copies the pixels of `from` in src (clipped to both surfaces) to (dx, dy) of
// dst, replacing them: no blending, no modulation.
void copy_pixels(SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, int dx, int dy) {
    if (!src || !dst) return;
    const SDL_Rect src_all{0, 0, src->w, src->h};
    SDL_Rect r{};
    if (!SDL_IntersectRect(&from, &src_all, &r)) return;
    dx += r.x - from.x, dy += r.y - from.y;
    const SDL_Rect dst_all{0, 0, dst->w, dst->h};
    const SDL_Rect at{dx, dy, r.w, r.h};
    SDL_Rect d{};
    if (!SDL_IntersectRect(&at, &dst_all, &d)) return;
    r = {r.x + d.x - dx, r.y + d.y - dy, d.w, d.h};
    if (src->format->format != dst->format->format || src->format->BytesPerPixel != 4) {
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        Uint8 alpha = 255;
        SDL_GetSurfaceBlendMode(src, &mode);
        SDL_GetSurfaceAlphaMod(src, &alpha);
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_SetSurfaceAlphaMod(src, 255);
        SDL_BlitSurface(src, &r, dst, &d);
        SDL_SetSurfaceBlendMode(src, mode);
        SDL_SetSurfaceAlphaMod(src, alpha);
        return;
    }
    const Locked ls(src), ld(dst);
    for (int y = 0; y < r.h; ++y)
        std::memcpy(
            static_cast<Uint8*>(dst->pixels) + static_cast<std::ptrdiff_t>(d.y + y) * dst->pitch + d.x * 4,
            static_cast<const Uint8*>(src->pixels) + static_cast<std::ptrdiff_t>(r.y + y) * src->pitch + r.x * 4,
            static_cast<std::size_t>(r.w) * 4);
}

bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
    if (!same_size(a, b) || a->format->BytesPerPixel != 4) return false;
    const Locked la(a), lb(b);
    const std::size_t row = static_cast<std::size_t>(a->w) * 4;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const Uint8*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch,
                        static_cast<const Uint8*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch, row) != 0)
            return false;
    return true;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && static_cast<long long>(a.x) + a.w > b.x &&
           static_cast<long long>(b.x) + b.w > a.x && static_cast<long long>(a.y) + a.h > b.y &&
           static_cast<long long>(b.y) + b.h > a.y;
}

// A surface like `like` (size and format) in `kept`, made when it has none.
SDL_Surface* surface_like(render::SurfacePtr& kept, int w, int h, Uint32 format) {
    if (!kept || kept->w != w || kept->h != h || kept->format->format != format)
        kept.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
    return kept.get();
}

// Blits src (whole or the part `from`) onto dst at (x, y) by its own blend mode,
// modulated by the frame's opacity.
void blit_shown(SDL_Surface* src, const SDL_Rect* from, SDL_Surface* dst, int x, int y,
                const std::optional<Uint8>& alpha) {
    Uint8 before = 255;
    SDL_GetSurfaceAlphaMod(src, &before);
    if (alpha) SDL_SetSurfaceAlphaMod(src, *alpha);
    SDL_Rect at{x, y, from ? from->w : src->w, from ? from->h : src->h};
    SDL_BlitSurface(src, from, dst, &at);
    SDL_SetSurfaceAlphaMod(src, before);
}

}  // namespace

render::SurfacePtr KeptPanel::take_surface(int w, int h) {
    render::SurfacePtr s = std::move(_spare);
    if (!s || s->w != w || s->h != h || s->format->format != SDL_PIXELFORMAT_ARGB8888)
        return render::make_argb_surface(w, h);
    // As a new surface comes: blending, unmodulated, unclipped.
    SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(s.get(), 255);
    SDL_SetSurfaceColorMod(s.get(), 255, 255, 255);
    SDL_SetClipRect(s.get(), nullptr);
    return s;
}

void KeptPanel::finish(PanelBackdrop& dialogs, DialogRecord& m, render::SurfacePtr panel,
                       const std::shared_ptr<ModalPanel>& ui, const PanelPlacement& at) {
    if (!panel || !ui) return;
    GuiContext& host = dialogs.gui();
    const Point mouse = host.mouse_gui();
    const std::vector<bool> hover = ui->hover_flags(mouse.x, mouse.y);
    ui->request_cursor(hover);

    // The mono font follows the dialog font's height, so these stand for it too.
    FontKey fonts;
    const DialogFonts& f = host.fonts();
    TTF_Font* const all[5] = {f._mb_font, f._toast_font, f._prog_font, f._prog_warn, f._dlg_title_font};
    for (int i = 0; i < 5; ++i) {
        fonts.fonts[i] = all[i];
        fonts.heights[i] = all[i] ? TTF_FontHeight(all[i]) : 0;
    }

    // What of the kept panel must be drawn again: all, or the places of the
    // widgets that changed (possibly none). A widget drawn like last frame's
    // has that one's drawn area.
    bool whole = !(_post && _widgets && fonts == _fonts && same_size(panel.get(), _post.get()) &&
                   _widgets->widgets().size() == ui->widgets().size() && same_pixels(panel.get(), _pre.get()));
    const std::size_t n = ui->widgets().size();
    std::vector<Area> areas(n);
    auto area_of = [&](std::size_t i) -> const std::optional<Rect>& {
        if (!areas[i].known) areas[i] = {true, ui->widgets()[i]->drawn_area(host)};
        return areas[i].rect;
    };
    Rect area{};
    for (std::size_t i = 0; !whole && i < n; ++i) {
        const ModalWidget& was = *_widgets->widgets()[i];
        const ModalWidget& now = *ui->widgets()[i];
        const bool alike = was.draws_like(now);
        if (alike) areas[i] = _areas[i];
        if (alike && hover[i] == _hover[i]) continue;
        const std::optional<Rect> a = _areas[i].known ? _areas[i].rect : was.drawn_area(host);
        const std::optional<Rect>& b = area_of(i);
        if (!a || !b)
            whole = true;
        else
            area = bounding_rect(area, bounding_rect(*a, *b));
    }
    const SDL_Rect redraw = whole ? SDL_Rect{0, 0, panel->w, panel->h} : clipped(area, panel->w, panel->h);
    const bool any = redraw.w > 0 && redraw.h > 0;
    // Until the widgets are drawn, nothing kept matches: a widget that throws
    // leaves the next frame to draw it all.
    _widgets.reset();

    bool comparable = true;
    if (whole) {
        SDL_Surface* pre = surface_like(_pre, panel->w, panel->h, panel->format->format);
        if (pre) copy_pixels(panel.get(), {0, 0, panel->w, panel->h}, pre, 0, 0);
        comparable = pre != nullptr;  // else the next frame draws it all again
        ui->draw_widgets(panel.get(), host, hover);
        _spare = std::move(_post);
        _post = std::move(panel);
    } else {
        _spare = std::move(panel);  // its pixels are _pre's
        if (any) {
            copy_pixels(_pre.get(), redraw, _post.get(), redraw.x, redraw.y);
            SDL_Rect before{};
            SDL_GetClipRect(_post.get(), &before);
            SDL_SetClipRect(_post.get(), &redraw);
            // Every widget that may draw in the place, in order.
            const Rect only{redraw.x, redraw.y, redraw.w, redraw.h};
            std::vector<bool> which(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::optional<Rect>& a = area_of(i);
                which[i] = !a || overlaps(*a, only);
            }
            ui->draw_widgets(_post.get(), host, hover, &which);
            SDL_SetClipRect(_post.get(), &before);
        }
    }
    if (comparable) {
        _widgets = ui;
        _areas = std::move(areas);
        _hover = hover;
        _fonts = fonts;
    }
    SDL_Surface* post = _post.get();
    if (!post) return;

    // The picture at its target size; the part of it that changed.
    SDL_Surface* shown = post;
    SDL_Rect changed = redraw;
    if (post->w != at.target_w || post->h != at.target_h) {
        const bool fresh = !_out || _out->w != at.target_w || _out->h != at.target_h || !_out_valid;
        if (fresh) {
            _out = render::make_argb_surface(at.target_w, at.target_h);
            whole = true;
        }
        changed = whole ? SDL_Rect{0, 0, at.target_w, at.target_h}
                        : skins::scaled_area(redraw, post->w, post->h, at.target_w, at.target_h);
        _out_valid = false;
        if (_out) {
            const bool ok = whole ? skins::smooth_scale(post, _out.get()) == 0
                                  : !any || skins::smooth_scale_area(post, _out.get(), changed) == 0;
            if (ok) {
                shown = _out.get();
                _out_valid = true;
            }
        }
        // A failed scale shows the panel at its design size, as a fresh draw does.
        if (!_out_valid) whole = true, changed = {0, 0, post->w, post->h};
    } else {
        _out_valid = false;  // the picture it held is not this one
    }

    SDL_Surface* layer = host.gui_layer().target;
    const SDL_Rect place{at.px, at.py, shown->w, shown->h};
    SDL_Surface* backdrop = dialogs.backdrop_under_dialog();
    const long gen = dialogs.backdrop_generation();
    const bool composed = !whole && backdrop && _composed && _composed_backdrop == gen && layer &&
                          _composed->w == place.w && _composed->h == place.h &&
                          _composed->format->format == layer->format->format && SDL_RectEquals(&_composed_at, &place) &&
                          _composed_alpha == at.alpha_mod;
    if (layer && composed) {
        // The layer under the panel is the backdrop the kept picture was blended
        // over: the kept picture goes back (unless the layer still shows it),
        // and only the part that changed is blended again.
        const bool held =
            dialogs.restore_backdrop(&place) && dialogs.drew_last_only(place) && _composed_frame == dialogs.frame() - 1;
        if (!held) copy_pixels(_composed.get(), {0, 0, place.w, place.h}, layer, place.x, place.y);
        if (changed.w > 0 && changed.h > 0) {
            const SDL_Rect on_layer{place.x + changed.x, place.y + changed.y, changed.w, changed.h};
            copy_pixels(backdrop, on_layer, layer, on_layer.x, on_layer.y);
            blit_shown(shown, &changed, layer, on_layer.x, on_layer.y, at.alpha_mod);
            copy_pixels(layer, on_layer, _composed.get(), changed.x, changed.y);
        }
        _composed_frame = dialogs.frame();
    } else if (layer) {
        dialogs.restore_backdrop();
        blit_shown(shown, nullptr, layer, place.x, place.y, at.alpha_mod);
        _composed_backdrop = -1;
        if (backdrop && surface_like(_composed, place.w, place.h, layer->format->format)) {
            copy_pixels(layer, place, _composed.get(), 0, 0);
            _composed_backdrop = gen;
            _composed_at = place;
            _composed_alpha = at.alpha_mod;
            _composed_frame = dialogs.frame();
        }
    } else {
        dialogs.restore_backdrop();
    }
    _last = whole ? Drawn::whole : any ? Drawn::part : Drawn::none;
    dialogs.note_drawn(place);
    m.rect = Rect{at.px, at.py, at.target_w, at.target_h};
    m._design_size = Size{post->w, post->h};
}

}  // namespace korvi::ui
