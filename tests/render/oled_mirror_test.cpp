/*
 * Tests the OLED mirror, which turns a page-ordered monochrome buffer into a picture and shows it
 * scaled in a window. In that buffer each byte is one column of 8 rows, low bit on top.
 * _build_ssd_surf makes an RGB24 picture, yellow in rows 0 to 15 and blue below.
 * OledMirror::update keeps a picture, draw paints the whole window with the picture inside a grey
 * rounded frame and records render_rect, and draw_changed repaints only the boxes where the shown
 * and new pictures differ. ssd_changed_boxes finds those boxes in picture coordinates and
 * ssd_window_rect maps one box to window pixels. draw_changed declines with no value whenever only
 * a whole drawing will do.
 */
#include "render/oled_mirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/draw.h"
#include "support/pixels.h"

namespace korvi::render {
namespace {
using korvi::testing::for_each_difference;
using korvi::testing::same_pixels;

const Rgba kBlack{0, 0, 0, 255};
const Rgba kYellow{255, 220, 0, 255};
const Rgba kMirrorBlue{50, 200, 255, 255};
const Rgba kFrame{60, 60, 60, 255};

// A shared zero-filled buffer with the given bytes set, matching the Picture type update takes.
Picture picture(std::size_t size, std::vector<std::pair<std::size_t, std::uint8_t>> bytes = {}) {
    auto p = std::make_shared<std::vector<std::uint8_t>>(size, 0);
    for (auto [i, v] : bytes) (*p)[i] = v;
    return p;
}

int count_colour(SDL_Surface* s, Rgba c) {
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) n += read_pixel(s, x, y) == c;
    return n;
}

// Index 128 is page 1, column 0, and bit 7 there is row 15, the last yellow row. Index 256 starts
// page 2 at row 16, the first blue row. 1023 with 0x80 is the last pixel, (127,63).
TEST(OledBuild, EachByteBitLightsItsPixelInTheBandColour) {
    struct Case {
        std::size_t index;
        std::uint8_t value;
        int x, y;
        Rgba colour;
    } cases[] = {
        {0, 0x01, 0, 0, kYellow},    {0, 0x80, 0, 7, kYellow},      {127, 0x01, 127, 0, kYellow},
        {128, 0x80, 0, 15, kYellow}, {256, 0x01, 0, 16, kMirrorBlue},     {1023, 0x80, 127, 63, kMirrorBlue},
    };
    for (const auto& c : cases) {
        Picture pic = picture(1024, {{c.index, c.value}});
        SurfacePtr s = _build_ssd_surf(*pic, {128, 64});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->w, 128);
        EXPECT_EQ(s->h, 64);
        EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGB24);
        EXPECT_EQ(read_pixel(s.get(), c.x, c.y), c.colour) << c.index;
        EXPECT_EQ(count_colour(s.get(), kBlack), 128 * 64 - 1) << c.index;
    }
}

TEST(OledBuild, LengthFollowsTheDecoderRule) {
    EXPECT_TRUE(_build_ssd_surf(*picture(1024), {128, 64}));
    EXPECT_EQ(count_colour(_build_ssd_surf(*picture(1024), {128, 64}).get(), kBlack), 128 * 64);
    EXPECT_FALSE(_build_ssd_surf(*picture(1023), {128, 64}));
    EXPECT_FALSE(_build_ssd_surf(*picture(1025), {128, 64}));

    // 10 x 12: (120 + 7) / 8 = 15 bytes; bits of rows 12 and below are dropped.
    SurfacePtr odd = _build_ssd_surf(*picture(15, {{10, 0xFF}, {14, 0xFF}}), {10, 12});
    ASSERT_TRUE(odd);
    EXPECT_EQ(read_pixel(odd.get(), 0, 8), kYellow);
    EXPECT_EQ(read_pixel(odd.get(), 0, 11), kYellow);
    EXPECT_EQ(read_pixel(odd.get(), 4, 11), kYellow);
    EXPECT_EQ(count_colour(odd.get(), kYellow), 8);

    // Unset or invalid sizes fall back to 128x64. A 1-byte buffer does not match the size given
    // for 5000 and 1, so no picture is built.
    ScreenSize unset = oled_screen_size(0, -1);
    EXPECT_EQ(unset.w, 128);
    EXPECT_EQ(unset.h, 64);
    EXPECT_FALSE(_build_ssd_surf(*picture(1), oled_screen_size(5000, 1)));
}

