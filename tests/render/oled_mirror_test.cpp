#include "render/oled_mirror.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/draw.h"

namespace korvi::render {
namespace {

const Rgba kBlack{0, 0, 0, 255};
const Rgba kYellow{255, 220, 0, 255};
const Rgba kBlue{50, 200, 255, 255};
const Rgba kFrame{60, 60, 60, 255};

Picture picture(std::size_t size, std::vector<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    auto p = std::make_shared<std::vector<std::uint8_t>>(size, 0);
    for (auto [i, v] : bytes) (*p)[i] = v;
    return p;
}

int count(SDL_Surface* s, Rgba c) {
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) n += read_pixel(s, x, y) == c;
    return n;
}

TEST(OledBuild, EachByteBitLightsItsPixelInTheBandColour) {
    struct Case {
        std::size_t index;
        std::uint8_t value;
        int x, y;
        Rgba colour;
    } cases[] = {
        {0, 0x01, 0, 0, kYellow},    {0, 0x80, 0, 7, kYellow},      {127, 0x01, 127, 0, kYellow},
        {128, 0x80, 0, 15, kYellow}, {256, 0x01, 0, 16, kBlue},     {1023, 0x80, 127, 63, kBlue},
    };
    for (const auto& c : cases) {
        Picture pic = picture(1024, {{c.index, c.value}});
        SurfacePtr s = _build_ssd_surf(*pic, {128, 64});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->w, 128);
        EXPECT_EQ(s->h, 64);
        EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGB24);
        EXPECT_EQ(read_pixel(s.get(), c.x, c.y), c.colour) << c.index;
        EXPECT_EQ(count(s.get(), kBlack), 128 * 64 - 1) << c.index;
    }
}

TEST(OledBuild, LengthFollowsTheDecoderRule) {
    EXPECT_TRUE(_build_ssd_surf(*picture(1024), {128, 64}));
    EXPECT_EQ(count(_build_ssd_surf(*picture(1024), {128, 64}).get(), kBlack), 128 * 64);
    EXPECT_FALSE(_build_ssd_surf(*picture(1023), {128, 64}));
    EXPECT_FALSE(_build_ssd_surf(*picture(1025), {128, 64}));

    // 10 x 12: (120 + 7) / 8 = 15 bytes; bits of rows 12 and below are dropped.
    SurfacePtr odd = _build_ssd_surf(*picture(15, {{10, 0xFF}, {14, 0xFF}}), {10, 12});
    ASSERT_TRUE(odd);
    EXPECT_EQ(read_pixel(odd.get(), 0, 8), kYellow);
    EXPECT_EQ(read_pixel(odd.get(), 0, 11), kYellow);
    EXPECT_EQ(read_pixel(odd.get(), 4, 11), kYellow);
    EXPECT_EQ(count(odd.get(), kYellow), 8);

    ScreenSize unset = oled_screen_size(0, -1);
    EXPECT_EQ(unset.w, 128);
    EXPECT_EQ(unset.h, 64);
    EXPECT_FALSE(_build_ssd_surf(*picture(1), oled_screen_size(5000, 1)));
}

TEST(OledMirror, RebuildsOnlyForANewBufferOrSizeAndKeepsTheLastGoodPicture) {
    OledMirror mirror;
    Picture first = picture(1024, {{0, 0x01}});
    EXPECT_FALSE(mirror.update(picture(1023), {128, 64}));
    EXPECT_FALSE(mirror.surface());
    EXPECT_TRUE(mirror.update(first, {128, 64}));
    SDL_Surface* built = mirror.surface();
    EXPECT_FALSE(mirror.update(first, {128, 64}));
    EXPECT_EQ(mirror.surface(), built);
    EXPECT_FALSE(mirror.update(picture(1025), {128, 64}));
    EXPECT_EQ(read_pixel(mirror.surface(), 0, 0), kYellow);
    EXPECT_TRUE(mirror.update(picture(1024), {128, 64}));
    EXPECT_EQ(read_pixel(mirror.surface(), 0, 0), kBlack);
    mirror.clear();
    EXPECT_FALSE(mirror.surface());
}

