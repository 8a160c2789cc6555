#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <tuple>

#include "skin_test_util.h"
#include "skins/image.h"

namespace korvi::testing {
namespace {

Target noise(int w, int h, unsigned seed) {
    Target s(make_target(w, h));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = rng();
    }
    return s;
}

int max_channel_difference(SDL_Surface* a, SDL_Surface* b) {
    int worst = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            Rgba p = pixel_at(a, x, y), q = pixel_at(b, x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    return worst;
}

// Bilinear at pixel centres in real numbers, the edges clamped.
Rgba exact(SDL_Surface* src, int dw, int dh, int x, int y) {
    auto axis = [](int i, int src_len, int dst_len) {
        double pos = std::max(0.0, (i + 0.5) * src_len / dst_len - 0.5);
        int first = std::min(static_cast<int>(pos), src_len - 1);
        int second = std::min(first + 1, src_len - 1);
        return std::tuple{first, second, first == src_len - 1 ? 0.0 : pos - first};
    };
    // Plain variables, not structured bindings: clang 14 cannot capture those in a lambda.
    int x0, x1, y0, y1;
    double fx, fy;
    std::tie(x0, x1, fx) = axis(x, src->w, dw);
    std::tie(y0, y1, fy) = axis(y, src->h, dh);
    auto lerp = [](double a, double b, double f) { return a + (b - a) * f; };
    auto ch = [&](int Rgba::*c) {
        double top = lerp(pixel_at(src, x0, y0).*c, pixel_at(src, x1, y0).*c, fx);
        double bottom = lerp(pixel_at(src, x0, y1).*c, pixel_at(src, x1, y1).*c, fx);
        return static_cast<int>(std::lround(lerp(top, bottom, fy)));
    };
    return Rgba{ch(&Rgba::r), ch(&Rgba::g), ch(&Rgba::b), ch(&Rgba::a)};
}

int max_error(SDL_Surface* src, SDL_Surface* scaled) {
    int worst = 0;
    for (int y = 0; y < scaled->h; ++y)
        for (int x = 0; x < scaled->w; ++x) {
            Rgba p = pixel_at(scaled, x, y), q = exact(src, scaled->w, scaled->h, x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    return worst;
}

// Our 32-bit path samples where SDL's linear stretch does and stays within two
// steps of exact bilinear filtering (8-bit weights, two roundings); SDL's own
// coarser weights stray up to four.
TEST(SmoothScale, AgreesWithSdlLinearStretch) {
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {{64, 36, 96, 54}, {64, 36, 37, 21}, {50, 40, 50, 40}, {1, 1, 7, 5},
                          {9, 1, 30, 3},   {3, 17, 3, 40},   {40, 30, 4, 3},   {128, 72, 1920, 1080}};
    for (const Case& c : cases) {
        Target src = noise(c.sw, c.sh, static_cast<unsigned>(c.sw * 31 + c.dw));
        Target ours(make_target(c.dw, c.dh)), sdl(make_target(c.dw, c.dh));
        ASSERT_EQ(skins::smooth_scale(src.get(), ours.get()), 0);
        ASSERT_EQ(SDL_SoftStretchLinear(src.get(), nullptr, sdl.get(), nullptr), 0);
        EXPECT_LE(max_error(src.get(), ours.get()), 2) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        EXPECT_LE(max_channel_difference(ours.get(), sdl.get()), 4) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(SmoothScale, SameSizeCopiesAndEdgesKeepTheirPixels) {
    Target src = noise(33, 17, 7);
    Target same(make_target(33, 17));
    ASSERT_EQ(skins::smooth_scale(src.get(), same.get()), 0);
    EXPECT_EQ(max_channel_difference(src.get(), same.get()), 0);

    // A 2 x 1 source stretched wide: the outer quarter on each side is the edge pixel
    // itself, and the middle runs from one to the other.
    Target two(make_target(2, 1));
    auto* px = static_cast<Uint32*>(two->pixels);
    px[0] = 0xFF000000u;
    px[1] = 0xFFFFFFFFu;
    Target wide(make_target(8, 1));
    ASSERT_EQ(skins::smooth_scale(two.get(), wide.get()), 0);
    EXPECT_EQ(pixel_at(wide.get(), 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(wide.get(), 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixel_at(wide.get(), 7, 0), (Rgba{255, 255, 255, 255}));
    for (int x = 2; x < 6; ++x) EXPECT_LT(pixel_at(wide.get(), x, 0).r, pixel_at(wide.get(), x + 1, 0).r) << x;
}

TEST(SmoothScale, OtherFormatsGoToSdl) {
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(rgb, nullptr);
    Target src(rgb), dst(make_target(16, 16));
    // SDL's linear stretch wants one 32-bit format on both sides and says so.
    EXPECT_NE(skins::smooth_scale(src.get(), dst.get()), 0);
    // Ten-bit channels are not bytes: SDL's stretch handles (or refuses) them.
    SDL_Surface* deep_src = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB2101010);
    SDL_Surface* deep_dst = SDL_CreateRGBSurfaceWithFormat(0, 3, 1, 32, SDL_PIXELFORMAT_ARGB2101010);
    ASSERT_NE(deep_src, nullptr);
    ASSERT_NE(deep_dst, nullptr);
    Target ds(deep_src), dd(deep_dst);
    static_cast<Uint32*>(ds->pixels)[0] = 0xC0000000u;
    static_cast<Uint32*>(ds->pixels)[1] = 0xFFFFFFFFu;
    Target sdl_deep(SDL_CreateRGBSurfaceWithFormat(0, 3, 1, 32, SDL_PIXELFORMAT_ARGB2101010));
    int sdl_rc = SDL_SoftStretchLinear(ds.get(), nullptr, sdl_deep.get(), nullptr);
    EXPECT_EQ(skins::smooth_scale(ds.get(), dd.get()), sdl_rc);
    if (sdl_rc == 0) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(static_cast<Uint32*>(dd->pixels)[x], static_cast<Uint32*>(sdl_deep->pixels)[x]);
        }
    }
    Target empty(make_target(0, 0));
    EXPECT_EQ(skins::smooth_scale(dst.get(), empty.get()), 0);
}

}  // namespace
}  // namespace korvi::testing
