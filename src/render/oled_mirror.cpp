#include "render/oled_mirror.h"

#include <algorithm>
#include <cstring>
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

// Nearest-neighbour copy of src onto dst at `to`, for a 32-bit dst: one row is
// built per source row and copied down the rows that sample it.
bool scale_nearest_32(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& to) {
    if (dst->format->BytesPerPixel != 4 || !src->pixels || !dst->pixels) return false;
    if (SDL_MUSTLOCK(dst)) return false;
    const int sw = src->w, sh = src->h;
    std::vector<std::uint32_t> colours(static_cast<std::size_t>(sw) * sh);
    // The picture has three colours: map each once, not every pixel.
    Rgba last_in{-1, -1, -1, -1};
    std::uint32_t last_out = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            Rgba c = read_pixel(src, x, y);
            if (c != last_in) {
                last_in = c;
                last_out = SDL_MapRGB(dst->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b));
            }
            colours[static_cast<std::size_t>(y) * sw + x] = last_out;
        }
    // Sample at each target pixel's centre.
    std::vector<int> sx(to.w);
    for (int x = 0; x < to.w; ++x) sx[x] = static_cast<int>((2LL * x + 1) * sw / (2LL * to.w));
    SDL_Rect clip;
    if (!SDL_IntersectRect(&to, &dst->clip_rect, &clip)) return true;
    int last_sy = -1;
    std::uint32_t* last_row = nullptr;
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        int sy = static_cast<int>((2LL * (y - to.y) + 1) * sh / (2LL * to.h));
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
        if (sy == last_sy && last_row) {
            std::memcpy(row + clip.x, last_row + clip.x, sizeof(std::uint32_t) * clip.w);
            continue;
        }
        const std::uint32_t* line = colours.data() + static_cast<std::size_t>(sy) * sw;
        for (int x = clip.x; x < clip.x + clip.w; ++x) row[x] = line[sx[x - to.x]];
        last_sy = sy;
        last_row = row;
    }
    return true;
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
    if (!scale_nearest_32(ssd, display, at)) {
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
    surf_ = std::move(built);
    source_ = raw_pixels;
    size_ = size;
    return true;
}

void OledMirror::clear() {
    surf_.reset();
    source_.reset();
}

void OledMirror::draw(SDL_Surface* display, int win_w, int win_h) {
    rect_ = _draw_ssd1306(display, surf_.get(), win_w, win_h);
}

}  // namespace korvi::render
