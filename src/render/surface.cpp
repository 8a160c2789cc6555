/*
 * Creates cleared ARGB8888 surfaces that blend when blitted, within a per-side bound, and blits
 * whole surfaces at a point.
 */
#include "render/surface.h"

namespace korvi::render {

SurfacePtr make_argb_surface(int w, int h) {
    if (w < 1 || h < 1 || w > MAX_SURFACE_SIDE || h > MAX_SURFACE_SIDE) return nullptr;
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s) return nullptr;
    SDL_FillRect(s.get(), nullptr, 0);
    SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    return s;
}

void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    if (!src || !dst) return;
    // SDL_BlitSurface reads only x and y of at and writes the clipped result back.
    SDL_Rect at{x, y, src->w, src->h};
    SDL_BlitSurface(src, nullptr, dst, &at);
}

}  // namespace korvi::render