// A buffer of the wrong length changes nothing, and an earlier good picture stays. Passing the
// same buffer object again does not rebuild, so the surface pointer stays the same.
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

// The frame takes 4 pixels on each side, and the picture keeps its 2:1 shape at any scale,
// centred. Worked: 800x560 leaves 792 wide, so the picture is 396 high at y = (560-396)/2 = 82.
// For 571x190 the height 182 limits the width to 364, and x = 207/2 rounds down to 103.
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
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w - 1, r.y + r.h - 1), kMirrorBlue);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w / 2, r.y + r.h / 2), kMirrorBlue);
        // Row 15 of the device is the last yellow one.
        EXPECT_EQ(read_pixel(win.get(), r.x, r.y + (15 * r.h + r.h / 2) / 64), kYellow);
        EXPECT_EQ(read_pixel(win.get(), r.x, r.y + (16 * r.h + r.h / 2) / 64), kMirrorBlue);
        // Sampled just left of the picture, at the fourth frame column right of it, and 4 above
        // it. The outermost corner pixel is outside the rounded frame and stays black background.
        EXPECT_EQ(read_pixel(win.get(), r.x - 1, r.y + r.h / 2), kFrame);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w + 3, r.y + r.h / 2), kFrame);
        EXPECT_EQ(read_pixel(win.get(), r.x + r.w / 2, r.y - 4), kFrame);
        EXPECT_EQ(read_pixel(win.get(), r.x - 4, r.y - 4), kBlack);  // rounded corner
        EXPECT_EQ(count_colour(win.get(), {200, 0, 200, 255}), 0) << "window fully drawn";
    }
}

// Bytes 0x55 and 0xAA light alternate rows in alternate columns. 264x136 minus the frame leaves
// exactly 256x128, so the scale is 2 at offset (4,4).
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

// Once the 4-pixel frame is taken away, none of these sizes leaves room for a picture of at least
// one pixel each way. The window is then only black and render_rect is empty. std::max keeps a
// real surface even when draw is given 0x0.
TEST(OledDraw, WindowsTooSmallForThePictureDrawBlackOnly) {
    for (auto [W, H] : {std::pair{8, 8}, {5, 5}, {0, 0}, {9, 100}, {300, 8}}) {
        OledMirror mirror;
        ASSERT_TRUE(mirror.update(picture(1024, {{0, 0xFF}}), {128, 64}));
        SurfacePtr win(SDL_CreateRGBSurfaceWithFormat(0, std::max(W, 1), std::max(H, 1), 32, SDL_PIXELFORMAT_RGB888));
        fill_rect(win.get(), {0, 0, win->w, win->h}, {200, 0, 200, 255}, Blend::replace);
        mirror.draw(win.get(), W, H);
        EXPECT_EQ(mirror.render_rect().w, 0) << W << "x" << H;
        EXPECT_EQ(mirror.render_rect().h, 0) << W << "x" << H;
        EXPECT_EQ(count_colour(win.get(), kBlack), win->w * win->h) << W << "x" << H;
    }
}

// A page buffer of a w x h screen (h a multiple of 8) with the given pixels lit.
std::vector<std::uint8_t> page_buffer(int w, int h, const std::vector<std::pair<int, int>>& lit = {}) {
    // The same layout the decoder reads: byte (y/8)*w + x, bit y%8. For example, (7,20) sets bit 4
    // of byte 263.
    std::vector<std::uint8_t> b(static_cast<std::size_t>(w) * ((h + 7) / 8), 0);
    for (auto [x, y] : lit) b[static_cast<std::size_t>(y / 8) * w + x] |= static_cast<std::uint8_t>(1u << (y % 8));
    return b;
}

SurfacePtr window(int w, int h, Uint32 format = SDL_PIXELFORMAT_RGB888) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
    fill_rect(s.get(), {0, 0, w, h}, {200, 0, 200, 255}, Blend::replace);
    return s;
}

// Converting to the surface's own format gives an independent copy to compare against later.
SurfacePtr copy_of(SDL_Surface* s) { return SurfacePtr(SDL_ConvertSurface(s, s->format, 0)); }

