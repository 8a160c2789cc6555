/*
 * Tests the drawing primitives of render/draw on SDL surfaces of several pixel formats.
 * Blend::replace stores a colour together with its alpha, and Blend::blend mixes it once over the
 * existing pixel. Each test fills a surface with a known colour and draws on it. The results are
 * then read back with read_pixel, counted, or turned into a '#'/'.' picture by mask, so a wrong
 * shape shows up in the failure message. The cases cover blend arithmetic, format independence,
 * clipping, exact shapes, degenerate arguments and the bounds of make_argb_surface.
 */
#include "render/draw.h"

#include <gtest/gtest.h>

#include <string>

#include "render/surface.h"

namespace korvi::render {
namespace {

// SDL_BITSPERPIXEL gives 24- and 16-bit formats their real depth. The fill uses replace, so even a
// transparent fill colour is stored as given.
SurfacePtr surface(int w, int h, Uint32 format = SDL_PIXELFORMAT_ARGB8888, Rgba fill = {0, 0, 255, 255}) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
    fill_rect(s.get(), {0, 0, w, h}, fill, Blend::replace);
    return s;
}

int count(SDL_Surface* s, Rgba c) {
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) n += read_pixel(s, x, y) == c;
    return n;
}

// A picture of the surface, '#' where it has colour c: failures show the shape.
std::string mask(SDL_Surface* s, Rgba c) {
    std::string out;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) out += read_pixel(s, x, y) == c ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Equal to the default fill of surface, so kBlue counts the untouched pixels.
const Rgba kBlue{0, 0, 255, 255};
const Rgba kRed{255, 0, 0, 255};

// Worked blend of (255,0,0,128) over opaque blue: red = 255*128/255 = 128, blue = 255*127/255 =
// 127, and alpha stays 255. Replace stores the colour unchanged. 16 is the 4x4 rectangle.
TEST(DrawBlend, ReplaceStoresAlphaBlendMixesOnce) {
    struct Case {
        Blend mode;
        Rgba expected;
    } cases[] = {
        {Blend::replace, {255, 0, 0, 128}},
        {Blend::blend, {128, 0, 127, 255}},
    };
    for (const auto& c : cases) {
        auto s = surface(8, 8);
        fill_rect(s.get(), {2, 2, 4, 4}, {255, 0, 0, 128}, c.mode);
        EXPECT_EQ(read_pixel(s.get(), 3, 3), c.expected);
        EXPECT_EQ(read_pixel(s.get(), 1, 1), kBlue);
        EXPECT_EQ(count(s.get(), c.expected), 16);
    }
}

// The expected values follow the SDL blend rule: colour = src*a + dst*(1-a), alpha = a +
// dstA*(1-a). White at 110 over (0,0,0,0) gives 110 in every channel, and a source alpha of 0
// leaves the pixel as it was.
TEST(DrawBlend, BlendOverTransparentKeepsSdlAlphaRule) {
    auto s = surface(2, 1, SDL_PIXELFORMAT_ARGB8888, {0, 0, 0, 0});
    fill_rect(s.get(), {0, 0, 1, 1}, {255, 255, 255, 110}, Blend::blend);
    EXPECT_EQ(read_pixel(s.get(), 0, 0), (Rgba{110, 110, 110, 110}));
    fill_rect(s.get(), {1, 0, 1, 1}, {10, 20, 30, 0}, Blend::blend);
    EXPECT_EQ(read_pixel(s.get(), 1, 0), (Rgba{0, 0, 0, 0}));
}

// Drawing the lines meeting at a vertex separately would blend that pixel twice and give a second
// colour. So 100 means every pixel is either blended once or still blue.
TEST(DrawBlend, OutlineWithOwnJoinsBlendsEachPixelOnce) {
    // Every pixel of a translucent polygon outline gets the same colour, the
    // vertices (where two lines meet) included.
    auto s = surface(10, 10);
    Point tri[] = {{1, 1}, {8, 1}, {1, 8}};
    draw_polygon(s.get(), tri, {255, 0, 0, 128}, Blend::blend);
    Rgba once{128, 0, 127, 255};
    EXPECT_EQ(read_pixel(s.get(), 1, 1), once);
    EXPECT_EQ(read_pixel(s.get(), 8, 1), once);
    EXPECT_EQ(read_pixel(s.get(), 4, 1), once);
    EXPECT_EQ(count(s.get(), once) + count(s.get(), kBlue), 100);
}

