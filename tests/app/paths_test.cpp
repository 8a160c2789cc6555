#include "app/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/portable.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using W = PathFlavor;

TEST(ExecutableDir, Table) {
    struct C {
        PathFlavor flavor;
        std::string program, cwd, dir;
    };
    const C cases[] = {
        {W::posix, "/opt/korvi/korvi", "/home/me", "/opt/korvi"},
        {W::posix, "./korvi", "/opt/korvi", "/opt/korvi"},
        {W::posix, "bin/../korvi", "/opt/korvi", "/opt/korvi"},
        {W::posix, "../x/korvi", "/opt/korvi", "/opt/x"},
        {W::posix, "/korvi", "/", "/"},
        {W::windows, "C:\\Program Files\\Korvi\\korvi.exe", "D:\\elsewhere", "C:\\Program Files\\Korvi"},
        {W::windows, "korvi.exe", "C:\\Apps\\Korvi", "C:\\Apps\\Korvi"},
        {W::windows, ".\\korvi.exe", "C:\\Apps\\Korvi\\", "C:\\Apps\\Korvi"},
        {W::windows, "C:/Apps/Korvi/korvi.exe", "D:\\", "C:\\Apps\\Korvi"},
        {W::windows, "\\Apps\\korvi.exe", "E:\\work", "E:\\Apps"},
        {W::windows, "\\\\srv\\share\\korvi.exe", "C:\\", "\\\\srv\\share\\"},
        {W::windows, "C:\\korvi.exe", "D:\\", "C:\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(executable_dir_from(c.program, c.cwd, c.flavor), c.dir) << c.program << " in " << c.cwd;
}

TEST(JoinPath, UsesThePlatformSeparatorAndKeepsTheRelativeText) {
    EXPECT_EQ(join_path("C:\\Korvi", "images/icon.png", W::windows), "C:\\Korvi\\images/icon.png");
    EXPECT_EQ(join_path("C:\\", "icon.ico", W::windows), "C:\\icon.ico");
    EXPECT_EQ(join_path("/opt/korvi", "images/icon.png", W::posix), "/opt/korvi/images/icon.png");
    EXPECT_EQ(join_path("/", "icon.ico", W::posix), "/icon.ico");
}

TEST(AppBaseDir, Table) {
    using O = std::optional<std::string>;
    struct C {
        PathFlavor flavor;
        O xdg, home;
        std::string dir;
    };
    const C cases[] = {
        {W::posix, "/x/conf", "/home/me", "/x/conf/korvi"},
        {W::posix, "/x/conf/", "/home/me", "/x/conf/korvi"},
        {W::posix, std::nullopt, "/home/me", "/home/me/.config/korvi"},
        {W::posix, "", "/home/me", "/home/me/.config/korvi"},
        {W::posix, std::nullopt, std::nullopt, "/opt/korvi"},
        {W::windows, "C:\\conf", "C:\\Users\\me", "/opt/korvi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_base_dir_from(c.flavor, "/opt/korvi", c.xdg, c.home), c.dir) << c.xdg.value_or("<unset>");
}

#ifndef _WIN32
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
#endif

#ifdef _WIN32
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
#endif

TEST(LexicalNormpath, IsAbsolute) {
    EXPECT_TRUE(is_absolute_path("/a", W::posix));
    EXPECT_FALSE(is_absolute_path("a", W::posix));
    EXPECT_TRUE(is_absolute_path("C:\\a", W::windows));
    EXPECT_TRUE(is_absolute_path("C:/a", W::windows));
    EXPECT_TRUE(is_absolute_path("\\\\srv\\share", W::windows));
    EXPECT_FALSE(is_absolute_path("C:a", W::windows));
    EXPECT_FALSE(is_absolute_path("\\a", W::windows));
}

// The key that tells when two skin directory entries name one directory, for
// the settings' de-duplication and the catalog alike: entries with one key are
// one directory, on either system's rules.
TEST(SkinDirPathKey, Table) {
    struct C {
        std::string path, posix, windows;
    };
    const C cases[] = {
        {"/home/me/skins", "/home/me/skins", "\\home\\me\\skins"},
        {"/home/me/skins/", "/home/me/skins", "\\home\\me\\skins"},
        {"/home/me/./skins//", "/home/me/skins", "\\home\\me\\skins"},
        {"/home/me/x/../skins", "/home/me/skins", "\\home\\me\\skins"},
        {"/home/Me/Skins", "/home/Me/Skins", "\\home\\me\\skins"},
        {"//home/me/skins", "/home/me/skins", "\\\\home\\me\\skins"},
        {"///home/me/skins", "/home/me/skins", "\\\\\\home\\me\\skins"},
        {"/", "/", "\\"},
        {"//", "/", "\\\\"},
        {"/..", "/", "\\"},
        {"skins", "skins", "skins"},
        {"./skins/", "skins", "skins"},
        {"../skins", "../skins", "..\\skins"},
        {"a/../..", "..", ".."},
        {"", ".", "."},
        {"C:/Korvi/Skins/", "C:/Korvi/Skins", "c:\\korvi\\skins"},
        {"c:\\korvi\\x\\..\\SKINS", "c:\\korvi\\x\\..\\SKINS", "c:\\korvi\\skins"},
        {"C:\\..\\Skins", "C:\\..\\Skins", "c:\\skins"},
        {"C:", "C:", "c:"},
        {"D:\\Korvi\\Skins", "D:\\Korvi\\Skins", "d:\\korvi\\skins"},
        {"\\\\Srv\\Share\\Skins\\", "\\\\Srv\\Share\\Skins\\", "\\\\srv\\share\\skins"},
        {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
        {"/Skins/\xC3\x84pfel", "/Skins/\xC3\x84pfel", "\\skins\\\xC3\xA4pfel"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(skin_dir_path_key(c.path, W::posix), c.posix);
        EXPECT_EQ(skin_dir_path_key(c.path, W::windows), c.windows);
    }
}

}  // namespace
}  // namespace korvi
