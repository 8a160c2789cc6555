#include <gtest/gtest.h>

#include "app/paths.h"
#include "app/settings_normalize.h"

namespace korvi {
namespace {

// The store's own rules there are Windows': no flavour passed.
TEST(WindowsSettingsPaths, TheStoreCanonicalisesByWindowsRules) {
    EXPECT_EQ(native_path_flavor(), PathFlavor::windows);
    EXPECT_EQ(_canon_path_text("C:\\Users\\me\\skins\\"), "C:/Users/me/skins");
    EXPECT_EQ(_canon_path_text("skins\\NES Skin\\"), "skins/NES Skin");
    EXPECT_EQ(_canon_path_text("D:\\..\\x"), "D:/x");
    EXPECT_EQ(_canon_path_text("\\\\server\\share\\dir\\..\\x\\"), "//server/share/x");
}

}  // namespace
}  // namespace korvi
