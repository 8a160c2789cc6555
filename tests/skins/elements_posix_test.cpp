// FIFOs and inotify are POSIX.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "skin_test_util.h"
#include "skins/elements.h"
#include "skins/values.h"

namespace korvi::testing {
namespace {

TEST(SkinElements, FifoIsNotOpened) {
    ElementDir d;
    fs::path fifo = d.tmp / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nothing may open it, not even without blocking: watch for open events.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    EXPECT_THROW(Detail(d.attrs({{"image", "pipe.png"}})), skins::SkinError);
    alignas(inotify_event) char events[4096];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the FIFO was opened";
    close(watch);
    EXPECT_THROW(Detail(d.attrs({{"image", "/dev/null"}})), skins::SkinError);
}

}  // namespace
}  // namespace korvi::testing
