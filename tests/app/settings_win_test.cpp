#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "settings_fixture.h"
#include "support/portable.h"
#include "support/test_paths.h"
#include "util/fs.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;
using testing::write_text_file;

// Windows editors and tools expect CR LF; the store writes it and reads it back.
TEST(WindowsSettings, TheFileEndsItsLinesWithCrLfAndReadsBack) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    {
        Settings s(path.string());
        s.set("port", "COM3");
        s.set("skins_dirs", std::vector<std::string>{"D:\\Skins", "skins"});
        ASSERT_TRUE(s.flush());
    }
    const std::string text = read_text_file(path);
    ASSERT_NE(text.find("\r\n"), std::string::npos) << text;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at byte " << at;
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"}) << "no temporary is left behind";
    Settings again(path.string());
    EXPECT_EQ(again.get("port"), "COM3");
    // The store keeps paths with forward slashes, as on every platform.
    EXPECT_EQ(again.get("skins_dirs"), (std::vector<std::string>{"D:/Skins", "skins"}));
}

}  // namespace
}  // namespace korvi
