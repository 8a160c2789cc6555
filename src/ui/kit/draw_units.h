#pragma once
// The small conversions every drawer of the window's interface uses.
#include <SDL.h>

#include "ui/kit/geometry.h"
#include "util/color.h"
#include "util/numeric.h"

namespace korvi::ui {

inline Rgba opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

inline SDL_Rect sdl(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

// Half of a length, rounded down also below zero, as the layout rules divide.
inline int half(long long v) { return static_cast<int>(util::floor_div(v, 2)); }

}  // namespace korvi::ui
