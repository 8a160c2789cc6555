#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/test_paths.h"
#include "ui/kit/desktop.h"

namespace korvi::ui {
namespace {

// A folder goes to the shell's default action, "open", as UTF-16; a relative
// or missing one never reaches the shell.
TEST(WindowsDesktop, AFolderOpensThroughTheShellsDefaultAction) {
    testing::TempDir tmp;
    const std::filesystem::path folder = tmp.path() / std::filesystem::path(u8"Skins \u00c4");
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::wstring, std::wstring>> calls;
    SystemDesktop desktop(shell_execute_open([&](const std::wstring& verb, const std::wstring& target) {
        calls.emplace_back(verb, target);
        return true;
    }));
    const std::u8string utf8 = folder.u8string();
    EXPECT_TRUE(desktop.show_directory(std::string(utf8.begin(), utf8.end())));
    EXPECT_FALSE(desktop.show_directory("Skins"));
    EXPECT_FALSE(desktop.show_directory((tmp / "gone").string()));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, L"open");
    EXPECT_EQ(calls[0].second, folder.wstring());
}

}  // namespace
}  // namespace korvi::ui
