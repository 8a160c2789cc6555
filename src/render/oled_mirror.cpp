#include "render/oled_mirror.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "logic/oled_codecs.h"
#include "render/draw.h"

namespace korvi::render {
namespace {

// The logic thread bounds the reported sides to 1..1024; a picture beyond that
// is refused here too rather than allocated.
constexpr int MAX_SCREEN_SIDE = 1024;

// Fills everything of the window but `keep` with black.
void fill_black_around(SDL_Surface* display, const SDL_Rect& keep) {
    const Rgba black{0, 0, 0, 255};
    const int W = display->w, H = display->h;
    fill_rect(display, {0, 0, W, keep.y}, black, Blend::replace);
    fill_rect(display, {0, keep.y + keep.h, W, H - keep.y - keep.h}, black, Blend::replace);
    fill_rect(display, {0, keep.y, keep.x, keep.h}, black, Blend::replace);
    fill_rect(display, {keep.x + keep.w, keep.y, W - keep.x - keep.w, keep.h}, black, Blend::replace);
}

// Most bands a change is kept in before it becomes one box: each band is a
// rectangle to present, and a few present faster than many.
constexpr std::size_t MAX_CHANGED_BANDS = 8;

// Nearest-neighbour copy of src onto dst at `to`, for a 32-bit dst, of the
// pixels inside `part` only: one row is built per source row and copied down
// the rows that sample it.
bool scale_nearest_32(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& to, const SDL_Rect& part) {
    if (!ssd_fast_path(dst) || !src->pixels) return false;
    SDL_Rect in_dst, clip;
    if (!SDL_IntersectRect(&to, &dst->clip_rect, &in_dst) || !SDL_IntersectRect(&in_dst, &part, &clip)) return true;
    const int sw = src->w, sh = src->h;
    // Only the source pixels the clipped part samples.
    const int sx0 = nearest_sample(clip.x - to.x, sw, to.w);
    const int sx1 = nearest_sample(clip.x + clip.w - 1 - to.x, sw, to.w);
    const int sy0 = nearest_sample(clip.y - to.y, sh, to.h);
    const int sy1 = nearest_sample(clip.y + clip.h - 1 - to.y, sh, to.h);
    const int cw = sx1 - sx0 + 1;
    std::vector<std::uint32_t> colours(static_cast<std::size_t>(cw) * (sy1 - sy0 + 1));
    // The picture has three colours: map each once, not every pixel.
    Rgba last_in{-1, -1, -1, -1};
    std::uint32_t last_out = 0;
    for (int y = sy0; y <= sy1; ++y)
        for (int x = sx0; x <= sx1; ++x) {
            Rgba c = read_pixel(src, x, y);
            if (c != last_in) {
                last_in = c;
                last_out = SDL_MapRGB(dst->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b));
            }
            colours[static_cast<std::size_t>(y - sy0) * cw + (x - sx0)] = last_out;
        }
    std::vector<int> sx(clip.w);
    for (int i = 0; i < clip.w; ++i) sx[i] = nearest_sample(clip.x - to.x + i, sw, to.w) - sx0;
    int last_sy = -1;
    std::uint32_t* last_row = nullptr;
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        const int sy = nearest_sample(y - to.y, sh, to.h);
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
        if (sy == last_sy && last_row) {
            std::memcpy(row + clip.x, last_row + clip.x, sizeof(std::uint32_t) * clip.w);
            continue;
        }
        const std::uint32_t* line = colours.data() + static_cast<std::size_t>(sy - sy0) * cw;
        for (int i = 0; i < clip.w; ++i) row[clip.x + i] = line[sx[i]];
        last_sy = sy;
        last_row = row;
    }
    return true;
}

// The first of n_dst window pixels that samples source pixel s or one after
// it (n_dst when none does): (2i + 1) n_src >= 2 n_dst s solved for i.
int first_sampling(int s, int n_src, int n_dst) {
    const std::int64_t num = 2LL * n_dst * s - n_src;
    if (num <= 0) return 0;
    const std::int64_t i = (num + 2LL * n_src - 1) / (2LL * n_src);
    return static_cast<int>(std::min<std::int64_t>(i, n_dst));
}

