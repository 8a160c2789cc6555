/*
 * Draws each shape by turning it into horizontal pixel runs held in a Spans, which sorts and
 * merges them and paints them under one surface lock, so each pixel is written once. Rectangles,
 * rounded rectangles and circles work out each row's covered columns from pixel centres. Lines use
 * Bresenham or a filled quadrilateral, and polygons use a scanline even-odd fill. Each merged run
 * is clipped to the clip rectangle. It is then written either by a packed loop for 32-bit formats
 * with byte-wide channels, or by SDL's per-pixel colour mapping. fill_rect hands opaque fills on
 * other formats to SDL_FillRect.
 */
#include "render/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvi::render {
namespace {

// Every channel passes through here before mapping, so out-of-range components saturate instead of
// wrapping: 300 becomes 255 and -5 becomes 0.
std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// 32 bits a pixel, every channel a whole byte: the formats we draw on.
bool fast_format(const SDL_PixelFormat* f) {
    // run_fast relies on these checks. Four bytes and byte-aligned shifts make each channel
    // exactly one byte of the word, which lets the blend split the word into byte lanes.
    return f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 &&
           f->Rshift % 8 == 0 && f->Gshift % 8 == 0 && f->Bshift % 8 == 0 &&
           (f->Amask == 0 || (f->Aloss == 0 && f->Ashift % 8 == 0));
}

// SDL_BLENDMODE_BLEND per channel, rounded.
inline std::uint32_t mix(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
    // Adding 127 rounds to nearest: s=200, d=100, a=128 gives (25600 + 12700 + 127) / 255 = 150.
    return (s * a + d * (255 - a) + 127) / 255;
}

// memcpy avoids unaligned reads, and 3-byte pixels are assembled in the platform byte order, so
// SDL_GetRGBA sees the value SDL itself would store.
std::uint32_t get_raw(const std::uint8_t* p, int bpp) {
    switch (bpp) {
        case 1: return *p;
        case 2: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
        case 3: {
            if (SDL_BYTEORDER == SDL_BIG_ENDIAN) return (p[0] << 16) | (p[1] << 8) | p[2];
            return p[0] | (p[1] << 8) | (p[2] << 16);
        }
        default: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

// Stores the low bpp bytes of v in the layout get_raw reads.
void put_raw(std::uint8_t* p, int bpp, std::uint32_t v) {
    switch (bpp) {
        case 1: *p = static_cast<std::uint8_t>(v); break;
        case 2: { auto w = static_cast<std::uint16_t>(v); std::memcpy(p, &w, 2); break; }
        case 3:
            if (SDL_BYTEORDER == SDL_BIG_ENDIAN) {
                p[0] = (v >> 16) & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = v & 0xFF;
            } else {
                p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF;
            }
            break;
        default: std::memcpy(p, &v, 4); break;
    }
}

// Writes pixels x0 .. x1-1 of row y, already clipped, surface locked. On x86-64
// Linux an AVX2 copy is picked at load time where the processor has it (the
// blend loop then works on eight pixels at once). Not under ThreadSanitizer:
// gcc instruments the clone resolver, which the loader runs before the
// sanitizer's runtime is up, and every program would crash at load.
#if defined(__linux__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void run_fast(SDL_Surface* dst, int y, int x0, int x1, Rgba c, Blend mode) {
    const SDL_PixelFormat* f = dst->format;
    // The row start comes from pitch, so padding at a row's end is never touched.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
    // An opaque or replacing colour is one mapped value filled across the run, with no read of the
    // destination.
    if (mode == Blend::replace || c.a == 255) {
        std::uint32_t v = SDL_MapRGBA(f, clamp8(c.r), clamp8(c.g), clamp8(c.b), clamp8(c.a));
        std::fill(row + x0, row + x1, v);
        return;
    }
    const std::uint32_t a = clamp8(c.a);
    if (a == 0) return;
    // Two channels per 32-bit word (bytes 0 and 2, then 1 and 3): every lane's
    // sum stays below 65536, so the lanes never carry into each other, and
    // (t + 1 + (t >> 8)) >> 8 is t / 255 exactly for every sum that can occur.
    // Alpha blends as a channel whose source is 255; a byte that is no channel
    // is cleared, as it always was.
    const std::uint32_t keep = f->Rmask | f->Gmask | f->Bmask | f->Amask;
    // Source alpha is forced to 255, so the alpha lane yields a + da*(255-a)/255, the same value
    // run_generic computes.
    const std::uint32_t sp = (clamp8(c.r) << f->Rshift) | (clamp8(c.g) << f->Gshift) | (clamp8(c.b) << f->Bshift) |
                             (f->Amask != 0 ? 255u << f->Ashift : 0u);
    constexpr std::uint32_t lanes = 0x00FF00FF;
    constexpr std::uint32_t half = 0x007F007F;
    constexpr std::uint32_t one = 0x00010001;
    const std::uint32_t ia = 255 - a;
    // src*a plus the rounding 127 per lane is computed once, so the loop only multiplies the
    // destination.
    const std::uint32_t s_even = (sp & lanes) * a + half;
    const std::uint32_t s_odd = ((sp >> 8) & lanes) * a + half;
    // One lane with t = 38427 (the mix example): t >> 8 is 150, and (38427 + 1 + 150) >> 8 is 150,
    // which equals 38427 / 255. The final mask drops bits shifted in from the neighbouring lane.
    const auto div255 = [](std::uint32_t t) { return ((t + one + ((t >> 8) & lanes)) >> 8) & lanes; };
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t d = row[x];
        const std::uint32_t even = div255((d & lanes) * ia + s_even);
        const std::uint32_t odd = div255(((d >> 8) & lanes) * ia + s_odd);
        // The odd lanes shift back into bytes 1 and 3. The keep mask zeroes any padding byte.
        row[x] = (even | (odd << 8)) & keep;
    }
}

// Serves any pixel size: each pixel is unmapped to RGBA, mixed per channel and mapped back.
// Formats with fewer bits per channel are therefore quantised by SDL's mapping.
void run_generic(SDL_Surface* dst, int y, int x0, int x1, Rgba c, Blend mode) {
    const SDL_PixelFormat* f = dst->format;
    const int bpp = f->BytesPerPixel;
    std::uint8_t* row = static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch;
    const std::uint8_t sr = clamp8(c.r), sg = clamp8(c.g), sb = clamp8(c.b), sa = clamp8(c.a);
    // A transparent blend returns before touching pixels. Replace with alpha 0 still writes.
    if (mode == Blend::blend && sa == 0) return;
    for (int x = x0; x < x1; ++x) {
        std::uint8_t* p = row + x * bpp;
        if (mode == Blend::replace || sa == 255) {
            put_raw(p, bpp, SDL_MapRGBA(f, sr, sg, sb, sa));
            continue;
        }
        std::uint8_t dr, dg, db, da;
        SDL_GetRGBA(get_raw(p, bpp), f, &dr, &dg, &db, &da);
        put_raw(p, bpp,
                SDL_MapRGBA(f, static_cast<std::uint8_t>(mix(sr, dr, sa)), static_cast<std::uint8_t>(mix(sg, dg, sa)),
                            static_cast<std::uint8_t>(mix(sb, db, sa)),
                            static_cast<std::uint8_t>(sa + (da * (255 - sa) + 127) / 255)));
    }
}

// Surface lock held for one primitive.
class Locked {
public:
    // ok_ is true only for a surface with pixels that either needs no lock or was locked. If the
    // lock fails, the primitive draws nothing.
    explicit Locked(SDL_Surface* s) : s_(s), ok_(s && s->pixels && (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {}
    ~Locked() {
        // Unlocks only what the constructor locked.
        if (ok_ && SDL_MUSTLOCK(s_)) SDL_UnlockSurface(s_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    explicit operator bool() const { return ok_; }

private:
    SDL_Surface* s_;
    bool ok_;
};

// The run is trimmed to the clip rectangle here, so run_fast and run_generic index the row without
// further checks.
void paint_run(SDL_Surface* dst, int y, int x0, int x1, Rgba c, Blend mode) {
    const SDL_Rect& clip = dst->clip_rect;
    if (y < clip.y || y >= clip.y + clip.h) return;
    x0 = std::max(x0, clip.x);
    x1 = std::min(x1, clip.x + clip.w);
    if (x0 >= x1) return;
    if (fast_format(dst->format))
        run_fast(dst, y, x0, x1, c, mode);
    else
        run_generic(dst, y, x0, x1, c, mode);
}

// Pixel columns [first, last] of row py inside the rounded rectangle r (radius
// already clamped); false when the row misses it.
bool rounded_row(const SDL_Rect& r, int radius, int py, int& first, int& last) {
    if (r.w <= 0 || r.h <= 0 || py < r.y || py >= r.y + r.h) return false;
    double yc = py + 0.5;
    double dy = 0;
    // Rows within radius of the top or bottom measure dy to the corner circles' centre line, and
    // dx is the half chord there. For rect 0,0,10,10 with radius 3, row 0 gives dy 2.5, dx about
    // 1.66, left 1.34 and right 8.66, so columns 1..8.
    if (yc < r.y + radius)
        dy = (r.y + radius) - yc;
    else if (yc > r.y + r.h - radius)
        dy = yc - (r.y + r.h - radius);
    double dx = radius;
    if (dy > 0) dx = std::sqrt(std::max(0.0, double(radius) * radius - dy * dy));
    double left = r.x + radius - dx;
    double right = r.x + r.w - radius + dx;
    first = static_cast<int>(std::ceil(left - 0.5));
    last = static_cast<int>(std::floor(right - 0.5));
    // A centre exactly on the right edge is outside, as for a plain rectangle.
    if (last + 0.5 >= right) --last;
    return first <= last;
}

// Keeps each corner within half the smaller side (a 10 x 6 rectangle allows at most 3). A negative
// radius becomes 0.
int clamp_radius(const SDL_Rect& r, int radius) { return std::clamp(radius, 0, std::min(r.w, r.h) / 2); }

void bresenham(Spans& spans, Point a, Point b, const SDL_Rect& clip) {
    // Clipped first, so a line far outside the surface costs nothing.
    if (!SDL_IntersectRectAndLine(&clip, &a.x, &a.y, &b.x, &b.y)) return;
    // Differences are taken in long long, so distant coordinates cannot overflow int. dy is kept
    // negative for the combined error term of the all-octant form.
    long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
    long long dy = -std::llabs(static_cast<long long>(b.y) - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long long err = dx + dy;
    int x = a.x, y = a.y;
    for (;;) {
        spans.add(y, x, x + 1);
        if (x == b.x && y == b.y) break;
        // Steps in x when 2*err >= dy, in y when 2*err <= dx, or in both for a diagonal step,
        // until the exact clipped end point is reached.
        long long e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

struct RealPoint {
    double x, y;
};

void fill_real_polygon(Spans& spans, std::span<const RealPoint> v, const SDL_Rect& clip) {
    if (v.size() < 3) return;
    double ymin = v[0].y, ymax = v[0].y;
    for (const auto& p : v) { ymin = std::min(ymin, p.y); ymax = std::max(ymax, p.y); }
    // Only rows between the extreme vertices that also lie inside the clip rows are scanned.
    int row0 = std::max(static_cast<int>(std::floor(ymin)), clip.y);
    int row1 = std::min(static_cast<int>(std::ceil(ymax)), clip.y + clip.h);
    std::vector<double> xs;
    for (int py = row0; py < row1; ++py) {
        double yc = py + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            const RealPoint& p = v[i];
            const RealPoint& q = v[(i + 1) % v.size()];
            // Half-open test on the row centre: a vertex on the scanline is counted once, and
            // horizontal edges never match, which keeps q.y - p.y nonzero.
            if ((p.y <= yc && yc < q.y) || (q.y <= yc && yc < p.y))
                xs.push_back(p.x + (yc - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as inside intervals (even-odd). A leftover odd crossing is
        // ignored.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Clamping to one pixel past the clip keeps huge coordinates inside int before
            // conversion, and paint_run trims the rest.
            double a = std::clamp(xs[i], double(clip.x) - 1, double(clip.x) + clip.w + 1);
            double b = std::clamp(xs[i + 1], double(clip.x) - 1, double(clip.x) + clip.w + 1);
            // Takes the pixels whose centre lies in [a, b). For the square (0,0)..(4,4), each row
            // gives a 0 and b 4, so columns 0..3.
            int first = static_cast<int>(std::ceil(a - 0.5));
            int end = static_cast<int>(std::ceil(b - 0.5));
            if (first < end) spans.add(py, first, end);
        }
    }
}

}  // namespace

void Spans::add(int y, int x0, int x1) {
    // Empty or reversed runs are dropped, so callers may pass x1 <= x0.
    if (x0 < x1) runs_.push_back({y, x0, x1});
}

void Spans::paint(SDL_Surface* dst, Rgba color, Blend mode) {
    // The early return keeps runs_[0] below valid and skips locking.
    if (runs_.empty()) return;
    Locked lock(dst);
    if (!lock) return;
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    // Overlapping runs of one row merge first, so no pixel is blended twice.
    Run cur = runs_[0];
    for (std::size_t i = 1; i < runs_.size(); ++i) {
        const Run& r = runs_[i];
        // Touching runs (r.x0 == cur.x1) merge too, giving fewer, longer runs.
        if (r.y == cur.y && r.x0 <= cur.x1) {
            cur.x1 = std::max(cur.x1, r.x1);
            continue;
        }
        paint_run(dst, cur.y, cur.x0, cur.x1, color, mode);
        cur = r;
    }
    paint_run(dst, cur.y, cur.x0, cur.x1, color, mode);
    // Cleared after painting, so the same Spans can collect another shape.
    runs_.clear();
}

void fill_rect(SDL_Surface* dst, SDL_Rect rect, Rgba color, Blend mode) {
    if (!dst || rect.w <= 0 || rect.h <= 0) return;
    SDL_Rect area;
    if (!SDL_IntersectRect(&rect, &dst->clip_rect, &area)) return;
    // In blend mode, any alpha at or above 255 counts as opaque, so the tests below compare
    // against 255 exactly.
    if (mode != Blend::replace && color.a >= 255) color.a = 255;
    // On 32-bit surfaces our own row writer is several times faster than SDL_FillRect.
    if ((mode == Blend::replace || color.a == 255) && !fast_format(dst->format)) {
        // An opaque blend stores alpha 255, as the blend formula gives for a = 255.
        SDL_FillRect(dst, &area, SDL_MapRGBA(dst->format, clamp8(color.r), clamp8(color.g), clamp8(color.b),
                                             clamp8(mode == Blend::replace ? color.a : 255)));
        return;
    }
    Locked lock(dst);
    if (!lock) return;
    // One lock covers every row, and paint_run clips each one.
    for (int y = area.y; y < area.y + area.h; ++y) paint_run(dst, y, area.x, area.x + area.w, color, mode);
}

void draw_rect(SDL_Surface* dst, SDL_Rect rect, int width, Rgba color, Blend mode) {
    // With radius 0, rounded_row returns plain rectangle rows, so the outline code is shared.
    draw_rounded_rect(dst, rect, 0, width, color, mode);
}

void fill_rounded_rect(SDL_Surface* dst, SDL_Rect rect, int radius, Rgba color, Blend mode) {
    if (!dst || rect.w <= 0 || rect.h <= 0) return;
    radius = clamp_radius(rect, radius);
    // Radius 0 takes the rectangle path, which may use SDL_FillRect.
    if (radius == 0) return fill_rect(dst, rect, color, mode);
    Spans spans;
    int y0 = std::max(rect.y, dst->clip_rect.y), y1 = std::min(rect.y + rect.h, dst->clip_rect.y + dst->clip_rect.h);
    for (int py = y0; py < y1; ++py) {
        int first, last;
        if (rounded_row(rect, radius, py, first, last)) spans.add(py, first, last + 1);
    }
    spans.paint(dst, color, mode);
}

void draw_rounded_rect(SDL_Surface* dst, SDL_Rect rect, int radius, int width, Rgba color, Blend mode) {
    if (!dst || rect.w <= 0 || rect.h <= 0 || width <= 0) return;
    radius = clamp_radius(rect, radius);
    SDL_Rect inner{rect.x + width, rect.y + width, rect.w - 2 * width, rect.h - 2 * width};
    // When width reaches half the smaller side, the inner rectangle is empty. inner_radius is then
    // 0 and rounded_row fails on every row, so each row is filled whole.
    int inner_radius = inner.w > 0 && inner.h > 0 ? clamp_radius(inner, std::max(0, radius - width)) : 0;
    Spans spans;
    int y0 = std::max(rect.y, dst->clip_rect.y), y1 = std::min(rect.y + rect.h, dst->clip_rect.y + dst->clip_rect.h);
    for (int py = y0; py < y1; ++py) {
        int first, last;
        if (!rounded_row(rect, radius, py, first, last)) continue;
        int in_first, in_last;
        if (!rounded_row(inner, inner_radius, py, in_first, in_last)) {
            spans.add(py, first, last + 1);
            continue;
        }
        // These are the left and right pieces between the outer and inner edges; min and max keep
        // them inside the outer row. For rect 0,0,10,10, radius 0, width 2, row 5: outer 0..9 and
        // inner 2..7 give [0,2) and [8,10).
        spans.add(py, first, std::min(in_first, last + 1));
        spans.add(py, std::max(in_last + 1, first), last + 1);
    }
    spans.paint(dst, color, mode);
}

void draw_line(SDL_Surface* dst, Point a, Point b, Rgba color, Blend mode, int width) {
    if (!dst || width <= 0) return;
    Spans spans;
    if (width == 1) {
        bresenham(spans, a, b, dst->clip_rect);
    } else {
        double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        double len = std::hypot(dx, dy);
        double half = width / 2.0;
        // (nx, ny) is the normal scaled to half the width. For a zero-length line it points down,
        // and ex widens it sideways.
        double nx = len > 0 ? -dy / len * half : 0, ny = len > 0 ? dx / len * half : half;
        double ex = len > 0 ? 0 : half;  // a single point becomes a square
        // The band runs half a pixel past both ends, so the end pixels are drawn.
        double ux = len > 0 ? dx / len * 0.5 : 0, uy = len > 0 ? dy / len * 0.5 : 0;
        // Endpoints move to pixel centres. For (0,0) to (4,0) with width 2, the quad spans x 0..5
        // and y -0.5..1.5, which fills rows -1 and 0, columns 0..4.
        RealPoint ca{a.x + 0.5 - ux, a.y + 0.5 - uy}, cb{b.x + 0.5 + ux, b.y + 0.5 + uy};
        RealPoint quad[4] = {{ca.x + nx - ex, ca.y + ny}, {cb.x + nx + ex, cb.y + ny},
                             {cb.x - nx + ex, cb.y - ny}, {ca.x - nx - ex, ca.y - ny}};
        fill_real_polygon(spans, quad, dst->clip_rect);
    }
    spans.paint(dst, color, mode);
}

void fill_circle(SDL_Surface* dst, Point c, int radius, Rgba color, Blend mode) {
    // Width radius + 1 makes inner_r negative, so every row is filled whole.
    draw_circle(dst, c, radius, radius + 1, color, mode);
}

void draw_circle(SDL_Surface* dst, Point c, int radius, int width, Rgba color, Blend mode) {
    if (!dst || radius < 0 || width <= 0) return;
    const double outer = (radius + 0.5) * (radius + 0.5);
    const int inner_r = radius - width;
    const double inner = inner_r >= 0 ? (inner_r + 0.5) * (inner_r + 0.5) : -1;
    Spans spans;
    int y0 = std::max(c.y - radius, dst->clip_rect.y), y1 = std::min(c.y + radius + 1, dst->clip_rect.y + dst->clip_rect.h);
    for (int py = y0; py < y1; ++py) {
        double dy = py - c.y;
        // Takes the largest whole offset k with k*k + dy*dy within outer. For radius 2, dy 0 gives
        // 2 (five pixels) and dy 2 gives 1 (three).
        int half = static_cast<int>(std::floor(std::sqrt(outer - dy * dy)));
        // Rows beyond the inner circle are solid. Other rows leave out the columns whose squared
        // distance is within inner.
        if (inner < 0 || dy * dy > inner) {
            spans.add(py, c.x - half, c.x + half + 1);
            continue;
        }
        int in_half = static_cast<int>(std::floor(std::sqrt(inner - dy * dy)));
        spans.add(py, c.x - half, c.x - in_half);
        spans.add(py, c.x + in_half + 1, c.x + half + 1);
    }
    spans.paint(dst, color, mode);
}

void fill_polygon(SDL_Surface* dst, std::span<const Point> vertices, Rgba color, Blend mode) {
    if (!dst || vertices.size() < 3) return;
    std::vector<RealPoint> v;
    v.reserve(vertices.size());
    for (const Point& p : vertices) v.push_back({double(p.x), double(p.y)});
    Spans spans;
    fill_real_polygon(spans, v, dst->clip_rect);
    spans.paint(dst, color, mode);
}

void draw_polygon(SDL_Surface* dst, std::span<const Point> vertices, Rgba color, Blend mode) {
    // There is no minimum count: one vertex draws a zero-length line to itself, which is a single
    // pixel.
    if (!dst || vertices.empty()) return;
    Spans spans;
    // Consecutive edges share end pixels, and Spans merges them, so a blended outline does not
    // darken at vertices.
    for (std::size_t i = 0; i < vertices.size(); ++i) bresenham(spans, vertices[i], vertices[(i + 1) % vertices.size()], dst->clip_rect);
    spans.paint(dst, color, mode);
}

Rgba read_pixel(const SDL_Surface* src, int x, int y) {
    if (!src || !src->pixels || x < 0 || y < 0 || x >= src->w || y >= src->h) return {0, 0, 0, 255};
    const int bpp = src->format->BytesPerPixel;
    const auto* p = static_cast<const std::uint8_t*>(src->pixels) + y * src->pitch + x * bpp;
    std::uint8_t r, g, b, a;
    SDL_GetRGBA(get_raw(p, bpp), src->format, &r, &g, &b, &a);
    return {r, g, b, a};
}

}  // namespace korvi::render
