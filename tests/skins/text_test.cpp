#include <gtest/gtest.h>

#include <filesystem>

#include "app/paths.h"
#include "skins/text.h"
#include "support/portable.h"

namespace korvi::skins {
namespace {

TEST(SkinText, FamilyLookupMatchesInstalledFamiliesOnly) {
    auto dejavu = find_font_file("DejaVu Sans");
    ASSERT_TRUE(dejavu);
    EXPECT_TRUE(std::filesystem::exists(*dejavu));
    EXPECT_EQ(find_font_file("dejavusans"), dejavu);  // letter case and blanks ignored
    EXPECT_FALSE(find_font_file("No Such Family 4711"));
}

TEST(SkinText, UnknownFamiliesGetTheShippedFont) {
    // The font beside the program, wherever it was installed: no path of the build machine.
    EXPECT_EQ(default_font_path(), resource_path("font.ttf"));
    EXPECT_TRUE(std::filesystem::exists(default_font_path())) << default_font_path();
    std::lock_guard lk(text_mutex());
    auto unknown = open_font_locked("No Such Family 4711", 12);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(open_font_locked("No Such Family 4711", 12), unknown);  // opened once per file and size
    EXPECT_NE(open_font_locked("No Such Family 4711", 13), unknown);
}

std::size_t open_descriptors() { return static_cast<std::size_t>(korvi::testing::open_handle_count()); }

TEST(SkinText, OpenFontsStayWithinTheCacheBound) {
    std::lock_guard lk(text_mutex());
    ASSERT_TRUE(open_font_locked("No Such Family 4711", 10));  // fontconfig's own files opened once
    const std::size_t before = open_descriptors();
    for (int points = 1; points <= 300; ++points) ASSERT_TRUE(open_font_locked("DejaVu Sans", points)) << points;
    EXPECT_LE(open_font_count_locked(), FONT_CACHE_CAPACITY);
    EXPECT_LE(open_descriptors(), before + FONT_CACHE_CAPACITY);

    // A font still held when the cache lets it go stays usable until its holder drops it.
    auto held = open_font_locked("DejaVu Sans", 400);
    for (int points = 500; points < 500 + static_cast<int>(FONT_CACHE_CAPACITY) + 4; ++points)
        open_font_locked("DejaVu Sans", points);
    int w = 0, h = 0;
    EXPECT_EQ(TTF_SizeUTF8(held.get(), "123", &w, &h), 0);
    EXPECT_GT(h, 0);
    EXPECT_NE(open_font_locked("DejaVu Sans", 400), held);  // reopened: it had been let go
}

TEST(SkinText, PointSizesOutsideTheBoundOpenNothing) {
    std::lock_guard lk(text_mutex());
    for (int points : {0, -3, MAX_FONT_POINTS + 1}) EXPECT_FALSE(open_font_locked("DejaVu Sans", points)) << points;
    EXPECT_TRUE(open_font_locked("DejaVu Sans", MAX_FONT_POINTS));
}

}  // namespace
}  // namespace korvi::skins
