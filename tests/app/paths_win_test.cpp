#include "app/paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

#include "support/portable.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;

// The running program's own directory, as the system names it.
fs::path running_program_dir() {
    std::wstring buf(32768, L'\0');
    buf.resize(::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size())));
    return fs::path(buf).parent_path();
}

TEST(WindowsPaths, TheApplicationDirectoryIsTheExecutables) {
    testing::TempDir elsewhere;
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", elsewhere.path().string());  // means nothing here
    const fs::path old_cwd = fs::current_path();
    fs::current_path(elsewhere.path());
    // argv[0] is ANSI and may name anything: a full path, a relative one, a bare name.
    const std::string elsewhere_exe = (elsewhere / "bin" / "korvi.exe").string();
    for (const std::string& argv0 : {std::string("korvi.exe"), std::string(), std::string(".\\korvi.exe"), elsewhere_exe}) {
        set_program_path(argv0);
        const fs::path exe_dir = running_program_dir();
        EXPECT_TRUE(fs::equivalent(executable_dir(), exe_dir)) << executable_dir() << " vs " << exe_dir;
        EXPECT_EQ(app_base_dir(), executable_dir()) << argv0;
        EXPECT_EQ(executable_dir().find('/'), std::string::npos) << "backslashes only: " << executable_dir();
        EXPECT_TRUE(fs::exists(resource_path("font.ttf"))) << resource_path("font.ttf");
    }
    fs::current_path(old_cwd);
    set_program_path("");
}

}  // namespace
}  // namespace korvi
