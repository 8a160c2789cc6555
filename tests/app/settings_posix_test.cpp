#include "app/settings.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "settings_fixture.h"
#include "support/portable.h"
#include "support/test_paths.h"
#include "util/fs.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;
using testing::write_text_file;

// Size limits, file modes, links and fork are POSIX matters.
// A write that runs out of space part-way: the file size limit stands in for a full disk.
TEST(Settings, AFailedWriteLeavesThePreviousFileIntact) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    Settings s(path.string());
    s.set("port", "COM1");
    ASSERT_TRUE(s.flush());
    const std::string before = read_text_file(path);

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    DebugCapture debug;
    s.set_no_save("port", std::string(4096, 'x'));
    const bool saved = s.save() && s.flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(debug.has_prefix("[Settings] Save error: "));
    EXPECT_EQ(read_text_file(path), before);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "settings.json") << "no temporary file is left behind";
}

// The user keeps the file with their dotfiles and links it in.
TEST(Settings, ASymlinkedFileStaysALinkAndKeepsItsMode) {
    TempDir dir;
    const fs::path real = dir / "dotfiles" / "korvi.json";
    write_text_file(real, R"({"port": "COM1"})");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("dotfiles/korvi.json", dir / "settings.json");
    Settings s((dir / "settings.json").string());
    s.set("port", "COM2");
    ASSERT_TRUE(s.flush());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "settings.json")));
    EXPECT_NE(read_text_file(real).find("\"port\": \"COM2\""), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(dir / "dotfiles"), std::set<std::string>{"korvi.json"});
}

// Kills the writer child when the test ends, whatever way it ends.
struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Writes killed at random moments: every next start finds a whole file and no temporary.
TEST(Settings, KilledWritesLeaveNoTemporaryBehind) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    {
        Settings first(path.string());
        // What a write killed before its rename leaves, in the old and the new naming.
        write_text_file(util::temporary_name_for(path), "{\"port\": ");
        write_text_file(dir / "settings.json.tmp1_0", "{");
    }
    {
        Settings reopened(path.string());
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"});
    }

    std::mt19937 rng(20261215);
    int killed_mid_write = 0;
    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        ChildGuard child;
        child.pid = ::fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            ::close(ready[0]);
            Settings s(path.string());
            s.set_no_save("skins_dirs", Json::array({std::string(64 * 1024, 'd')}));  // a longer write
            const char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            for (int i = 0;; ++i) s.set("n64_dz", i % 100);
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
        child.pid = -1;
        for (const std::string& name : names_in(dir.path()))
            if (util::is_temporary_name_for(path, name)) ++killed_mid_write;

        DebugCapture debug;
        Settings s(path.string());
        EXPECT_FALSE(debug.has_prefix("[Settings] Load error: ")) << "round " << round;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"}) << "round " << round;
    }
    RecordProperty("killed_mid_write", killed_mid_write);
}

}  // namespace
}  // namespace korvi
