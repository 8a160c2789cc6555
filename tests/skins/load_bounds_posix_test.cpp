// Descriptor limits are POSIX.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "skin_test_util.h"
#include "skins/catalog.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"

namespace korvi::testing {
namespace {

// Descriptors run out as they did under a tester's `ulimit -n`: the folder
// exists and cannot be opened (as root, permissions would not stop it).
TEST(SkinLoadBounds, AnUnreadableSkinFolderIsReported) {
    TempDir tmp;
    write_png(tmp / "skins" / "bg.png", 4, 4, Rgba{0, 0, 0, 255});
    write_skin_xml(tmp / "skins", "<skin name='s' type='nes'><background name='B' image='bg.png'/></skin>");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    WarningCapture w;
    // The sanitizer checks an error category's type the first time with a
    // descriptor of its own: let it check them while one is left.
    for (const std::error_category* c : {&std::generic_category(), &std::system_category()})
        EXPECT_FALSE(std::error_code(EMFILE, *c).message().empty());
    rlimit none_left = old;
    none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none_left), 0);
    SkinCatalog catalog = load_skins({"skins"}, tmp.path().string());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_TRUE(catalog.empty());
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_TRUE(starts_with(w.lines[0], "Warning - Cannot read skin folder " + (tmp / "skins").string() + ": "))
        << w.lines[0];
    EXPECT_EQ(load_skins({"skins"}, tmp.path().string()).size(), 1u);
}

}  // namespace
}  // namespace korvi::testing
