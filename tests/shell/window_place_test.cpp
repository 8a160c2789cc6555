// Where a dialog goes over the main window: centred on it, and moved no more
// than needed to stay on the screen.
#include "shell/window_owner.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace korvi::testing {
namespace {

TEST(CentredOver, CentresOnTheWindowAndKeepsToTheScreen) {
    using owner::ScreenPoint;
    using owner::ScreenRect;
    // The screen for most rows; two rows bring their own, one that starts left of 0 and one work
    // area shorter than the screen.
    const ScreenRect screen{0, 0, 1280, 800};
    struct Case {
        const char* what;
        int w, h;
        ScreenRect over;
        ScreenRect screen;
        ScreenPoint at;
    };
    // Each expected corner is the window's corner plus half the size difference, then clamped to
    // the screen. In the first row, 242 + (800 - 400) / 2 = 442 and 160 + (560 - 100) / 2 = 390.
    // In the last row, 658 + (133 - 280) / 2 gives 585, which is moved up to 780 - 280 = 500 so
    // the dialog ends on the work area.
    const Case cases[] = {
        {"centred", 400, 100, {242, 160, 800, 560}, screen, {442, 390}},
        {"an odd remainder rounds toward the window's corner", 401, 101, {0, 0, 800, 560}, screen, {199, 229}},
        {"larger than the window, still centred", 900, 700, {300, 60, 400, 300}, screen, {50, 0}},
        {"off the right and bottom edges", 400, 300, {1100, 700, 400, 300}, screen, {880, 500}},
        {"off the left and top edges", 400, 300, {-300, -250, 500, 400}, screen, {0, 0}},
        {"larger than the screen: its corner on it", 1500, 900, {0, 0, 800, 560}, screen, {0, 0}},
        {"a screen that does not start at 0", 200, 100, {-2100, 0, 400, 300}, {-1920, 0, 1920, 1080}, {-1920, 100}},
        {"a main window far out of range", 200, 100, {2'000'000'000, 2'000'000'000, 2'000'000'000, 1}, screen,
         {1080, 700}},
        {"a chooser's frame over a window at the foot of a work area", 418, 280, {575, 658, 606, 133},
         {0, 0, 1280, 780}, {669, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenPoint at = owner::centred_over(c.w, c.h, c.over, c.screen);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

// The window manager's list of work areas, four numbers per desktop.
TEST(WorkAreaFrom, PicksTheDesktopsAreaCutToTheScreen) {
    using owner::ScreenRect;
    const ScreenRect screen{0, 0, 1280, 800};
    struct Case {
        const char* what;
        std::vector<long> values;
        long desktop;
        std::optional<ScreenRect> area;
    };
    // Desktop n reads the four values from index 4n as x, y, width and height, and a list too
    // short to hold them gives no area. The area is then intersected with the screen: {-50, -20,
    // 2000, 2000} keeps 0 to 1280 across and 0 to 800 down, so it becomes {0, 0, 1280, 800}. An
    // intersection with no width, as with x at 1300, gives none.
    const std::vector<Case> cases{
        {"one desktop, a panel at the foot", {0, 0, 1280, 780}, 0, ScreenRect{0, 0, 1280, 780}},
        {"the current desktop's, not the first", {0, 0, 1280, 780, 0, 30, 1200, 770}, 1, ScreenRect{0, 30, 1200, 770}},
        {"a desktop the list does not reach", {0, 0, 1280, 780}, 1, std::nullopt},
        {"a desktop below zero", {0, 0, 1280, 780}, -1, std::nullopt},
        {"a list cut short", {0, 0, 1280}, 0, std::nullopt},
        {"no list", {}, 0, std::nullopt},
        {"an area past the screen is cut to it", {-50, -20, 2000, 2000}, 0, ScreenRect{0, 0, 1280, 800}},
        {"an empty area", {0, 0, 0, 780}, 0, std::nullopt},
        {"an area off the screen", {1300, 0, 100, 100}, 0, std::nullopt},
        {"numbers far out of range", {0, 0, std::numeric_limits<long>::max(), std::numeric_limits<long>::max()}, 0,
         ScreenRect{0, 0, 1280, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(owner::work_area_from(c.values, c.desktop, screen), c.area);
    }
}

}  // namespace
}  // namespace korvi::testing
