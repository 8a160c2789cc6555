// Where a dialog goes over the main window: centred on it, and moved no more
// than needed to stay on the screen.
#include "shell/window_owner.h"

#include <gtest/gtest.h>

namespace korvi::testing {
namespace {

TEST(CentredOver, CentresOnTheWindowAndKeepsToTheScreen) {
    using owner::ScreenPoint;
    using owner::ScreenRect;
    const ScreenRect screen{0, 0, 1280, 800};
    struct Case {
        const char* what;
        int w, h;
        ScreenRect over;
        ScreenRect screen;
        ScreenPoint at;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenPoint at = owner::centred_over(c.w, c.h, c.over, c.screen);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

}  // namespace
}  // namespace korvi::testing
