#include "app/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/portable.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;

// Windows asks the system instead (WindowsPaths below).
TEST(Paths, FollowTheProgramPathAndTheEnvironment) {
    testing::TempDir dir;
    const fs::path exe = dir / "bin" / "korvi";
    set_program_path(exe.string());
    EXPECT_EQ(executable_dir(), (dir / "bin").string());
    EXPECT_EQ(resource_path("images/icon.png"), (dir / "bin" / "images/icon.png").string());

    // A relative program path is made absolute against the working directory of the call.
    const fs::path old_cwd = fs::current_path();
    fs::create_directories(dir / "bin");
    fs::current_path(dir / "bin");
    set_program_path("./korvi");
    EXPECT_EQ(executable_dir(), fs::canonical(dir / "bin").string());
    fs::current_path(old_cwd);

    // A link to the program (/usr/bin/korvi into /usr/lib/korvi) leads to the
    // target's directory, whether the link is named absolutely or relatively.
    fs::create_directories(dir / "lib" / "korvi");
    { std::ofstream(dir / "lib" / "korvi" / "korvi") << "#!/bin/sh\n"; }
    fs::create_symlink("../lib/korvi/korvi", dir / "bin" / "korvi");
    const std::string target_dir = fs::canonical(dir / "lib" / "korvi").string();
    set_program_path((dir / "bin" / "korvi").string());
    EXPECT_EQ(executable_dir(), target_dir);
    EXPECT_EQ(resource_path("font.ttf"), target_dir + "/font.ttf");
    fs::current_path(dir / "bin");
    set_program_path("./korvi");
    EXPECT_EQ(executable_dir(), target_dir);
    fs::current_path(old_cwd);

    // A bare name came through PATH: the running executable answers.
    set_program_path("korvi");
    EXPECT_EQ(executable_dir(), fs::canonical("/proc/self/exe").parent_path().string());

    {
        testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
        EXPECT_EQ(app_base_dir(), (dir / "korvi").string());
        EXPECT_FALSE(fs::exists(dir / "korvi")) << "app_base_dir does not create the directory";
    }
    set_program_path("");
}

// An empty HOME (a session started with env -i HOME=) is no home: the
// password database has it, never the program's own folder, where an
// installed program cannot write.
TEST(Paths, AnEmptyHomeIsAskedOfThePasswordDatabase) {
    const struct passwd* pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_dir || !*pw->pw_dir) GTEST_SKIP() << "this user has no home in the password database";
    std::string home = pw->pw_dir;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    testing::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
    testing::ScopedEnv empty_home("HOME", "");
    EXPECT_EQ(app_base_dir(), (home == "/" ? std::string() : home) + "/.config/korvi");
}

}  // namespace
}  // namespace korvi