// The changed columns of one row of bpp-byte pixels: [first, last], or nothing.
std::optional<std::pair<int, int>> changed_columns(const std::uint8_t* a, const std::uint8_t* b, int w, int bpp) {
    const std::size_t px = static_cast<std::size_t>(bpp);
    int first = 0;
    while (first < w && std::memcmp(a + first * px, b + first * px, px) == 0) ++first;
    if (first == w) return std::nullopt;
    int last = w - 1;
    while (last > first && std::memcmp(a + last * px, b + last * px, px) == 0) --last;
    return std::pair{first, last};
}

}  // namespace

ScreenSize oled_screen_size(std::int64_t screen_w, std::int64_t screen_h) {
    ScreenSize s;
    if (screen_w > 0) s.w = static_cast<int>(std::min<std::int64_t>(screen_w, MAX_SCREEN_SIDE + 1));
    if (screen_h > 0) s.h = static_cast<int>(std::min<std::int64_t>(screen_h, MAX_SCREEN_SIDE + 1));
    return s;
}

SurfacePtr _build_ssd_surf(std::span<const std::uint8_t> raw_pixels, ScreenSize size) {
    const int w = size.w, h = size.h;
    if (w < 1 || h < 1 || w > MAX_SCREEN_SIDE || h > MAX_SCREEN_SIDE) return nullptr;
    if (static_cast<std::int64_t>(raw_pixels.size()) != full_frame_size(w, h)) return nullptr;
    SurfacePtr surf(SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24));
    if (!surf) return nullptr;
    auto* base = static_cast<std::uint8_t*>(surf->pixels);
    for (int y = 0; y < h; ++y) std::memset(base + y * surf->pitch, 0, static_cast<std::size_t>(w) * 3);
    for (std::size_t i = 0; i < raw_pixels.size(); ++i) {
        const std::uint8_t v = raw_pixels[i];
        if (!v) continue;
        const int page = static_cast<int>(i / w), x = static_cast<int>(i % w);
        for (int b = 0; b < 8; ++b) {
            const int y = page * 8 + b;
            if (y >= h) break;
            if (!(v & (1u << b))) continue;
            const Rgb& c = y < _SSD_YELLOW_ROWS ? _SSD_YELLOW : _SSD_BLUE;
            std::uint8_t* p = base + y * surf->pitch + x * 3;
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
        }
    }
    return surf;
}

