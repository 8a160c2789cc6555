// The uinput backend on the real system calls: Linux only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "keys/linux_injector.h"
#include "keys/uinput_sys.h"

namespace korvi {
namespace {

// Creates and destroys a real virtual keyboard. It never sends a key: that
// would type into the desktop of whoever runs the tests.
TEST(LinuxInjectorReal, CreatesAndDestroysTheDevice) {
    if (::access("/dev/uinput", W_OK) != 0) {
        GTEST_SKIP() << "/dev/uinput is not writable here (" << std::strerror(errno) << "); no virtual keyboard made";
    }
    LinuxInjector inj(real_uinput_sys());
    ASSERT_TRUE(inj.is_supported());
    ASSERT_TRUE(inj.open_backend()) << inj.uinput_error();
    EXPECT_TRUE(inj.device_open());
    inj.close_backend();
    EXPECT_FALSE(inj.device_open());
}

// The rule looked for is the one the package installs: under any other name
// it is never found, and the hint to log out and back in once never shows.
TEST(UinputSys, TheRuleLookedForIsThePackagesRule) {
    const std::filesystem::path rule = std::filesystem::path(KORVI_PACKAGING_DIR) / "deb" / std::string(uinput_rule_name());
    EXPECT_TRUE(std::filesystem::is_regular_file(rule)) << rule;
}

}  // namespace
}  // namespace korvi


namespace korvi {
namespace {

// Runs at exit after every object constructed once it was registered, like a
// producer thread still sending while the process ends.
void use_system_calls_at_exit() {
    (void)real_uinput_sys().can_write("/");
    std::fflush(stdout);
}

// The leaked injector holds the system-call object; that object must not be
// destroyed at exit under it.
TEST(UinputSys, SystemCallsOutliveTheStaticsOfExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing built yet
    EXPECT_EXIT(
        {
            std::atexit(use_system_calls_at_exit);
            (void)real_uinput_sys().can_write("/");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvi
