#pragma once
// Picture comparisons for the drawing tests.
#include <SDL.h>

#include <cstddef>
#include <cstring>

namespace korvi::testing {

// Every pixel of two surfaces of one size and format, row by row (padding ignored).
inline bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
    if (!a || !b || a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
    const std::size_t row = static_cast<std::size_t>(a->w) * a->format->BytesPerPixel;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const Uint8*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch,
                        static_cast<const Uint8*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch, row) != 0)
            return false;
    return true;
}

// Calls f(x, y) for each pixel where two surfaces of one size and format differ.
template <class F>
void for_each_difference(SDL_Surface* a, SDL_Surface* b, F f) {
    const int bpp = a->format->BytesPerPixel;
    for (int y = 0; y < a->h; ++y) {
        const auto* ra = static_cast<const Uint8*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch;
        const auto* rb = static_cast<const Uint8*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch;
        if (std::memcmp(ra, rb, static_cast<std::size_t>(a->w) * bpp) == 0) continue;
        for (int x = 0; x < a->w; ++x)
            if (std::memcmp(ra + x * bpp, rb + x * bpp, bpp) != 0) f(x, y);
    }
}

}  // namespace korvi::testing