// Covers an alpha-less 32-bit format, reversed byte order and 3-byte pixels. Radius 2 keeps corner
// (0,0) blue, and the line covers all 6 columns, both ends included.
TEST(DrawFormats, WindowAndTwentyFourBitSurfacesGetTheSameColours) {
    for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB24}) {
        auto s = surface(6, 6, format);
        fill_rounded_rect(s.get(), {0, 0, 6, 6}, 2, {255, 0, 0, 128}, Blend::blend);
        EXPECT_EQ(read_pixel(s.get(), 3, 3), (Rgba{128, 0, 127, 255})) << SDL_GetPixelFormatName(format);
        EXPECT_EQ(read_pixel(s.get(), 0, 0), kBlue) << SDL_GetPixelFormatName(format);
        draw_line(s.get(), {0, 5}, {5, 5}, kRed, Blend::replace);
        EXPECT_EQ(count(s.get(), kRed), 6) << SDL_GetPixelFormatName(format);
    }
}

// An opaque or replacing fill stores the colour SDL maps for it, whichever
// writer the format takes.
TEST(DrawFormats, AReplacingFillStoresTheMappedColour) {
    struct Case {
        Rgba color;
        Blend mode;
        Uint8 a;  // the alpha SDL maps
    };
    // Blend at alpha 255 stores the colour like replace. An alpha above 255 is stored as 255.
    // Replace keeps a partial or zero alpha as it is.
    const Case cases[] = {{{10, 20, 30, 100}, Blend::replace, 100},
                          {{10, 20, 30, 255}, Blend::blend, 255},
                          {{10, 20, 30, 300}, Blend::blend, 255},
                          {{10, 20, 30, 0}, Blend::replace, 0}};
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888,
                          SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_RGB565}) {
        for (const Case& c : cases) {
            auto s = surface(9, 5, format, {200, 200, 200, 255});
            fill_rect(s.get(), {1, 1, 7, 3}, c.color, c.mode);
            auto want = surface(9, 5, format, {200, 200, 200, 255});
            const SDL_Rect area{1, 1, 7, 3};
            // The expected surface is filled by SDL itself, so 16-bit rounding and alpha-less
            // formats are compared with what SDL maps, not with the colour asked for.
            SDL_FillRect(want.get(), &area, SDL_MapRGBA(want->format, 10, 20, 30, c.a));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 9; ++x)
                    ASSERT_EQ(read_pixel(s.get(), x, y), read_pixel(want.get(), x, y))
                        << SDL_GetPixelFormatName(format) << " alpha " << c.color.a << " at " << x << "," << y;
        }
    }
}

// Shapes reaching far past the surface in every direction, including a line across two million
// pixels. Only pixels outside the 10x10 clip at (5,5) are checked, and each must still be blue.
TEST(DrawClip, EveryPrimitiveStaysInsideTheClipRectangle) {
    auto s = surface(20, 20);
    SDL_Rect clip{5, 5, 10, 10};
    SDL_SetClipRect(s.get(), &clip);
    Point poly[] = {{-100, -100}, {100, -50}, {60, 200}};
    fill_rect(s.get(), {-50, -50, 200, 200}, kRed, Blend::replace);
    fill_rect(s.get(), {-50, -50, 200, 200}, {0, 255, 0, 100}, Blend::blend);
    fill_rounded_rect(s.get(), {-10, -10, 100, 100}, 9, kRed, Blend::blend);
    draw_rounded_rect(s.get(), {-10, -10, 100, 100}, 9, 30, kRed, Blend::replace);
    draw_line(s.get(), {-1000000, -999999}, {1000000, 1000001}, kRed, Blend::replace);
    draw_line(s.get(), {-100, 10}, {100, 12}, kRed, Blend::replace, 5);
    fill_circle(s.get(), {10, 10}, 50, kRed, Blend::replace);
    draw_circle(s.get(), {10, 10}, 50, 3, kRed, Blend::replace);
    fill_polygon(s.get(), poly, kRed, Blend::replace);
    draw_polygon(s.get(), poly, kRed, Blend::replace);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
            if (!inside) {
                ASSERT_EQ(read_pixel(s.get(), x, y), kBlue) << x << "," << y;
            }
        }
}

