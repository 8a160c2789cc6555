/*
 * Tests SystemDesktop built over xdg_open with a recording spawn function in place of a real
 * process. For each input, open_url or show_directory either spawns exactly once with argv
 * {"xdg-open", target} or never spawns, and the return value matches that outcome. A spawn that
 * fails or throws comes back as false.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/test_paths.h"
#include "ui/kit/desktop.h"

namespace korvi::ui {
namespace {

// Records every argv it is given and answers with answer; fn() captures this, so the log must
// outlive any desktop that holds the function.
struct SpawnLog {
    std::vector<std::vector<std::string>> calls;
    bool answer = true;
    SpawnFn fn() {
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return answer;
        };
    }
};

// Only http and https addresses in any case launch. Empty text, other schemes, option-like text
// and an address containing a space are refused before any spawn.
TEST(SystemDesktop, LaunchesXdgOpenWithTheUrlAsItsOneArgument) {
    struct Row {
        std::string url;
        bool launched;
    };
    const std::vector<Row> rows = {
        {"https://example.org/korvi", true},
        {"http://example.org/a?b=c&d=e;f|g`h`$(i)", true},  // shell characters are plain bytes in argv
        {"HTTP://EXAMPLE.ORG", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://example.org/a b", false},
        {"mailto:x@example.org", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        SpawnLog log;
        SystemDesktop desktop(xdg_open(log.fn()));
        EXPECT_EQ(desktop.open_url(row.url), row.launched);
        if (row.launched) {
            ASSERT_EQ(log.calls.size(), 1u);
            EXPECT_EQ(log.calls[0], (std::vector<std::string>{"xdg-open", row.url}));
        } else {
            EXPECT_TRUE(log.calls.empty());
        }
    }
}

// Only an existing directory given by absolute path is shown. A regular file, a missing path, a
// relative name, dash-leading text and empty text never reach xdg-open.
TEST(SystemDesktop, ShowsOnlyExistingDirectoriesByAbsolutePath) {
    testing::TempDir tmp;
    std::filesystem::create_directories(tmp / "skins dir");
    testing::write_text_file(tmp / "run.desktop", "[Desktop Entry]\n");
    struct Row {
        std::string path;
        bool launched;
    };
    const std::vector<Row> rows = {
        {(tmp / "skins dir").string(), true},
        {tmp.path().string(), true},
        {(tmp / "run.desktop").string(), false},
        {(tmp / "missing").string(), false},
        {"skins", false},
        {"-x", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        SpawnLog log;
        SystemDesktop desktop(xdg_open(log.fn()));
        EXPECT_EQ(desktop.show_directory(row.path), row.launched);
        if (row.launched) {
            ASSERT_EQ(log.calls.size(), 1u);
            EXPECT_EQ(log.calls[0], (std::vector<std::string>{"xdg-open", row.path}));
        } else {
            EXPECT_TRUE(log.calls.empty());
        }
    }
}

TEST(SystemDesktop, AFailedSpawnIsReportedAndAThrowingOneSwallowed) {
    SpawnLog log;
    log.answer = false;
    SystemDesktop desktop(xdg_open(log.fn()));
    EXPECT_FALSE(desktop.open_url("https://example.org"));
    // SystemDesktop also takes a launcher function directly; an exception from it becomes a false
    // answer instead of escaping open_url.
    SystemDesktop throwing([](const std::string&) -> bool { throw std::runtime_error("no"); });
    EXPECT_FALSE(throwing.open_url("https://example.org"));
}

}  // namespace
}  // namespace korvi::ui
