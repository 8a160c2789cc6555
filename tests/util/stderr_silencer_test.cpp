#include "util/stderr_silencer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <thread>
#include <vector>

#include "support/portable.h"

namespace korvi::util {
namespace {

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

FileId stderr_file() {
    struct stat st {};
    EXPECT_EQ(::fstat(2, &st), 0);
    return {st.st_dev, st.st_ino};
}

FileId null_device() {
    struct stat st {};
    EXPECT_EQ(::stat("/dev/null", &st), 0);
    return {st.st_dev, st.st_ino};
}

// The first holder redirects, nested holders share it, the last one restores.
TEST(StderrSilencer, NestedHoldersShareOneRedirection) {
    KORVI_SKIP_ON_WINDOWS("it tells files apart by device and inode numbers, which Windows does not give");
    const FileId original = stderr_file();
    ASSERT_NE(original, null_device()) << "run the test with standard error not on /dev/null";
    const bool redirects = !stderr_silencer_stands_down();
    {
        StderrSilencer outer;
        EXPECT_EQ(stderr_silencer_count(), 1);
        EXPECT_EQ(stderr_silenced(), redirects);
        EXPECT_EQ(stderr_file() == null_device(), redirects);
        {
            StderrSilencer inner;
            EXPECT_EQ(stderr_silencer_count(), 2);
            EXPECT_EQ(stderr_file() == null_device(), redirects);
        }
        // The inner one leaving must not restore while the outer still holds.
        EXPECT_EQ(stderr_file() == null_device(), redirects);
    }
    EXPECT_EQ(stderr_silencer_count(), 0);
    EXPECT_FALSE(stderr_silenced());
    EXPECT_EQ(stderr_file(), original);
}

// Overlapping holders on many threads leave descriptor 2 as it was: with a
// save-and-restore per holder, the last to restore could put back /dev/null.
TEST(StderrSilencer, OverlappingThreadsRestoreTheOriginal) {
    KORVI_SKIP_ON_WINDOWS("it tells files apart by device and inode numbers, which Windows does not give");
    const FileId original = stderr_file();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 300; ++i) {
                StderrSilencer a;
                std::optional<StderrSilencer> b;
                if (i % 3 == 0) b.emplace();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(stderr_silencer_count(), 0);
    EXPECT_EQ(stderr_file(), original);
}

}  // namespace
}  // namespace korvi::util
