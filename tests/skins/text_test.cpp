#include <gtest/gtest.h>

#include <filesystem>

#include "skins/text.h"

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
    EXPECT_TRUE(std::filesystem::exists(default_font_path())) << default_font_path();
    std::lock_guard lk(text_mutex());
    auto unknown = open_font_locked("No Such Family 4711", 12);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(open_font_locked("No Such Family 4711", 12), unknown);  // opened once per file and size
    EXPECT_NE(open_font_locked("No Such Family 4711", 13), unknown);
}

}  // namespace
}  // namespace korvi::skins
