// The smooth scaler: bilinear at pixel centres, as SDL_SoftStretchLinear,
// with a fast path for 32-bit surfaces and a part-only form.
#include <SDL.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cstdint>
#include <vector>

#include "skins/image.h"

namespace korvi::skins {
namespace {

// One source position per target column (or row), sampled at pixel centres as
// SDL_SoftStretchLinear does: the two neighbours and the weight of the second, 0..256.
// Where a source row has two pixels, second is always first + 1.
struct Tap {
    int first, second;
    std::uint32_t weight;
};

std::vector<Tap> taps(int src_len, int dst_len) {
    std::vector<Tap> out(static_cast<std::size_t>(dst_len));
    for (int i = 0; i < dst_len; ++i) {
        // (i + 0.5) * src / dst - 0.5 in 16.16 fixed point.
        long long pos = ((2LL * i + 1) * src_len * 65536) / (2LL * dst_len) - 32768;
        if (pos < 0) pos = 0;
        int first = static_cast<int>(pos >> 16);
        if (first >= src_len - 1) {
            // Past the last centre: all of the last pixel, still as a pair of neighbours.
            out[static_cast<std::size_t>(i)] = src_len >= 2 ? Tap{src_len - 2, src_len - 1, 256} : Tap{0, 0, 0};
            continue;
        }
        out[static_cast<std::size_t>(i)] = Tap{first, first + 1, static_cast<std::uint32_t>((pos >> 8) & 0xFF)};
    }
    return out;
}

// a + (b - a) * w / 256 on all four bytes at once, rounded; two bytes per 16-bit lane.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    std::uint32_t even = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    std::uint32_t odd = ((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u;
    return (even & 0x00FF00FFu) | (odd & 0xFF00FF00u);
}

const std::uint32_t* row_of(const SDL_Surface* s, int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(s->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * s->pitch);
}

#if defined(__SSE2__)
// Two target pixels of a stretched row: each is a * v + b * w over its two
// source neighbours, all four bytes in 16-bit lanes. Same arithmetic as mix().
// The weights of one target column's two neighbours, each for four bytes.
struct alignas(16) ColumnWeights {
    std::uint16_t lane[8];
};

inline void stretch_pair(const std::uint32_t* in, const Tap& t0, const Tap& t1, const ColumnWeights* weights,
                         std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    auto pair = [&](const Tap& t) {
        // Both neighbours in one load: second is first + 1 on rows of two pixels or more.
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + t.first)), zero);
    };
    __m128i p0 = _mm_mullo_epi16(pair(t0), _mm_load_si128(reinterpret_cast<const __m128i*>(weights[0].lane)));
    __m128i p1 = _mm_mullo_epi16(pair(t1), _mm_load_si128(reinterpret_cast<const __m128i*>(weights[1].lane)));
    __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1)),
                                _mm_set1_epi16(128));
    sum = _mm_srli_epi16(sum, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sum, sum));
}

// Four pixels of a * (256 - w) + b * w, byte by byte.
inline void mix_four(const std::uint32_t* a, const std::uint32_t* b, __m128i v, __m128i w, std::uint32_t* out) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), v),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), w)),
                               half);
    __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), v),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), w)),
                               half);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
}
#endif

