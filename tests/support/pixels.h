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

}  // namespace korvi::testing
