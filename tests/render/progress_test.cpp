/*
 * Tests progress and toast rendering: the label, percentage and fill width derived from a
 * ProgressInfo, the bar's position, the dimmed screen with its firmware warnings, and toast
 * placement, expiry, wrapping and shortening. Toasts are timed with a util::ManualClock, so
 * visibility changes only when a test advances it. Pixel checks compare against kUnder outside
 * what is drawn and, inside a toast, against SDL_ttf's own rendering of the sanitised text. When
 * KORVI_PNG_DIR is set, the toast tests save their surfaces as PNG files for inspection.
 */
#include "render/progress.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "render/draw.h"
#include "render/render_env.h"
#include "render/surface.h"
#include "render/text.h"
#include "support/pixels.h"
#include "support/wrapped_lines.h"
#include "util/clock.h"
#include "util/utf8.h"

namespace korvi::render {
namespace {

using test::program_font;
using testing::reads_back;

using test::gui;
using test::kUnder;

// Counts the pixels in the area that equal c exactly.
int count_in(SDL_Surface* s, Rgba c, SDL_Rect area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x) n += read_pixel(s, x, y) == c;
    return n;
}

TEST(Progress, LabelPercentageAndFill) {
    // A done count of the largest int64 over a total of 2 must still give 100% and a full bar,
    // with no overflow.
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
    // Matching ignores case and finds the word inside a longer one, as in "reflashing".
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
    // The whole layer is dimmed to 29 grey, the same shade as the toast box over kUnder.
    EXPECT_EQ(read_pixel(g.get(), 5, 5), (Rgba{29, 29, 29, 255}));  // dimmed
    // 999 of 1000 fills 399 pixels, so x 598 is the last green one and x 599 shows the track.
    EXPECT_EQ(read_pixel(g.get(), 200 + 398, 280), green);
    EXPECT_EQ(read_pixel(g.get(), 200 + 399, 280), track);
    // The track's top-left corner is rounded, so the dimmed background shows there.
    EXPECT_EQ(read_pixel(g.get(), 200, 268), (Rgba{29, 29, 29, 255}));  // rounded corner
    // Without a firmware label no warning text is drawn below the bar.
    EXPECT_EQ(count_in(g.get(), warning, {0, 300, 800, 260}), 0);

    SurfacePtr fw = gui();
    _draw_progress(fw.get(), 800, 560, {"Flashing firmware", 0, 100, true}, font, warn);
    EXPECT_EQ(read_pixel(fw.get(), 300, 280), track);
    // A failed run with nothing done fills no part of the track, so no red appears.
    EXPECT_EQ(count_in(fw.get(), red, {200, 268, 400, 24}), 0);
    const int pct_h = font_height(font);
    // The first warning line starts below the track's bottom at 292, a 4 gap, the percentage text
    // and 8 more; the second follows one warning line height plus 2 lower.
    const int warn_y = 268 + 24 + 4 + pct_h + 8;
    EXPECT_GT(count_in(fw.get(), warning, {0, warn_y, 800, font_height(warn)}), 20);
    EXPECT_GT(count_in(fw.get(), warning, {0, warn_y + font_height(warn) + 2, 800, font_height(warn)}), 20);

    SurfacePtr failed = gui();
    _draw_progress(failed.get(), 800, 560, {"Writing", 500, 1000, true}, font, warn);
    // A failed run fills red instead of green; x 250 lies inside the 200-pixel fill.
    EXPECT_EQ(read_pixel(failed.get(), 250, 280), red);
}

TEST(Toast, PlacementAndExpiryOnTheManualClock) {
    SDL_Rect box = toast_box(800, 560, 200, 18);
    // Box 200 + 16 by 18 + 16, centred at (800 - 216) / 2 = 292 and ending 10 above the bottom:
    // 560 - 10 - 34 = 516.
    EXPECT_EQ(box.x, 292);
    EXPECT_EQ(box.y, 516);
    EXPECT_EQ(box.w, 216);
    EXPECT_EQ(box.h, 34);

    util::ManualClock clock;
    Toast toast;
    TTF_Font* font = program_font(15);
    SurfacePtr g = gui();
    // A default Toast draws nothing and reports a zero-width rectangle.
    EXPECT_EQ(_draw_toast(g.get(), 800, 560, font, toast, clock.now_ns()).w, 0);  // empty
    toast = Toast{"Port closed", {255, 255, 255}, clock.now_ns() + util::seconds_to_ns(4.0)};
    clock.advance_ns(util::seconds_to_ns(0.5));
    // Assigning a new toast replaces the earlier one's text and expiry.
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

    // Visible up to one nanosecond before expiry; at the expiry instant itself it is gone.
    clock.advance_ns(util::seconds_to_ns(2.0) - 1);
    EXPECT_TRUE(toast.visible(clock.now_ns()));
    clock.advance_ns(1);
    EXPECT_FALSE(toast.visible(clock.now_ns()));
    EXPECT_EQ(_draw_toast(g.get(), 800, 560, font, toast, clock.now_ns()).w, 0);

    // Empty text is not visible even with a future expiry.
    toast = Toast{"", {255, 0, 0}, clock.now_ns() + util::seconds_to_ns(9.0)};
    EXPECT_FALSE(toast.visible(clock.now_ns()));
}

// A pixel as its red, green, blue and alpha.
SDL_Color color_at(SDL_Surface* s, int x, int y) {
    // Copies a whole Uint32 from the pixel's byte offset and lets the surface format split it into
    // channels.
    const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    Uint32 v = 0;
    std::memcpy(&v, row + static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel, sizeof v);
    SDL_Color c{};
    SDL_GetRGBA(v, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// A toast that fits one line: its text, sanitised, on a box 8 larger on each
// side, centred 10 above the bottom. What is expected comes from SDL_ttf's own
// measure and drawing of the text, and from the box's black at alpha 180 over
// the grey beneath (100 * 75 / 255, about 29).
TEST(Toast, OneLineToastsKeepEveryPixel) {
    TTF_Font* font = program_font(15);
    const std::string wide(60, 'n');
    // Layer width equal to the text plus 8 of padding on each side, so the box fills the layer
    // exactly.
    const int just_fits = text_width(font, wide) + 16;  // the text exactly as wide as the layer allows
    struct Case {
        const char* name;
        std::string text;
        int gw, gh;
    };
    const std::vector<Case> cases = {
        {"short", "Copied", 800, 560},
        {"sentence", "Port closed", 640, 520},
        {"two_spaces", "Firmware update complete!  Reconnecting\u2026", 640, 520},
        {"non_ascii", "Skin \u00ab\u00c4rger\u00bb gespeichert \u2713", 570, 570},
        {"bad_utf8", std::string("Broken \xC3( name"), 570, 570},
        {"exactly_the_layer", wide, just_fits, 300},
        {"small_layer", "Menu combo updated.", 200, 100},
    };
    const SDL_Color ink{220, 80, 80, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected glyphs are rendered from the sanitised text, since the bad_utf8 case cannot
        // be drawn as given.
        const std::string shown = util::utf8_sanitize(c.text);
        int tw = 0, th = 0;
        ASSERT_EQ(TTF_SizeUTF8(font, shown.c_str(), &tw, &th), 0);
        // Guards that each case really fits on one line, or the width checks below would not
        // apply.
        ASSERT_LE(tw, c.gw - 16) << "not one line";
        util::ManualClock clock;
        const Toast toast{c.text, {ink.r, ink.g, ink.b}, clock.now_ns() + util::seconds_to_ns(4.0)};
        SurfacePtr drawn = gui(c.gw, c.gh);
        const SDL_Rect box = _draw_toast(drawn.get(), c.gw, c.gh, font, toast, clock.now_ns());

        EXPECT_EQ(box.w, tw + 16);
        EXPECT_EQ(box.h, th + 16);
        // Left and right gaps may differ by one pixel when the spare width is odd.
        EXPECT_LE(std::abs(box.x - (c.gw - box.x - box.w)), 1);  // centred
        EXPECT_EQ(box.y + box.h, c.gh - 10);
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, shown.c_str(), ink);
        ASSERT_NE(glyphs, nullptr);
        long wrong = 0;
        for (int y = 0; y < c.gh; ++y) {
            for (int x = 0; x < c.gw; ++x) {
                const SDL_Color got = color_at(drawn.get(), x, y);
                const SDL_Point p{x, y};
                std::optional<SDL_Color> want;
                if (!SDL_PointInRect(&p, &box)) {
                    want = SDL_Color{kUnder.r, kUnder.g, kUnder.b, 255};
                } else {
                    // Text starts 8 inside the box on both axes.
                    const int gx = x - box.x - 8, gy = y - box.y - 8;
                    const bool on_text = gx >= 0 && gy >= 0 && gx < glyphs->w && gy < glyphs->h;
                    const Uint8 a = on_text ? color_at(glyphs, gx, gy).a : 0;
                    if (a == 0) {
                        // Pixels without glyph ink must show the box grey, 29 or 30 to allow for
                        // rounding in the blend.
                        if (got.r < 29 || got.r > 30 || got.g != got.r || got.b != got.r || got.a != 255) ++wrong;
                        continue;
                    }
                    // Only fully opaque glyph pixels are compared to the ink; partly covered edge
                    // pixels leave want empty and are not checked.
                    if (a == 255) want = ink;
                }
                if (want && (got.r != want->r || got.g != want->g || got.b != want->b || got.a != want->a)) ++wrong;
            }
        }
        SDL_FreeSurface(glyphs);
        EXPECT_EQ(wrong, 0);
        if (const char* dir = std::getenv("KORVI_PNG_DIR"))
            IMG_SavePNG(drawn.get(), (std::string(dir) + "/toast_one_line_" + c.name + ".png").c_str());
    }
}

// The message after a failed flash tells how to recover; every word of it is
// drawn, on the GUI layer of the smallest skin window (176 x 176, laid out at
// 570 x 570 and scaled down) and of a 640 x 520 one.
TEST(Toast, ALongMessageWrapsOntoLinesThatGiveItWhole) {
    TTF_Font* font = program_font(15);
    const std::string lead =
        "Firmware update failed (page 112). The device may be waiting in its bootloader: flash again from file ";
    struct Case {
        const char* name;
        std::string text;
        int gw, gh;
    };
    const std::vector<Case> cases = {
        {"flash_failed_570x570_layer_of_a_176x176_window", lead + "/home/user/Downloads/korvi_fw_2.1.1.bin", 570, 570},
        {"flash_failed_640x520", lead + "/home/user/Downloads/korvi_fw_2.1.1.bin", 640, 520},
        // A path wider than the layer is broken, not cut.
        {"long_path_640x520", lead + "/home/user/" + std::string(90, 'd') + "/korvi_fw_2.1.1.bin", 640, 520},
    };
    // A box of n lines is (n - 1) line skips plus one line height tall.
    const int skip = font_line_skip(font), line_h = font_height(font);
    for (const Case& c : cases) {
        const std::vector<std::string> lines = toast_lines(font, c.text, c.gw, c.gh);
        ASSERT_GT(lines.size(), 1u) << c.name;
        // reads_back checks the wrapped lines against the whole original message.
        EXPECT_TRUE(reads_back(lines, c.text)) << c.name;
        int widest = 0;
        for (const std::string& line : lines) {
            // Every line must fit the layer minus 16 of padding, a path included.
            EXPECT_LE(text_width(font, line), c.gw - 16) << c.name << ": " << line;
            widest = std::max(widest, text_width(font, line));
        }

        util::ManualClock clock;
        const Toast toast{c.text, {220, 80, 80}, clock.now_ns() + util::seconds_to_ns(4.0)};
        SurfacePtr g = gui(c.gw, c.gh);
        const SDL_Rect box = _draw_toast(g.get(), c.gw, c.gh, font, toast, clock.now_ns());
        const int n = static_cast<int>(lines.size());
        const SDL_Rect want = toast_box(c.gw, c.gh, widest, (n - 1) * skip + line_h);
        EXPECT_TRUE(SDL_RectEquals(&box, &want))
            << c.name << ": " << box.x << "," << box.y << " " << box.w << "x" << box.h;
        EXPECT_GE(box.x, 0) << c.name;
        EXPECT_LE(box.x + box.w, c.gw) << c.name;
        // Each line is drawn in its band: text-coloured pixels in every one.
        for (int i = 0; i < n; ++i) {
            // Line i starts 8 below the box top plus i line skips.
            const SDL_Rect band{box.x, box.y + 8 + i * skip, box.w, line_h};
            int lit = 0;
            for (int y = band.y; y < band.y + band.h; ++y)
                for (int x = band.x; x < band.x + band.w; ++x) lit += read_pixel(g.get(), x, y).r > 120;
            EXPECT_GT(lit, 20) << c.name << " line " << i;
        }
        if (const char* dir = std::getenv("KORVI_PNG_DIR"))
            IMG_SavePNG(g.get(), (std::string(dir) + "/toast_" + c.name + ".png").c_str());
    }
}

// Lines only as many as keep the box on the layer; the last then says there is more.
TEST(Toast, AMessageTallerThanTheLayerKeepsTheBoxOnIt) {
    TTF_Font* font = program_font(15);
    std::string text;
    // 200 words, far more lines than any of the tested heights can hold.
    for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i) + " ";
    util::ManualClock clock;
    const Toast toast{text, {255, 255, 255}, clock.now_ns() + util::seconds_to_ns(4.0)};
    for (const int gh : {120, 60, 30}) {
        SurfacePtr g = gui(300, gh);
        const SDL_Rect box = _draw_toast(g.get(), 300, gh, font, toast, clock.now_ns());
        const std::vector<std::string> lines = toast_lines(font, text, 300, gh);
        ASSERT_FALSE(lines.empty());
        // At every height the last kept line ends with "..." to show text was dropped.
        EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "...") << gh;
        if (gh >= 60) {
            EXPECT_GE(box.y, 0) << gh;  // at 30 not even one line fits: as high as one line needs
        }
        // The box's bottom stays 10 above the layer's bottom even when its top has to pass above
        // the layer.
        EXPECT_EQ(box.y + box.h, gh - 10) << gh;
    }
}

TEST(Toast, LongTextIsShortenedToTheLayer) {
    util::ManualClock clock;
    // 20000 characters with no space to wrap at must still give a box wider than 300 that stays
    // within the 400-wide layer.
    const Toast toast{std::string(20000, 'x'), {255, 255, 255}, clock.now_ns() + util::seconds_to_ns(3.0)};
    SurfacePtr g = gui(400, 200);
    SDL_Rect box = _draw_toast(g.get(), 400, 200, program_font(15), toast, clock.now_ns());
    EXPECT_GT(box.w, 300);
    EXPECT_LE(box.w, 400);
    EXPECT_GE(box.x, 0);
}

}  // namespace
}  // namespace korvi::render
