#pragma once
// Owning surface handles and the size bounds every decoder of skin images
// keeps: shared by the image loader and the GIF reader without either
// including the other.
#include <SDL.h>

#include <memory>

namespace korvi::skins {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Bounds on what a skin can make us allocate: one side, and the pixel count.
inline constexpr int MAX_IMAGE_SIDE = 16384;
inline constexpr long long MAX_IMAGE_PIXELS = 40LL * 1024 * 1024;

inline bool size_allowed(long long width, long long height) {
    return width >= 0 && height >= 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
           width * height <= MAX_IMAGE_PIXELS;
}

}  // namespace korvi::skins
