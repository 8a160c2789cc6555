// A new OLED picture on a window that shows the mirror alone redraws and
// presents only the window pixels that sample changed picture pixels; the
// picture equals a full drawing, and anything on top takes a full pass.
#include <algorithm>
#include <cstring>
#include <functional>

#include "render/oled_mirror.h"
#include "render_fixture.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

using OledChangedPass = RenderCore;
using Kind = RenderThreadTestApi::PassKind;

// Makes a separate surface in the same pixel format, so later passes that redraw the display leave
// this snapshot as it was. SDL_ConvertSurface returns null on failure. Each case frees both of its
// copies with SDL_FreeSurface at its end.
SDL_Surface* frame_copy_of(SDL_Surface* s) { return SDL_ConvertSurface(s, s->format, 0); }

// Formats a rectangle as "x,y wxh", e.g. {4, 62, 1912, 956} gives "4,62 1912x956", so a failed
// string comparison prints both rectangles in a form that can be read.
std::string str(const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// A device menu: a title in the yellow band, a highlighted line, some text.
std::vector<std::uint8_t> menu_page_buffer() {
    // 1024 bytes cover 128 x 64 pixels at one bit each: byte page * 128 + x holds eight rows of
    // column x, so page 3 holds rows 24..31. Pages 1 and 5 get patterns and page 3 is set to all
    // ones; every other byte stays zero.
    std::vector<std::uint8_t> b(1024, 0);
    for (std::size_t x = 4; x < 60; ++x) b[128 + x] = static_cast<std::uint8_t>(0x3C ^ (x & 0x11));
    for (std::size_t x = 0; x < 128; ++x) b[3 * 128 + x] = 0xFF;
    for (std::size_t x = 10; x < 90; ++x) b[5 * 128 + x] = static_cast<std::uint8_t>(x * 29);
    return b;
}

// Holds the test's copy of the picture and its size. Edits stay local until show() publishes them
// into SharedState under its lock, which is how each case hands the render thread a new picture.
class OledPicture {
public:
    explicit OledPicture(SharedState& shared) : _shared(shared) {}
    std::vector<std::uint8_t> bytes = menu_page_buffer();
    // These are published together with the buffer, whose length the tests keep at w * h / 8: 1024
    // bytes at 128 x 64, 256 at 64 x 32.
    int w = 128, h = 64;
    // Hands the logic thread's next picture over: a new buffer of `bytes`.
    void show() {
        std::lock_guard lk(_shared.lock);
        _shared.screen_w = w;
        _shared.screen_h = h;
        // make_shared builds a new const vector from a copy of bytes, so even an unchanged picture
        // arrives as a new pointer. Only skipping show() leaves the render thread with the buffer
        // it already has.
        _shared.menu_pixels = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    }
    // Toggles one pixel, where bit is the row within the byte's page. flip(1023, 7) is page 7,
    // column 127, row 7 * 8 + 7 = 63: the bottom-right pixel. At 64 x 32, flip(255, 7) is page 3,
    // column 63, row 31.
    void flip(std::size_t byte, int bit) { bytes[byte] ^= static_cast<std::uint8_t>(1u << bit); }

private:
    SharedState& _shared;
};

// The cases run in order on one core per window size and build on each other: the toast, dialog,
// progress and picture size that one case leaves are the next case's starting state.
TEST_F(OledChangedPass, PictureEqualsAFullPassOfTheSameState) {
    struct Size {
        int w, h;
    };
    // Native (scale 1), enlarged (2), odd scales and a window smaller than the picture.
    for (const Size win : {Size{136, 72}, Size{264, 136}, Size{571, 190}, Size{333, 171}, Size{100, 60}}) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        // A new core for each window size. It is shut down and dropped at the end of the loop, so
        // the next size starts from nothing.
        start({});
        user_resize(win.w, win.h);
        OledPicture pic(shared);
        pic.show();
        // The first pass draws the resized window with the picture. The second has nothing new and
        // must be skipped, so each case starts from a settled frame and its own pass reflects only
        // its own change.
        rt->pass();
        rt->pass();
        ASSERT_EQ(RenderThreadTestApi(*rt).pass_stats().last, Kind::skipped);
        // The scale the cases run at follows from this size, so a window the driver did not resize
        // would test a different scale.
        ASSERT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(win.w, win.h));
        struct Case {
            const char* news;
            std::function<void()> make;
            Kind kind;
            bool state_only = true;  // the picture follows from the state alone
        };
        // A new picture at the size already shown expects a changed pass. A new size, or anything
        // drawn over the picture, expects a full pass. Offering no new buffer expects a skipped
        // pass.
        const std::vector<Case> cases = {
            {"one pixel", [&] { pic.flip(700, 3), pic.show(); }, Kind::changed},
            {"the top-left pixel", [&] { pic.flip(0, 0), pic.show(); }, Kind::changed},
            {"the bottom-right pixel", [&] { pic.flip(1023, 7), pic.show(); }, Kind::changed},
            {"the right column's first pixel", [&] { pic.flip(127, 0), pic.show(); }, Kind::changed},
            {"the bottom row's first pixel", [&] { pic.flip(896, 7), pic.show(); }, Kind::changed},
            {"the last yellow row", [&] { std::fill_n(pic.bytes.begin() + 128, 128, 0x80), pic.show(); }, Kind::changed},
            {"a menu step: two lines swap the highlight", [&] {
                 // Inverting pages 3 and 4 moves the all-ones band of page 3 down one page, which
                 // changes picture rows 24..39 in every column.
                 for (std::size_t x = 0; x < 128; ++x) {
                     pic.bytes[3 * 128 + x] = static_cast<std::uint8_t>(~pic.bytes[3 * 128 + x]);
                     pic.bytes[4 * 128 + x] = static_cast<std::uint8_t>(~pic.bytes[4 * 128 + x]);
                 }
                 pic.show();
             }, Kind::changed},
            {"the whole picture", [&] {
                 // Every pixel flips, so a changed pass has to present the whole picture area.
                 for (auto& v : pic.bytes) v = static_cast<std::uint8_t>(~v);
                 pic.show();
             }, Kind::changed},
            {"the same buffer again", [] {}, Kind::skipped},
            {"an equal picture in a new buffer", [&] { pic.show(); }, Kind::changed},
            {"a picture of another size", [&] {
                 // 64 x 32 at one bit per pixel is 256 bytes. The new size makes the pass full
                 // rather than changed.
                 pic.w = 64, pic.h = 32;
                 pic.bytes.assign(256, 0x0F);
                 pic.show();
             }, Kind::full},
            {"a pixel at that size", [&] { pic.flip(255, 7), pic.show(); }, Kind::changed},
            {"128 x 64 again", [&] {
                 pic.w = 128, pic.h = 64;
                 pic.bytes = menu_page_buffer();
                 pic.show();
             }, Kind::full},
            {"a toast appearing", [&] {
                 // The toast and a picture change arrive for the same pass. With the toast drawn
                 // over the picture, the pass is full.
                 displays()._set_toast("Saved", {1, 2, 3}, 1.0);
                 pic.flip(10, 1), pic.show();
             }, Kind::full},
            {"a picture while the toast shows", [&] { pic.flip(11, 1), pic.show(); }, Kind::full},
            {"the toast's end", [&] { clock.advance_ns(2'000'000'000); }, Kind::full},
            {"a picture after it", [&] { pic.flip(12, 1), pic.show(); }, Kind::changed},
            {"a dialog", [&] { open_dialog(ui::ModalKind::about); }, Kind::full},
            {"a picture under the dialog", [&] { pic.flip(13, 1), pic.show(); }, Kind::full},
            {"the dialog closed", [&] { dialog_host().slot().close(); }, Kind::full},
            {"a picture after it", [&] { pic.flip(14, 1), pic.show(); }, Kind::changed},
            // Progress dims what the window shows, pass after pass.
            {"progress shown", [&] {
                 // Written under the shared lock, the same way the fixture's report() writes
                 // controller data.
                 std::lock_guard lk(shared.lock);
                 shared.progress = ProgressInfo{"Writing", 1, 4};
             }, Kind::full, false},
            {"progress ended with a new picture", [&] {
                 {
                     // The inner scope releases shared.lock before show(), which takes that lock
                     // itself.
                     std::lock_guard lk(shared.lock);
                     shared.progress.reset();
                 }
                 pic.flip(18, 1), pic.show();
             }, Kind::full},
            {"a picture after it", [&] { pic.flip(17, 1), pic.show(); }, Kind::changed},
            {"a picture with a frame setting changed", [&] {
                 // Reading the current value with a default of 16 and adding one makes the setting
                 // differ from what the frame was drawn with, whatever the file held.
                 settings->set("adapter_menu_font_size", settings->get_int("adapter_menu_font_size", 16) + 1);
                 pic.flip(15, 1), pic.show();
             }, Kind::full},
            {"a picture after it", [&] { pic.flip(16, 1), pic.show(); }, Kind::changed},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.news);
            SDL_Surface* before = frame_copy_of(screen().display());
            // Read before the case, so the check below sees the count grow by exactly one on a
            // changed pass and not at all otherwise. The bool adds 0 or 1.
            const long changed = RenderThreadTestApi(*rt).pass_stats().changed_passes;
            c.make();
            rt->pass();
            EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, c.kind);
            EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().changed_passes, changed + (c.kind == Kind::changed));
            // Copied because the full pass below redraws the very display this surface is compared
            // with.
            SDL_Surface* got = frame_copy_of(screen().display());
            ASSERT_NE(got, nullptr);
            if (c.kind == Kind::changed) {
                // Every pixel that changed was presented; at scale 1 and above
                // each rectangle presented is tight around its changes.
                const std::vector<SDL_Rect>& rects = RenderThreadTestApi(*rt).oled_rects_presented();
                const SDL_Rect at = displays().oled().render_rect();
                // When the picture area is at least the picture's size, the presented rectangles
                // are also checked for tightness. The 100 x 60 window skips that check.
                const bool every_pixel_sampled = at.w >= pic.w && at.h >= pic.h;
                struct Box {
                    // Starts as an empty box, so the first point inside a rectangle sets all four
                    // bounds.
                    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
                };
                std::vector<Box> tight(rects.size());
                int unpresented = 0;
                // Each point reported must lie in some presented rectangle. The box of every
                // rectangle that holds the point grows to include it, so overlapping rectangles
                // each grow.
                for_each_difference(before, got, [&](int x, int y) {
                    const SDL_Point p{x, y};
                    bool in = false;
                    for (std::size_t i = 0; i < rects.size(); ++i)
                        if (SDL_PointInRect(&p, &rects[i])) {
                            in = true;
                            Box& b = tight[i];
                            b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
                        }
                    unpresented += !in;
                });
                EXPECT_EQ(unpresented, 0);
                for (std::size_t i = 0; i < rects.size(); ++i) {
                    SDL_Rect inside;
                    // A rectangle lies inside the picture area only if its intersection with that
                    // area is the rectangle itself.
                    EXPECT_TRUE(SDL_IntersectRect(&rects[i], &at, &inside) && SDL_RectEquals(&inside, &rects[i]))
                        << str(rects[i]) << " within the picture " << str(at);
                    const Box& b = tight[i];
                    if (every_pixel_sampled) {
                        // The rectangle must equal the bounds of its changes; for example, changes
                        // from x 10 to x 19 give width 10. A rectangle with no change in it keeps
                        // its empty box, gets a negative width and fails.
                        EXPECT_EQ(str(rects[i]), str({b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1}));
                    }
                }
                // The pass counts as changed, yet no pixel differs, so no rectangle is presented.
                if (std::string(c.news) == "an equal picture in a new buffer") {
                    EXPECT_TRUE(rects.empty());
                }
            }
            // The same state drawn in full.
            if (c.state_only) {
                // Marking the frame dirty forces a full pass over the same state. Its display must
                // match the changed pass pixel for pixel.
                RenderThreadTestApi(*rt).mark_frame_dirty();
                rt->pass();
                EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().last, Kind::full);
                EXPECT_TRUE(same_pixels(got, screen().display()));
            }
            SDL_FreeSurface(got);
            SDL_FreeSurface(before);
        }
        // Shut down before the reset, as TearDown also relies on, so the next window size builds
        // its own core.
        rt->shutdown();
        rt.reset();
    }
}

