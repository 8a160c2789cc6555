#include "render/progress.h"

#include <gtest/gtest.h>

#include <limits>

#include "render/draw.h"
#include "render/render_env.h"
#include "render/surface.h"
#include "render/text.h"
#include "util/clock.h"

namespace korvi::render {
namespace {

using test::program_font;

using test::gui;
using test::kUnder;

int count(SDL_Surface* s, Rgba c, SDL_Rect area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) n += read_pixel(s, x, y) == c;
    return n;
}

TEST(Progress, LabelPercentageAndFill) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        ProgressInfo p;
        std::string label;
        std::string percent;
        int fill_w;  // for a bar 400 wide
    } cases[] = {
        {{"Reading", 0, 0, false}, "Reading", "0%", 0},
        {{"Reading", 0, 32768, false}, "Reading", "0%", 0},
        {{"Reading", 16384, 32768, false}, "Reading  16384 / 32768", "50%", 200},
        {{"Writing", 1, 1, false}, "Writing", "100%", 400},
        {{"Read failed at 0x0400", 1024, 32768, true}, "Read failed at 0x0400 FAILED", "3%", 12},
        {{"Flashing bootloader", 0, 100, false}, "Flashing bootloader", "0%", 0},
        {{"Flashing firmware", 50, 100, false}, "Flashing firmware", "50%", 200},
        {{"Update FIRMWARE", 10, 100, true}, "Update FIRMWARE FAILED", "10%", 40},
        {{"Reading", 999, 1000, false}, "Reading  999 / 1000", "99%", 399},
        // Counts outside 0..total keep their text but fill no more than the bar.
        {{"Reading", 40000, 32768, false}, "Reading  40000 / 32768", "100%", 400},
        {{"Reading", -5, 32768, false}, "Reading  -5 / 32768", "0%", 0},
        {{"Reading", big, 2, false}, "Reading  " + std::to_string(big) + " / 2", "100%", 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_label_text(c.p), c.label);
        const double pct = progress_fraction(c.p);
        EXPECT_EQ(progress_percent_text(pct), c.percent) << c.label;
        EXPECT_EQ(progress_bar(800, 560, pct).fill_w, c.fill_w) << c.label;
    }
    EXPECT_TRUE(is_firmware_label("Preparing BootLoader"));
    EXPECT_TRUE(is_firmware_label("reflashing"));
    EXPECT_FALSE(is_firmware_label("Reading"));
}

TEST(Progress, BarGeometry) {
    struct Case {
        int gw, gh;
        SDL_Rect track;
    } cases[] = {{800, 560, {200, 268, 400, 24}}, {300, 100, {50, 38, 200, 24}}, {150, 20, {-25, -2, 200, 24}}};
    for (const auto& c : cases) {
        SDL_Rect t = progress_bar(c.gw, c.gh, 0.5).track;
        EXPECT_EQ(t.x, c.track.x);
        EXPECT_EQ(t.y, c.track.y);
        EXPECT_EQ(t.w, c.track.w);
        EXPECT_EQ(t.h, c.track.h);
    }
}