TEST(OledDraw, WorkedWindowSizes) {
    struct Case {
        int W, H;
        SDL_Rect picture;
    } cases[] = {
        {800, 560, {4, 82, 792, 396}},   {570, 190, {103, 4, 364, 182}}, {1920, 1080, {4, 62, 1912, 956}},
        {200, 100, {8, 4, 184, 92}},     {136, 72, {4, 4, 128, 64}},     {571, 190, {103, 4, 364, 182}},
    };
    // Every lit pixel: yellow band above, blue below.
    Picture all_lit = std::make_shared<std::vector<std::uint8_t>>(1024, 0xFF);
    for (const auto& c : cases) {
        OledMirror mirror;
        ASSERT_TRUE(mirror.update(all_lit, {128, 64}));
        SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, c.W, c.H, 32, SDL_PIXELFORMAT_RGB888));
        fill_rect(win.get(), {0, 0, c.W, c.H}, {200, 0, 200, 255}, Blend::replace);
        mirror.draw(win.get(), c.W, c.H);
        const SDL_Rect& r = mirror.render_rect();
        EXPECT_EQ(r.x, c.picture.x) << c.W << "x" << c.H;
        EXPECT_EQ(r.y, c.picture.y) << c.W << "x" << c.H;
        EXPECT_EQ(r.w, c.picture.w) << c.W << "x" << c.H;
        EXPECT_EQ(r.h, c.picture.h) << c.W << "x" << c.H;
        EXPECT_EQ(read_pixel(win.get(), r.x, r.y), kYellow);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w - 1, r.y + r.h - 1), kBlue);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w / 2, r.y + r.h / 2), kBlue);
        // Row 15 of the device is the last yellow one.
        EXPECT_EQ(read_pixel(win.get(), r.x, r.y + (15 * r.h + r.h / 2) / 64), kYellow);
        EXPECT_EQ(read_pixel(win.get(), r.x, r.y + (16 * r.h + r.h / 2) / 64), kBlue);
        EXPECT_EQ(read_pixel(win.get(), r.x - 1, r.y + r.h / 2), kFrame);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w + 3, r.y + r.h / 2), kFrame);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w / 2, r.y - 4), kFrame);
        EXPECT_EQ(read_pixel(win.get(), r.x - 4, r.y - 4), kBlack);  // rounded corner
        EXPECT_EQ(count(win.get(), {200, 0, 200, 255}), 0) << "window fully drawn";
    }
}

TEST(OledDraw, PixelsStaySharpBlocks) {
    // 136 x 72 is scale 1; 264 x 136 is scale 2: every device pixel a 2 x 2 block.
    Picture checker = picture(1024);
    std::vector<std::uint8_t> bytes(1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i % 2) ? 0xAA : 0x55;
    Picture pic = std::make_shared<std::vector<std::uint8_t>>(bytes);
    SDL_Surface* src;
    OledMirror mirror;
    ASSERT_TRUE(mirror.update(pic, {128, 64}));
    src = mirror.surface();
    SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, 264, 136, 32, SDL_PIXELFORMAT_RGB888));
    mirror.draw(win.get(), 264, 136);
    ASSERT_EQ(mirror.render_rect().w, 256);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            Rgba want = read_pixel(src, x, y);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(read_pixel(win.get(), 4 + 2 * x + dx, 4 + 2 * y + dy), want) << x << "," << y;
        }
}

TEST(OledDraw, WindowsTooSmallForThePictureDrawBlackOnly) {
    for (auto [W, H] : {std::pair{8, 8}, {5, 5}, {0, 0}, {9, 100}, {300, 8}}) {
        OledMirror mirror;
        ASSERT_TRUE(mirror.update(picture(1024, {{0, 0xFF}}), {128, 64}));
        SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, std::max(W, 1), std::max(H, 1), 32, SDL_PIXELFORMAT_RGB888));
        fill_rect(win.get(), {0, 0, win->w, win->h}, {200, 0, 200, 255}, Blend::replace);
        mirror.draw(win.get(), W, H);
        EXPECT_EQ(mirror.render_rect().w, 0) << W << "x" << H;
        EXPECT_EQ(mirror.render_rect().h, 0) << W << "x" << H;
        EXPECT_EQ(count(win.get(), kBlack), win->w * win->h) << W << "x" << H;
    }
}

}  // namespace
}  // namespace korvi::render