// A menu step at 1920 x 1080 presents a few rows of the window, not all of it.
TEST_F(OledChangedPass, AMenuStepPresentsOnlyItsLines) {
    start({});
    user_resize(1920, 1080);
    OledPicture pic(shared);
    pic.show();
    rt->pass();
    // The highlight moves one line down: pages 3 and 4 change.
    for (std::size_t x = 0; x < 128; ++x) {
        pic.bytes[3 * 128 + x] = static_cast<std::uint8_t>(~pic.bytes[3 * 128 + x]);
        pic.bytes[4 * 128 + x] = static_cast<std::uint8_t>(~pic.bytes[4 * 128 + x]);
    }
    pic.show();
    rt->pass();
    ASSERT_EQ(RenderThreadTestApi(*rt).pass_stats().last, Kind::changed);
    const std::vector<SDL_Rect>& rects = RenderThreadTestApi(*rt).oled_rects_presented();
    // Pages 3 and 4 are neighbours, so their changed rows form a single rectangle.
    ASSERT_EQ(rects.size(), 1u);
    // Picture rows 24..39 of 64 at 956 window rows from y = 62.
    const SDL_Rect at = displays().oled().render_rect();
    // 1912 / 128 and 956 / 64 both give 14.9375 window pixels per picture pixel.
    EXPECT_EQ(str(at), "4,62 1912x956");
    EXPECT_EQ(str(rects[0]), str(render::ssd_window_rect({0, 24, 128, 16}, 128, 64, at)));
    // 16 picture rows * 956 / 64 = 239 window rows, a small part of the 1080.
    EXPECT_EQ(rects[0].h, 239);
}

}  // namespace
}  // namespace korvi::testing
