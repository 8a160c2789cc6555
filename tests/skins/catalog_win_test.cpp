// The skin search under Windows' path rules, on Windows' own file system.
#include <gtest/gtest.h>

#include "skin_test_util.h"
#include "skins/catalog.h"

namespace korvi::testing {
namespace {

std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

std::string forward_slashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// Backslashes or slashes, any letter case, a trailing separator: one directory,
// whose skins are listed once; an entry on another drive than the base is
// absolute and found there.
TEST(WindowsSkinCatalog, OneDirectoryHoweverItIsSpelled) {
    TempDir t;
    write_complete_skin(t / "Skins" / "pad", "nes", "Pad");
    const std::string dir = (t / "Skins").string();
    ASSERT_NE(dir.find('\\'), std::string::npos) << dir;
    WarningCapture w;
    const SkinCatalog c = load_skins({dir, upper_ascii(dir), forward_slashes(dir) + "/", dir + "\\."}, "C:\\");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.front()->name, "Pad");

    // The temporary directory is on C:; Wine's Z: drive is the Unix root.
    const std::string other_drive = dir[0] == 'Z' || dir[0] == 'z' ? "C:\\" : "Z:\\";
    EXPECT_EQ(load_skins({dir}, other_drive).size(), 1u) << "absolute on another drive than " << other_drive;
    EXPECT_EQ(load_skins({"Skins", "skins\\", "SKINS/pad/.."}, t.path().string()).size(), 1u);
}

}  // namespace
}  // namespace korvi::testing