// The pictures pin down exact pixels. A width-2 outline on a 3x3 rectangle leaves no hole, so it
// fills it. Radius 9 on an 8x4 rectangle is cut down by the 4-pixel height rather than breaking
// the shape.
TEST(DrawShapes, RectanglesAndRoundedCorners) {
    struct Case {
        const char* name;
        void (*draw)(SDL_Surface*);
        const char* picture;
    } cases[] = {
        {"outline width 2", [](SDL_Surface* s) { draw_rect(s, {1, 1, 6, 6}, 2, kRed, Blend::replace); },
         "........\n.######.\n.######.\n.##..##.\n.##..##.\n.######.\n.######.\n........\n"},
        {"outline wider than half fills", [](SDL_Surface* s) { draw_rect(s, {0, 0, 3, 3}, 2, kRed, Blend::replace); },
         "###.....\n###.....\n###.....\n........\n........\n........\n........\n........\n"},
        {"rounded fill radius 3", [](SDL_Surface* s) { fill_rounded_rect(s, {0, 0, 8, 8}, 3, kRed, Blend::replace); },
         ".######.\n########\n########\n########\n########\n########\n########\n.######.\n"},
        {"rounded outline radius 4 width 2", [](SDL_Surface* s) { draw_rounded_rect(s, {0, 0, 8, 8}, 4, 2, kRed, Blend::replace); },
         "..####..\n.######.\n###..###\n##....##\n##....##\n###..###\n.######.\n..####..\n"},
        {"radius clamps to half a side", [](SDL_Surface* s) { fill_rounded_rect(s, {0, 0, 8, 4}, 9, kRed, Blend::replace); },
         ".######.\n########\n########\n.######.\n........\n........\n........\n........\n"},
    };
    for (const auto& c : cases) {
        auto s = surface(8, 8);
        c.draw(s.get());
        EXPECT_EQ(mask(s.get(), kRed), c.picture) << c.name;
    }
}

// The frame is 20x16 with width 4, which leaves a 12x8 picture area at x 4..15 and y 4..11. Rows 3
// and 12 and columns 3 and 16 are its innermost frame pixels. (3,3) shows the inner corner is
// square while (0,0) falls outside the rounded outer corner.
TEST(DrawShapes, FrameOfWidthFourTouchesTheRectangleItSurrounds) {
    // The OLED mirror's frame: outline (0,0,w+8,h+8), width 4, radius 4 around a
    // picture at (4,4): every pixel next to the picture is frame, none inside it.
    auto s = surface(20, 16);
    draw_rounded_rect(s.get(), {0, 0, 20, 16}, 4, 4, kRed, Blend::replace);
    for (int x = 4; x < 16; ++x) {
        EXPECT_EQ(read_pixel(s.get(), x, 3), kRed);
        EXPECT_EQ(read_pixel(s.get(), x, 12), kRed);
    }
    for (int y = 4; y < 12; ++y) {
        EXPECT_EQ(read_pixel(s.get(), 3, y), kRed);
        EXPECT_EQ(read_pixel(s.get(), 16, y), kRed);
        for (int x = 4; x < 16; ++x) ASSERT_EQ(read_pixel(s.get(), x, y), kBlue);
    }
    EXPECT_EQ(read_pixel(s.get(), 0, 0), kBlue);
    EXPECT_EQ(read_pixel(s.get(), 3, 3), kRed);
}

