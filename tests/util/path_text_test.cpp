#include "util/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "support/test_paths.h"

namespace korvi::util {
namespace {

namespace fs = std::filesystem;

// Names in three scripts (Ä is in the Windows-1252 page, the others are not):
// UTF-8 in, a file of that very name on disk, the same UTF-8 out.
TEST(PathText, Utf8NamesAreTheNamesOnDisk) {
    struct Case {
        std::string utf8;
        std::wstring utf16;  // what Windows stores
    };
    const std::vector<Case> cases = {
        {"Spieler \xC3\x84", L"Spieler \u00C4"},
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xBE\xD0\xBA", L"\u0418\u0433\u0440\u043E\u043A"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const fs::path name = u8_path(c.utf8);
        // The system's own form: UTF-16 on Windows, the very bytes elsewhere.
        [&](const auto& native) {
            if constexpr (std::is_same_v<std::decay_t<decltype(native)>, std::wstring>) {
                EXPECT_EQ(native, c.utf16);
            } else {
                EXPECT_EQ(native, c.utf8);
            }
        }(name.native());
        EXPECT_EQ(u8_text(name), c.utf8);
        testing::write_text_file(dir.path() / name, c.utf8);
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) found.push_back(u8_text(e.path().filename()));
        EXPECT_EQ(found, std::vector<std::string>{c.utf8});
        EXPECT_EQ(testing::read_text_file(u8_path(u8_text(dir.path()) + "/" + c.utf8)), c.utf8);
        fs::remove(dir.path() / name);
    }
}

// A text that is no UTF-8 still names a path; it never throws.
TEST(PathText, IllFormedUtf8DoesNotThrow) {
    const std::string bad = "a\xFF" "b";
    EXPECT_NO_THROW({
        const fs::path p = u8_path(bad);
        EXPECT_FALSE(u8_text(p).empty());
    });
}

}  // namespace
}  // namespace korvi::util
