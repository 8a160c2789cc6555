/*
 * Checks that Windows skin-directory keys ignore letter case, slash direction, trailing separators
 * and dot-dot segments but keep drives apart, and that deduplication keeps the first spelling of
 * each directory in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/skin_edits.h"
#include "skins/catalog.h"

namespace korvi::testing {
namespace {

// The program's own rules there are Windows': no flavour passed.
TEST(WindowsSkinDirs, KeysFoldCaseAndSlashesAndKeepDrivesApart) {
    EXPECT_EQ(skin_dir_path_key("C:/Korvi/Skins/"), skin_dir_path_key("c:\\korvi\\SKINS"));
    EXPECT_EQ(skin_dir_path_key("C:\\Korvi\\x\\..\\Skins"), skin_dir_path_key("c:\\korvi\\skins"));
    EXPECT_NE(skin_dir_path_key("D:\\Korvi\\Skins"), skin_dir_path_key("C:\\Korvi\\Skins"));
    // SKINS and skins share one key, so SKINS survives; the trailing-backslash entry folds into
    // the first C: entry.
    EXPECT_EQ(_dedupe_skin_dirs_for_use({"C:/Korvi/Skins", "c:\\korvi\\skins\\", "D:\\Korvi\\Skins", "SKINS", "skins"}),
              (std::vector<std::string>{"C:/Korvi/Skins", "D:\\Korvi\\Skins", "SKINS"}));
}

}  // namespace
}  // namespace korvi::testing