SDL_Rect ssd_layout(int sw, int sh, int win_w, int win_h) {
    if (sw < 1 || sh < 1) return {0, 0, 0, 0};
    const double scale = std::min(double(win_w - 2 * _BORDER) / sw, double(win_h - 2 * _BORDER) / sh);
    // Truncated toward zero; a window smaller than the frame gives no picture.
    const int w = scale > 0 ? static_cast<int>(sw * scale) : 0;
    const int h = scale > 0 ? static_cast<int>(sh * scale) : 0;
    if (w < 1 || h < 1) return {0, 0, 0, 0};
    return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

std::vector<SDL_Rect> ssd_changed_boxes(SDL_Surface* before, SDL_Surface* after) {
    const SDL_Rect whole{0, 0, after->w, after->h};
    if (before->w != after->w || before->h != after->h || before->format->format != after->format->format ||
        !before->pixels || !after->pixels)
        return {whole};
    const int w = after->w, bpp = after->format->BytesPerPixel;
    const auto* pa = static_cast<const std::uint8_t*>(before->pixels);
    const auto* pb = static_cast<const std::uint8_t*>(after->pixels);
    std::vector<SDL_Rect> boxes;
    bool in_band = false;
    int x0 = 0, x1 = 0;
    for (int y = 0; y <= after->h; ++y) {
        const auto cols = y < after->h ? changed_columns(pa + y * before->pitch, pb + y * after->pitch, w, bpp)
                                       : std::nullopt;
        if (cols) {
            if (!in_band) {
                boxes.push_back({0, y, 0, 0});
                x0 = cols->first;
                x1 = cols->second;
                in_band = true;
            }
            x0 = std::min(x0, cols->first);
            x1 = std::max(x1, cols->second);
        } else if (in_band) {
            SDL_Rect& band = boxes.back();
            band = {x0, band.y, x1 - x0 + 1, y - band.y};
            in_band = false;
        }
    }
    if (boxes.size() > MAX_CHANGED_BANDS) {
        SDL_Rect all = boxes.front();
        for (const SDL_Rect& b : boxes) SDL_UnionRect(&all, &b, &all);
        boxes = {all};
    }
    return boxes;
}

SDL_Rect ssd_window_rect(const SDL_Rect& box, int sw, int sh, const SDL_Rect& to) {
    if (sw < 1 || sh < 1 || to.w < 1 || to.h < 1 || box.w < 1 || box.h < 1) return {0, 0, 0, 0};
    // The window pixels whose samples fall in the box: from the first that
    // samples its first pixel to the first that samples past its last.
    const int x0 = first_sampling(box.x, sw, to.w), x1 = first_sampling(box.x + box.w, sw, to.w);
    const int y0 = first_sampling(box.y, sh, to.h), y1 = first_sampling(box.y + box.h, sh, to.h);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {to.x + x0, to.y + y0, x1 - x0, y1 - y0};
}

bool ssd_fast_path(const SDL_Surface* display) {
    return display && display->format->BytesPerPixel == 4 && display->pixels && !SDL_MUSTLOCK(display);
}

SDL_Rect _draw_ssd1306(SDL_Surface* display, SDL_Surface* ssd, int win_w, int win_h) {
    if (!display) return {0, 0, 0, 0};
    const SDL_Rect at = ssd ? ssd_layout(ssd->w, ssd->h, win_w, win_h) : SDL_Rect{0, 0, 0, 0};
    if (at.w < 1 || at.h < 1) {
        fill_rect(display, {0, 0, display->w, display->h}, {0, 0, 0, 255}, Blend::replace);
        return {0, 0, 0, 0};
    }
    // The picture covers its own rectangle entirely, so only the rest is cleared.
    fill_black_around(display, at);
    draw_rounded_rect(display, {at.x - _BORDER, at.y - _BORDER, at.w + 2 * _BORDER, at.h + 2 * _BORDER}, _BORDER,
                      _BORDER, {_BORDER_COL.r, _BORDER_COL.g, _BORDER_COL.b, 255}, Blend::replace);
    if (!scale_nearest_32(ssd, display, at, at)) {
        SDL_SetSurfaceBlendMode(ssd, SDL_BLENDMODE_NONE);
        SDL_Rect to = at;
        SDL_BlitScaled(ssd, nullptr, display, &to);
    }
    return at;
}

bool OledMirror::update(const Picture& raw_pixels, ScreenSize size) {
    if (!raw_pixels) return false;
    if (surf_ && raw_pixels == source_ && size.w == size_.w && size.h == size_.h) return false;
    SurfacePtr built = _build_ssd_surf(*raw_pixels, size);
    if (!built) return false;
    // The window's picture stays until the next drawing has compared against it.
    if (surf_shown_) shown_ = std::move(surf_);
    surf_ = std::move(built);
    surf_shown_ = false;
    source_ = raw_pixels;
    size_ = size;
    return true;
}

void OledMirror::clear() {
    surf_.reset();
    shown_.reset();
    surf_shown_ = false;
    source_.reset();
    drawn_display_ = nullptr;
}

void OledMirror::draw(SDL_Surface* display, int win_w, int win_h) {
    rect_ = _draw_ssd1306(display, surf_.get(), win_w, win_h);
    shown_.reset();
    surf_shown_ = surf_ != nullptr;
    drawn_display_ = display;
    drawn_w_ = win_w;
    drawn_h_ = win_h;
}

std::optional<std::vector<SDL_Rect>> OledMirror::draw_changed(SDL_Surface* display, int win_w, int win_h) {
    SDL_Surface* const before = shown_surface();
    if (!surf_ || !before || !display || display != drawn_display_ || win_w != drawn_w_ || win_h != drawn_h_ ||
        !ssd_fast_path(display))
        return std::nullopt;
    if (surf_shown_) return std::vector<SDL_Rect>{};
    if (before->w != surf_->w || before->h != surf_->h) return std::nullopt;
    const SDL_Rect at = ssd_layout(surf_->w, surf_->h, win_w, win_h);
    if (at.w < 1 || at.h < 1 || !SDL_RectEquals(&at, &rect_)) return std::nullopt;
    std::vector<SDL_Rect> rects;
    for (const SDL_Rect& box : ssd_changed_boxes(before, surf_.get())) {
        SDL_Rect part = ssd_window_rect(box, surf_->w, surf_->h, at), clipped;
        if (!SDL_IntersectRect(&part, &display->clip_rect, &clipped)) continue;
        scale_nearest_32(surf_.get(), display, at, clipped);
        rects.push_back(clipped);
    }
    shown_.reset();
    surf_shown_ = true;
    return rects;
}

}  // namespace korvi::render