// The smallest rectangle around the pixels where two windows differ (empty when none).
SDL_Rect diff_box(SDL_Surface* a, SDL_Surface* b) {
    // The limits start inverted, so when nothing differs x1 stays -1 and the empty rectangle is
    // returned.
    int x0 = a->w, y0 = a->h, x1 = -1, y1 = -1;
    for_each_difference(a, b, [&](int x, int y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    });
    return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::string str(const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

SurfacePtr picture_of(const std::vector<std::uint8_t>& bytes, ScreenSize size) {
    return _build_ssd_surf(bytes, size);
}

TEST(OledChanged, BoxesFollowTheBandsOfChangedRows) {
    struct Case {
        const char* change;
        std::vector<std::pair<int, int>> before, after;
        std::vector<SDL_Rect> boxes;
    };
    std::vector<std::pair<int, int>> every_other_row;
    for (int y = 0; y < 64; y += 2) every_other_row.push_back({5, y});
    // Changed rows that touch form a band, and each band's box spans every changed column of its
    // rows: rows 2 to 4 with columns 9, 40 and 2 give x 2 to 40. Thirty-two bands, one on every
    // other row, are merged into a single box over rows 0 to 62.
    const Case cases[] = {
        {"nothing", {{3, 3}}, {{3, 3}}, {}},
        {"one pixel lit", {}, {{7, 20}}, {{7, 20, 1, 1}}},
        {"one pixel dark", {{127, 63}}, {}, {{127, 63, 1, 1}}},
        {"two in a row", {}, {{9, 2}, {100, 2}}, {{9, 2, 92, 1}}},
        {"a band, columns of its rows joined", {}, {{9, 2}, {40, 3}, {2, 4}}, {{2, 2, 39, 3}}},
        {"two bands", {{0, 0}}, {{0, 10}, {4, 11}}, {{0, 0, 1, 1}, {0, 10, 5, 2}}},
        {"the yellow-blue edge moved", {}, {{0, 15}, {0, 16}}, {{0, 15, 1, 2}}},
        {"too many bands: one box", {}, every_other_row, {{5, 0, 1, 63}}},
    };
    for (const Case& c : cases) {
        SurfacePtr a = picture_of(page_buffer(128, 64, c.before), {128, 64});
        SurfacePtr b = picture_of(page_buffer(128, 64, c.after), {128, 64});
        const std::vector<SDL_Rect> got = ssd_changed_boxes(a.get(), b.get());
        ASSERT_EQ(got.size(), c.boxes.size()) << c.change;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(str(got[i]), str(c.boxes[i])) << c.change;
    }
    SurfacePtr small = picture_of(page_buffer(64, 32), {64, 32});
    SurfacePtr big = picture_of(page_buffer(128, 64), {128, 64});
    // Pictures of different sizes give one box covering all of the larger one.
    const std::vector<SDL_Rect> whole = ssd_changed_boxes(small.get(), big.get());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(str(whole[0]), "0,0 128x64");
}

// The window rectangle of a box is exactly where a drawing of the box lit on a
// dark picture differs from the dark picture: no pixel more, none less.
TEST(OledChanged, WindowRectIsWhatTheBoxDraws) {
    struct Size {
        int w, h;
    };
    // Native, enlarged, odd, smaller than the picture, and a small odd screen.
    const Size windows[] = {{136, 72}, {264, 136}, {571, 190}, {333, 171}, {100, 60}, {45, 30}};
    const ScreenSize screens[] = {{128, 64}, {30, 24}};
    std::mt19937 rng(11);
    for (const ScreenSize screen : screens) {
        // Single corner pixels, a full column, a full row and the whole screen, plus random boxes
        // at most 3 rows high.
        std::vector<SDL_Rect> boxes = {{0, 0, 1, 1},
                                       {screen.w - 1, screen.h - 1, 1, 1},
                                       {screen.w - 1, 0, 1, screen.h},
                                       {0, screen.h - 1, screen.w, 1},
                                       {0, 0, screen.w, screen.h}};
        for (int i = 0; i < 12; ++i) {
            const int x = std::uniform_int_distribution(0, screen.w - 1)(rng);
            const int y = std::uniform_int_distribution(0, screen.h - 1)(rng);
            boxes.push_back({x, y, std::uniform_int_distribution(1, screen.w - x)(rng),
                             std::uniform_int_distribution(1, std::min(3, screen.h - y))(rng)});
        }
        SurfacePtr dark = picture_of(page_buffer(screen.w, screen.h), screen);
        for (const Size win : windows) {
            SurfacePtr before = window(win.w, win.h);
            // The dark picture's drawing gives the render rectangle that ssd_window_rect needs to
            // map each box.
            const SDL_Rect to = _draw_ssd1306(before.get(), dark.get(), win.w, win.h);
            ASSERT_GT(to.w, 0);
            for (const SDL_Rect& box : boxes) {
                std::vector<std::pair<int, int>> lit;
                for (int y = box.y; y < box.y + box.h; ++y)
                    for (int x = box.x; x < box.x + box.w; ++x) lit.push_back({x, y});
                SurfacePtr after = window(win.w, win.h);
                _draw_ssd1306(after.get(), picture_of(page_buffer(screen.w, screen.h, lit), screen).get(), win.w,
                              win.h);
                EXPECT_EQ(str(ssd_window_rect(box, screen.w, screen.h, to)), str(diff_box(before.get(), after.get())))
                    << "box " << str(box) << " in " << win.w << "x" << win.h << " of " << screen.w << "x" << screen.h;
            }
        }
    }
}

// After each new picture, the window a changed drawing left equals a whole
// drawing of that picture, and the rectangles it returned hold every pixel
// that changed.
TEST(OledChanged, ChangedDrawingEqualsAWholeOne) {
    struct Size {
        int w, h;
    };
    const Size windows[] = {{136, 72}, {264, 136}, {571, 190}, {333, 171}, {100, 60}, {1001, 515}};
    std::mt19937 rng(5);
    for (const Size win : windows) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        OledMirror mirror;
        std::vector<std::uint8_t> bytes = page_buffer(128, 64, {{1, 1}});
        ASSERT_TRUE(mirror.update(std::make_shared<const std::vector<std::uint8_t>>(bytes), {128, 64}));
        SurfacePtr shown = window(win.w, win.h);
        // Before any whole drawing nothing is known to be shown, so only a whole drawing will do.
        EXPECT_FALSE(mirror.draw_changed(shown.get(), win.w, win.h)) << "nothing shown yet";
        mirror.draw(shown.get(), win.w, win.h);
        struct Case {
            const char* change;
            std::function<void(std::vector<std::uint8_t>&)> make;
        };
        // b[300] is page 2, column 44, bit 4, which is pixel (44,20). Bytes 384 to 511 are all of
        // page 3, rows 24 to 31.
        const std::vector<Case> cases = {
            {"one pixel", [](auto& b) { b[300] ^= 0x10; }},
            {"the last pixel", [](auto& b) { b[1023] ^= 0x80; }},
            {"the first pixel", [](auto& b) { b[0] ^= 0x01; }},
            {"a menu line", [](auto& b) { std::fill(b.begin() + 384, b.begin() + 512, std::uint8_t{0xFF}); }},
            {"the line back", [](auto& b) { std::fill(b.begin() + 384, b.begin() + 512, std::uint8_t{0x00}); }},
            {"the same picture", [](auto&) {}},
            {"the whole picture", [](auto& b) { for (auto& v : b) v = static_cast<std::uint8_t>(~v); }},
            {"scattered", [&rng](auto& b) { for (int i = 0; i < 40; ++i) b[rng() % b.size()] ^= 1u << (rng() % 8); }},
            {"two far pixels", [](auto& b) { b[5] ^= 0x01, b[1000] ^= 0x80; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.change);
            c.make(bytes);
            SurfacePtr before = copy_of(shown.get());
            ASSERT_TRUE(mirror.update(std::make_shared<const std::vector<std::uint8_t>>(bytes), {128, 64}));
            const std::optional<std::vector<SDL_Rect>> rects = mirror.draw_changed(shown.get(), win.w, win.h);
            ASSERT_TRUE(rects);
            // After a changed drawing, the shown picture is the newest one.
            EXPECT_EQ(mirror.shown_surface(), mirror.surface());
            OledMirror fresh;
            ASSERT_TRUE(fresh.update(std::make_shared<const std::vector<std::uint8_t>>(bytes), {128, 64}));
            SurfacePtr whole = window(win.w, win.h);
            fresh.draw(whole.get(), win.w, win.h);
            EXPECT_TRUE(same_pixels(shown.get(), whole.get()));
            int unpresented = 0;
            for_each_difference(before.get(), shown.get(), [&](int x, int y) {
                const SDL_Point p{x, y};
                unpresented += std::none_of(rects->begin(), rects->end(),
                                            [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); });
            });
            EXPECT_EQ(unpresented, 0);
            // An unchanged picture draws nothing and returns no rectangles.
            if (std::string(c.change) == "the same picture") {
                EXPECT_TRUE(rects->empty());
            }
        }
        EXPECT_EQ(mirror.draw_changed(shown.get(), win.w, win.h)->size(), 0u) << "nothing new since";
    }
}

// Only a whole drawing will do: the window keeps its pixels and the caller draws it all.
TEST(OledChanged, NeedsAWholeDrawingWhenNotLikeTheLastOne) {
    const Picture a = std::make_shared<const std::vector<std::uint8_t>>(page_buffer(128, 64));
    const Picture b = std::make_shared<const std::vector<std::uint8_t>>(page_buffer(128, 64, {{9, 9}}));
    const Picture small = std::make_shared<const std::vector<std::uint8_t>>(page_buffer(64, 32, {{9, 9}}));
    struct Case {
        const char* why;
        std::function<SurfacePtr(OledMirror&, SDL_Surface* drawn)> then;  // the display drawn on next
    };
    const Case cases[] = {
        {"another picture size",
         [&](OledMirror& m, SDL_Surface*) {
             m.update(small, {64, 32});
             return SurfacePtr{};
         }},
        {"another window size",
         [&](OledMirror& m, SDL_Surface*) {
             m.update(b, {128, 64});
             return window(264, 137);
         }},
        {"a 24-bit display",
         [&](OledMirror& m, SDL_Surface*) {
             m.update(b, {128, 64});
             return window(264, 136, SDL_PIXELFORMAT_RGB24);
         }},
        {"a display that needs a lock",
         [&](OledMirror& m, SDL_Surface*) {
             m.update(b, {128, 64});
             SurfacePtr w = window(264, 136);
             SDL_SetSurfaceRLE(w.get(), 1);
             return w;
         }},
        {"the mirror ended",
         [&](OledMirror& m, SDL_Surface*) {
             m.clear();
             m.update(b, {128, 64});
             return SurfacePtr{};
         }},
    };
    for (const Case& c : cases) {
        OledMirror mirror;
        ASSERT_TRUE(mirror.update(a, {128, 64}));
        SurfacePtr drawn = window(264, 136);
        mirror.draw(drawn.get(), 264, 136);
        SurfacePtr other = c.then(mirror, drawn.get());
        // Cases that return no display are checked on the window drawn first.
        SDL_Surface* target = other ? other.get() : drawn.get();
        SurfacePtr before = copy_of(target);
        EXPECT_FALSE(mirror.draw_changed(target, target->w, target->h)) << c.why;
        EXPECT_TRUE(same_pixels(before.get(), target)) << c.why;
    }
}

// shown_surface follows drawing, not update: it is null until the first draw, stays on the drawn
// picture through any number of updates, and is null again after clear.
TEST(OledMirror, KeepsTheShownPictureUntilTheNextDrawing) {
    OledMirror mirror;
    EXPECT_EQ(mirror.shown_surface(), nullptr);
    ASSERT_TRUE(mirror.update(picture(1024), {128, 64}));
    EXPECT_EQ(mirror.shown_surface(), nullptr);
    SurfacePtr win = window(136, 72);
    mirror.draw(win.get(), 136, 72);
    SDL_Surface* first = mirror.surface();
    EXPECT_EQ(mirror.shown_surface(), first);
    // Two pictures before the next drawing: the window still shows the first.
    ASSERT_TRUE(mirror.update(picture(1024, {{0, 1}}), {128, 64}));
    ASSERT_TRUE(mirror.update(picture(1024, {{0, 2}}), {128, 64}));
    EXPECT_EQ(mirror.shown_surface(), first);
    EXPECT_NE(mirror.surface(), first);
    mirror.draw(win.get(), 136, 72);
    EXPECT_EQ(mirror.shown_surface(), mirror.surface());
    mirror.clear();
    EXPECT_EQ(mirror.shown_surface(), nullptr);
}

}  // namespace
}  // namespace korvi::render
