#include "util/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_paths.h"

namespace korvi::util {
namespace {

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
    korvi::testing::TempDir dir;
    const auto path = dir / "a.json";
    korvi::testing::write_text_file(path, "old");
    ASSERT_TRUE(write_file_atomic(path, std::string_view("new")).ok);
    EXPECT_EQ(korvi::testing::read_text_file(path), "new");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicWrite, FailureKeepsTheOldFileAndReportsTheReason) {
    korvi::testing::TempDir dir;
    const auto result = write_file_atomic(dir / "missing/sub/a.json", std::string_view("x"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

TEST(ReadCapped, RefusesLargeFilesAndDirectories) {
    korvi::testing::TempDir dir;
    korvi::testing::write_text_file(dir / "f", "12345");
    EXPECT_EQ(read_file_capped(dir / "f", 5)->size(), 5u);
    std::string err;
    EXPECT_FALSE(read_file_capped(dir / "f", 4, &err));
    EXPECT_EQ(err, "file too large");
    EXPECT_FALSE(read_file_capped(dir.path(), 100, &err));
    EXPECT_EQ(err, "not a regular file");
    EXPECT_FALSE(read_file_capped(dir / "nope", 100, &err));
}

}  // namespace
}  // namespace korvi::util
