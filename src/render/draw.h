#pragma once
// Drawing primitives on software surfaces.
//
// Every primitive says how it writes: Blend::replace stores the colour (alpha
// included) in each covered pixel, Blend::blend mixes it over what is there by
// SDL_BLENDMODE_BLEND's rule (rgb = src*a + dst*(1-a), a = a + dst_a*(1-a)),
// rounded exactly (SDL's own blits approximate and can differ by one).
// Each covered pixel is written once, so a blended shape never darkens where its
// own parts meet. Drawing stays inside the surface's clip rectangle.
//
// Coverage is hard-edged (no antialiasing): a pixel belongs to a shape when its
// centre lies inside it. Fast paths serve 32-bit surfaces with 8-bit channels
// (ARGB8888, XRGB8888 and their byte-order twins); other formats go through SDL's
// colour mapping per pixel.
#include <SDL.h>

#include <span>
#include <vector>

#include "util/color.h"

namespace korvi::render {

enum class Blend { replace, blend };

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Filled rectangle; a rectangle with no width or height draws nothing.
void fill_rect(SDL_Surface* dst, SDL_Rect rect, Rgba color, Blend mode);

// Rectangle outline of `width` pixels drawn inward from the rectangle's edge; a
// width of at least half the smaller side fills it.
void draw_rect(SDL_Surface* dst, SDL_Rect rect, int width, Rgba color, Blend mode);

// Rounded rectangle: each corner is a quarter circle of `radius` (clamped to half
// the smaller side; 0 gives square corners).
void fill_rounded_rect(SDL_Surface* dst, SDL_Rect rect, int radius, Rgba color, Blend mode);

// Its outline of `width` pixels inward from the edge; the inner edge is the
// rectangle inset by width with radius max(0, radius - width).
void draw_rounded_rect(SDL_Surface* dst, SDL_Rect rect, int radius, int width, Rgba color, Blend mode);

// Line from a to b, both end points included; width 1 is a Bresenham line, a wider
// one is the band of that width centred on it.
void draw_line(SDL_Surface* dst, Point a, Point b, Rgba color, Blend mode, int width = 1);

// Circle around the centre of pixel `centre`: the pixels whose centre lies within
// radius + 0.5 of it (radius 0 is the one pixel).
void fill_circle(SDL_Surface* dst, Point centre, int radius, Rgba color, Blend mode);
// Its ring of `width` pixels inward from the edge.
void draw_circle(SDL_Surface* dst, Point centre, int radius, int width, Rgba color, Blend mode);

// Polygon through the vertices (closed), filled by the even-odd rule with vertex
// coordinates at pixel corners: the square (0,0),(4,0),(4,4),(0,4) covers 4 x 4 pixels.
void fill_polygon(SDL_Surface* dst, std::span<const Point> vertices, Rgba color, Blend mode);
// Its outline: 1-pixel lines between consecutive vertices and back to the first.
void draw_polygon(SDL_Surface* dst, std::span<const Point> vertices, Rgba color, Blend mode);

// The colour of one pixel (alpha 255 for formats without alpha); black outside.
Rgba read_pixel(const SDL_Surface* src, int x, int y);

// A set of horizontal pixel runs, painted with each pixel once. The primitives
// build one of these; it is public for shapes of other code.
class Spans {
public:
    void add(int y, int x0, int x1);  // pixels x0 .. x1-1 of row y
    void paint(SDL_Surface* dst, Rgba color, Blend mode);

private:
    struct Run {
        int y, x0, x1;
    };
    std::vector<Run> runs_;
};

}  // namespace korvi::render