// Bilinear scaling of 32-bit pixels: each source row is stretched across once into
// a cached row, then neighbouring stretched rows are mixed. The channel layout does
// not matter as long as both sides share it. With SSE2 four bytes go through
// 16-bit lanes at once; the plain loops compute the same values.
// Only the target pixels of `area` (inside dst) are written; each is the value a
// whole scale gives it.
void scale_32bit(const SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area) {
    const std::vector<Tap> cols = taps(src->w, dst->w), rows = taps(src->h, dst->h);
    const std::size_t width = static_cast<std::size_t>(area.x + area.w);
    const std::size_t x0 = static_cast<std::size_t>(area.x);
    std::vector<std::uint32_t> upper(width), lower(width);
    int upper_row = -1, lower_row = -1;
#if defined(__SSE2__)
    std::vector<ColumnWeights> col_weights(width);
    for (std::size_t x = 0; x < width; ++x) {
        auto w = static_cast<std::uint16_t>(cols[x].weight), v = static_cast<std::uint16_t>(256 - cols[x].weight);
        col_weights[x] = ColumnWeights{{v, v, v, v, w, w, w, w}};
    }
#endif
    auto stretch = [&](int y, std::vector<std::uint32_t>& out) {
        const std::uint32_t* in = row_of(src, y);
        std::size_t x = x0;
#if defined(__SSE2__)
        if (src->w >= 2)
            for (; x + 2 <= width; x += 2) stretch_pair(in, cols[x], cols[x + 1], &col_weights[x], &out[x]);
#endif
        for (; x < width; ++x) out[x] = mix(in[cols[x].first], in[cols[x].second], cols[x].weight);
    };
    for (int y = area.y; y < area.y + area.h; ++y) {
        const Tap& t = rows[static_cast<std::size_t>(y)];
        if (upper_row != t.first) {
            if (lower_row == t.first) {
                std::swap(upper, lower);
                std::swap(upper_row, lower_row);
            } else {
                stretch(t.first, upper);
                upper_row = t.first;
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(dst->pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * dst->pitch);
        if (t.weight == 0) {
            std::copy(upper.begin() + static_cast<std::ptrdiff_t>(x0), upper.end(), out + x0);
            continue;
        }
        if (lower_row != t.second) {
            stretch(t.second, lower);
            lower_row = t.second;
        }
        const std::uint32_t w = t.weight;
        const std::uint32_t* a = upper.data();
        const std::uint32_t* b = lower.data();
        std::size_t x = x0;
#if defined(__SSE2__)
        const __m128i vv = _mm_set1_epi16(static_cast<short>(256 - w)), ww = _mm_set1_epi16(static_cast<short>(w));
        for (; x + 4 <= width; x += 4) mix_four(a + x, b + x, vv, ww, out + x);
#endif
        for (; x < width; ++x) out[x] = mix(a[x], b[x], w);
    }
}

// Byte-wise mixing is right only where every byte is one channel (not 2101010).
bool ours(const SDL_Surface* src, const SDL_Surface* dst) {
    const Uint32 format = src->format->format;
    return src != dst && format == dst->format->format && SDL_PIXELTYPE(format) == SDL_PIXELTYPE_PACKED32 &&
           SDL_PIXELLAYOUT(format) == SDL_PACKEDLAYOUT_8888 && !SDL_MUSTLOCK(src) && !SDL_MUSTLOCK(dst);
}

}  // namespace

int smooth_scale(SDL_Surface* src, SDL_Surface* dst) {
    if (!src || !dst) return SDL_SetError("smooth_scale: no surface");
    if (!ours(src, dst)) return SDL_SoftStretchLinear(src, nullptr, dst, nullptr);
    if (dst->w <= 0 || dst->h <= 0) return 0;
    if (src->w <= 0 || src->h <= 0) return SDL_SetError("smooth_scale: empty source");
    scale_32bit(src, dst, SDL_Rect{0, 0, dst->w, dst->h});
    return 0;
}

int smooth_scale_area(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area) {
    if (!src || !dst) return SDL_SetError("smooth_scale: no surface");
    if (!ours(src, dst)) return smooth_scale(src, dst);  // SDL's scaler has no part-only form
    const SDL_Rect whole{0, 0, dst->w, dst->h};
    SDL_Rect clipped;
    if (!SDL_IntersectRect(&area, &whole, &clipped)) return 0;
    if (src->w <= 0 || src->h <= 0) return SDL_SetError("smooth_scale: empty source");
    scale_32bit(src, dst, clipped);
    return 0;
}

SDL_Rect scaled_area(const SDL_Rect& src_area, int src_w, int src_h, int dst_w, int dst_h) {
    // The target pixels whose two neighbours, on either axis, touch the source area.
    auto span = [](int from, int len, int src_len, int dst_len, int& out_from, int& out_len) {
        const std::vector<Tap> t = taps(src_len, dst_len);
        int lo = dst_len, hi = -1;
        for (int i = 0; i < dst_len; ++i) {
            const Tap& tap = t[static_cast<std::size_t>(i)];
            if (tap.second >= from && tap.first < from + len) {
                lo = std::min(lo, i);
                hi = i;
            }
        }
        out_from = lo;
        out_len = hi >= lo ? hi - lo + 1 : 0;
    };
    if (src_area.w <= 0 || src_area.h <= 0 || dst_w <= 0 || dst_h <= 0) return {0, 0, 0, 0};
    SDL_Rect out{0, 0, 0, 0};
    span(src_area.x, src_area.w, src_w, dst_w, out.x, out.w);
    span(src_area.y, src_area.h, src_h, dst_h, out.y, out.h);
    if (out.w == 0 || out.h == 0) return {0, 0, 0, 0};
    return out;
}

}  // namespace korvi::skins
