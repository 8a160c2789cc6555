#pragma once
// Owned surfaces for drawing: the ARGB8888 surfaces the interface is drawn on.
#include <SDL.h>

#include "skins/image.h"

namespace korvi::render {

using SurfacePtr = skins::SurfacePtr;

// Bound on one side of a surface we make ourselves (SDL's own limit is far above).
inline constexpr int MAX_SURFACE_SIDE = 16384;

// A w x h ARGB8888 surface, all pixels (0, 0, 0, 0), blending when blitted.
// Nothing for a side below 1 or above MAX_SURFACE_SIDE, or when SDL fails.
SurfacePtr make_argb_surface(int w, int h);

// Blits all of src with its top-left corner at (x, y), by src's own blend mode.
void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y);

}  // namespace korvi::render