TEST(Progress, DrawsDimBarEndsAndFirmwareWarnings) {
    TTF_Font* font = program_font(16);
    TTF_Font* warn = program_font(15);
    const Rgba track{60, 60, 60, 255}, green{60, 180, 60, 255}, red{200, 60, 60, 255}, warning{220, 50, 50, 255};
    SurfacePtr g = gui();
    _draw_progress(g.get(), 800, 560, {"Reading", 999, 1000, false}, font, warn);
    EXPECT_EQ(read_pixel(g.get(), 5, 5), (Rgba{29, 29, 29, 255}));  // dimmed
    EXPECT_EQ(read_pixel(g.get(), 200 + 398, 280), green);
    EXPECT_EQ(read_pixel(g.get(), 200 + 399, 280), track);
    EXPECT_EQ(read_pixel(g.get(), 200, 268), (Rgba{29, 29, 29, 255}));  // rounded corner
    EXPECT_EQ(count(g.get(), warning, {0, 300, 800, 260}), 0);

    SurfacePtr fw = gui();
    _draw_progress(fw.get(), 800, 560, {"Flashing firmware", 0, 100, true}, font, warn);
    EXPECT_EQ(read_pixel(fw.get(), 300, 280), track);
    EXPECT_EQ(count(fw.get(), red, {200, 268, 400, 24}), 0);
    const int pct_h = font_height(font);
    const int warn_y = 268 + 24 + 4 + pct_h + 8;
    EXPECT_GT(count(fw.get(), warning, {0, warn_y, 800, font_height(warn)}), 20);
    EXPECT_GT(count(fw.get(), warning, {0, warn_y + font_height(warn) + 2, 800, font_height(warn)}), 20);

    SurfacePtr failed = gui();
    _draw_progress(failed.get(), 800, 560, {"Writing", 500, 1000, true}, font, warn);
    EXPECT_EQ(read_pixel(failed.get(), 250, 280), red);
}

TEST(Toast, PlacementAndExpiryOnTheManualClock) {
    SDL_Rect box = toast_box(800, 560, 200, 18);
    EXPECT_EQ(box.x, 292);
    EXPECT_EQ(box.y, 516);
    EXPECT_EQ(box.w, 216);
    EXPECT_EQ(box.h, 34);

    util::ManualClock clock;
    Toast toast;
    TTF_Font* font = program_font(15);
    SurfacePtr g = gui();
    EXPECT_EQ(_draw_toast(g.get(), 800, 560, font, toast, clock.now_ns()).w, 0);  // empty
    toast = Toast{"Port closed", {255, 255, 255}, clock.now_ns() + util::seconds_to_ns(4.0)};
    clock.advance_ns(util::seconds_to_ns(0.5));
    toast = Toast{"Copied", {120, 220, 120}, clock.now_ns() + util::seconds_to_ns(2.0)};
    EXPECT_EQ(toast._status_msg, "Copied");

    const TextSize text = text_size(font, "Copied");
    SDL_Rect drawn = _draw_toast(g.get(), 800, 560, font, toast, clock.now_ns());
    SDL_Rect want = toast_box(800, 560, text.w, text.h);
    EXPECT_EQ(drawn.x, want.x);
    EXPECT_EQ(drawn.y, want.y);
    EXPECT_EQ(drawn.w, want.w);
    EXPECT_EQ(read_pixel(g.get(), want.x, want.y), (Rgba{29, 29, 29, 255}));
    EXPECT_EQ(read_pixel(g.get(), want.x - 1, want.y), kUnder);

    clock.advance_ns(util::seconds_to_ns(2.0) - 1);
    EXPECT_TRUE(toast.visible(clock.now_ns()));
    clock.advance_ns(1);
    EXPECT_FALSE(toast.visible(clock.now_ns()));
    EXPECT_EQ(_draw_toast(g.get(), 800, 560, font, toast, clock.now_ns()).w, 0);

    toast = Toast{"", {255, 0, 0}, clock.now_ns() + util::seconds_to_ns(9.0)};
    EXPECT_FALSE(toast.visible(clock.now_ns()));
}

TEST(Toast, LongTextIsShortenedToTheLayer) {
    util::ManualClock clock;
    const Toast toast{std::string(20000, 'x'), {255, 255, 255}, clock.now_ns() + util::seconds_to_ns(3.0)};
    SurfacePtr g = gui(400, 200);
    SDL_Rect box = _draw_toast(g.get(), 400, 200, program_font(15), toast, clock.now_ns());
    EXPECT_GT(box.w, 300);
    EXPECT_LE(box.w, 400);
    EXPECT_GE(box.x, 0);
}

}  // namespace
}  // namespace korvi::render