// A width-3 line centred on row 3 covers rows 2 to 4. Polygon fills exclude the right and bottom
// edges: the square from 1 to 5 fills columns and rows 1 to 4 only.
TEST(DrawShapes, LinesCirclesPolygons) {
    struct Case {
        const char* name;
        void (*draw)(SDL_Surface*);
        const char* picture;
    } cases[] = {
        {"diagonal", [](SDL_Surface* s) { draw_line(s, {0, 0}, {4, 2}, kRed, Blend::replace); },
         "#......\n.##....\n...##..\n.......\n.......\n.......\n.......\n"},
        {"thick horizontal", [](SDL_Surface* s) { draw_line(s, {1, 3}, {5, 3}, kRed, Blend::replace, 3); },
         ".......\n.......\n.#####.\n.#####.\n.#####.\n.......\n.......\n"},
        {"filled circle", [](SDL_Surface* s) { fill_circle(s, {3, 3}, 3, kRed, Blend::replace); },
         "..###..\n.#####.\n#######\n#######\n#######\n.#####.\n..###..\n"},
        {"ring", [](SDL_Surface* s) { draw_circle(s, {3, 3}, 3, 1, kRed, Blend::replace); },
         "..###..\n.#...#.\n#.....#\n#.....#\n#.....#\n.#...#.\n..###..\n"},
        {"square polygon", [](SDL_Surface* s) {
             Point sq[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
             fill_polygon(s, sq, kRed, Blend::replace);
         },
         ".......\n.####..\n.####..\n.####..\n.####..\n.......\n.......\n"},
        {"triangle", [](SDL_Surface* s) {
             Point tri[] = {{0, 0}, {6, 0}, {0, 6}};
             fill_polygon(s, tri, kRed, Blend::replace);
         },
         "#####..\n####...\n###....\n##.....\n#......\n.......\n.......\n"},
    };
    for (const auto& c : cases) {
        auto s = surface(7, 7);
        c.draw(s.get());
        EXPECT_EQ(mask(s.get(), kRed), c.picture) << c.name;
    }
}

// Zero or negative sizes, zero widths, a negative radius, a two-point polygon and a null surface
// all draw nothing and must not fail. 36 is the whole 6x6 surface still blue.
TEST(DrawShapes, EmptyAndDegenerateShapesDrawNothing) {
    auto s = surface(6, 6);
    Point two[] = {{0, 0}, {5, 5}};
    fill_rect(s.get(), {1, 1, 0, 4}, kRed, Blend::replace);
    fill_rect(s.get(), {1, 1, 4, -3}, kRed, Blend::replace);
    draw_rect(s.get(), {1, 1, 4, 4}, 0, kRed, Blend::replace);
    draw_rounded_rect(s.get(), {1, 1, -4, 4}, 2, 1, kRed, Blend::replace);
    fill_circle(s.get(), {2, 2}, -1, kRed, Blend::replace);
    fill_polygon(s.get(), two, kRed, Blend::replace);
    draw_line(s.get(), {0, 0}, {5, 5}, kRed, Blend::replace, 0);
    fill_rect(nullptr, {0, 0, 4, 4}, kRed, Blend::replace);
    EXPECT_EQ(count(s.get(), kBlue), 36);
}

// A new surface is ARGB8888 and fully transparent. A side of zero, a negative side, or a side
// above MAX_SURFACE_SIDE gives no surface.
TEST(Surface, MakeArgbSurfaceIsTransparentAndBounded) {
    auto s = make_argb_surface(3, 2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_ARGB8888);
    EXPECT_EQ(read_pixel(s.get(), 2, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_FALSE(make_argb_surface(0, 5));
    EXPECT_FALSE(make_argb_surface(5, -1));
    EXPECT_FALSE(make_argb_surface(MAX_SURFACE_SIDE + 1, 1));
}

}  // namespace
}  // namespace korvi::render
