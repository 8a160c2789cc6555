/*
 * Checks the path helpers that take the program text, working directory, flavor or environment
 * values as arguments, so both POSIX and Windows rules run on any host without touching the disk.
 * Each test is a table of inputs and expected strings, or a list of direct expectations. A
 * PathFlavor argument picks the system whose rules apply, and every table loop names its input in
 * the failure message.
 */
#include "app/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/portable.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using W = PathFlavor;

// executable_dir_from resolves the program text against cwd without touching the disk, then takes
// the parent. For example, "../x/korvi" in "/opt/korvi" gives "/opt/korvi/../x", which normalises
// to "/opt/x". On Windows a root-relative "\Apps\korvi.exe" takes the drive of the cwd, E:.
// Forward slashes come back as backslashes. A drive root or UNC share keeps its trailing
// separator, as in "C:\" and "\\srv\share\".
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
    // The program and cwd are streamed into the message so that a failure shows which row broke,
    // not just two directories.
    for (const auto& c : cases)
        EXPECT_EQ(executable_dir_from(c.program, c.cwd, c.flavor), c.dir) << c.program << " in " << c.cwd;
}

// The flavor's separator is added only when the base does not already end in one, as with "/" and
// "C:\". The relative part is copied as given, so "images/icon.png" keeps its forward slash even
// under Windows rules.
TEST(JoinPath, UsesThePlatformSeparatorAndKeepsTheRelativeText) {
    EXPECT_EQ(join_path("C:\\Korvi", "images/icon.png", W::windows), "C:\\Korvi\\images/icon.png");
    EXPECT_EQ(join_path("C:\\", "icon.ico", W::windows), "C:\\icon.ico");
    EXPECT_EQ(join_path("/opt/korvi", "images/icon.png", W::posix), "/opt/korvi/images/icon.png");
    EXPECT_EQ(join_path("/", "icon.ico", W::posix), "/icon.ico");
}

// The arguments are the flavor, the fallback directory, and XDG_CONFIG_HOME and HOME, with unset
// passed as nullopt. Under POSIX a non-empty XDG value wins and loses its trailing slash. An empty
// or unset one falls to HOME/.config, and with neither set the fallback comes back. Under Windows
// both variables are ignored.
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

// A Windows path is absolute only with a drive letter plus a separator of either kind, or a UNC
// double backslash. Drive-relative "C:a" and root-relative "\a" both count as relative.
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
    // One input path and its expected key under each flavor's rules.
    struct C {
        std::string path, posix, windows;
    };
    // POSIX keys keep case, drop "." and empty parts, resolve ".." lexically but clamp it at the
    // root, and keep a leading ".." in a relative path. They fold any run of leading slashes to
    // one and treat backslashes and drive letters as plain text. Windows keys turn slashes into
    // backslashes, lower-case the text, keep the count of leading separators, and clamp ".." at a
    // drive or share root. An empty path keys to "." under both.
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
    // The trace tags both expectations with the input path, so a failure shows which path and
    // which flavor disagreed.
    for (const C& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(skin_dir_path_key(c.path, W::posix), c.posix);
        EXPECT_EQ(skin_dir_path_key(c.path, W::windows), c.windows);
    }
}

}  // namespace
}  // namespace korvi
