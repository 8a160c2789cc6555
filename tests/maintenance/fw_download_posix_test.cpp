/*
 * Tests firmware downloads against a loopback HTTP server: how firmware_file_name turns a URL into
 * a local file name, how _download_firmware saves the body into the download directory and reports
 * through a StatusSink, and how remove_downloaded_firmware deletes the file and its emptied
 * directory. Each download posts a "Downloading" status first; a failure adds a second one and
 * leaves no directory behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "maintenance/fw_download.h"
#include "support/http_server.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

// Records each status call, guarding entries with a mutex so calls from any thread are stored one
// at a time.
struct RecordingStatus : StatusSink {
    struct Entry {
        std::string msg;
        Rgb color;
        double duration;
    };
    void _set_status(const std::string& msg, Rgb color, double duration) override {
        std::lock_guard lk(m);
        entries.push_back({msg, color, duration});
    }
    std::mutex m;
    std::vector<Entry> entries;
};

TEST(FirmwareFileName, FromUrl) {
    const struct {
        const char* url;
        const char* want;
    } cases[] = {
        {"https://x.example/fw/Box-1.2.0.bin", "Box-1.2.0.bin"},
        {"https://x.example/fw/Box-1.2.0.bin?token=a/b.exe", "Box-1.2.0.bin"},
        {"https://x.example/fw/release///", "release.bin"},
        {"https://x.example/fw/noext", "noext.bin"},
        {"https://x.example/fw/.bin", ".bin.bin"},
        {"https://x.example/fw/..bin", "..bin.bin"},
        {"https://x.example/fw/name.", "name."},
        {"https://x.example/", "x.example"},
        {"https://x.example/fw/..%5C..%5Cevil.bin", "..%5C..%5Cevil.bin"},
        {"https://x.example/fw/..\\..\\evil.bin", "evil.bin"},
        {"https://x.example/fw/a\\..", "firmware.bin"},
        {"https://x.example/fw/C:evil.bin", "firmware.bin"},
        {"https://x.example/fw/..", "firmware.bin"},
        {"https://x.example/fw/.", "firmware.bin"},
        {"", "firmware.bin"},
        {"https://x.example/fw/a\x01" "b.bin", "firmware.bin"},
        {"https://x.example/fw/a\x7f.bin", "firmware.bin"},
        {"https://x.example/fw/CON", "firmware.bin"},
        {"https://x.example/fw/nul.bin", "firmware.bin"},
        {"https://x.example/fw/com3.bin", "firmware.bin"},
        {"https://x.example/fw/com0.bin", "com0.bin"},
        {"https://x.example/fw/console.bin", "console.bin"},
        {"https://x.example/fw/a|b.bin", "firmware.bin"},
        {"https://x.example/fw/\xff\xfe.bin", "firmware.bin"},
    };
    // The name is the last non-empty path segment with the query dropped, or the host when there
    // is none, with .bin appended when there is no extension; backslashes also split segments,
    // while percent escapes stay literal. Dot-only names, drive prefixes, control or high bytes,
    // characters such as '|' and reserved device names like CON, nul or com3 fall back to
    // firmware.bin, while com0 and console are kept.
    for (const auto& c : cases) EXPECT_EQ(firmware_file_name(c.url), c.want) << c.url;
    // A name of over 300 characters also falls back to firmware.bin.
    EXPECT_EQ(firmware_file_name("https://x.example/" + std::string(300, 'a') + ".bin"), "firmware.bin");
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        // Only plain http is allowed, which the loopback server uses; https URLs fail.
        http.allowed_protocols = "http";
        // Two levels below the temp dir and not yet created, so the download has to create it.
        dir = tmp.path() / "app" / "firmware";
    }
    testing::LoopbackHttpServer server;
    testing::TempDir tmp;
    HttpOptions http;
    std::filesystem::path dir;
    RecordingStatus status;
};

TEST_F(Download, SavesTheBodyAndReturnsItsPath) {
    // 125008 bytes is the largest body accepted; one more fails in the next test.
    const std::string body(125008, '\x5a');
    server.route("/fw/Box-1.2.0.bin", testing::HttpReply::ok(body));
    // The query string is ignored when naming the file.
    const std::string path = _download_firmware(server.url("/fw/Box-1.2.0.bin?x=1"), dir, http, status);
    EXPECT_EQ(path, (dir / "Box-1.2.0.bin").string());
    EXPECT_EQ(testing::read_text_file(path), body);
    ASSERT_EQ(status.entries.size(), 1u);
    EXPECT_EQ(status.entries[0].msg, "Downloading firmware…");
    EXPECT_EQ(status.entries[0].color, (Rgb{180, 220, 255}));
    EXPECT_EQ(status.entries[0].duration, 60.0);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Korvi/V2.1.1");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    remove_downloaded_firmware(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removing the only file also removes the emptied directory.
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(Download, FailuresPostTheReasonAndSaveNothing) {
    server.route("/big.bin", testing::HttpReply::ok(std::string(125009, 'x')));
    const struct {
        std::string url;
        std::string reason_part;
    } cases[] = {
        {server.url("/missing.bin"), "404"},
        {server.url("/big.bin"), "larger than 125008"},
        {"https://127.0.0.1:1/x.bin", ""},  // https not allowed here
    };
    // Each failure returns an empty path and posts, after "Downloading", a red failure message
    // lasting six seconds; nothing is created on disk.
    for (const auto& c : cases) {
        status.entries.clear();
        EXPECT_EQ(_download_firmware(c.url, dir, http, status), "") << c.url;
        ASSERT_EQ(status.entries.size(), 2u) << c.url;
        const auto& e = status.entries[1];
        EXPECT_TRUE(e.msg.starts_with("Firmware download failed: ")) << e.msg;
        EXPECT_NE(e.msg.find(c.reason_part), std::string::npos) << e.msg;
        EXPECT_EQ(e.color, (Rgb{220, 80, 80}));
        EXPECT_EQ(e.duration, 6.0);
        EXPECT_FALSE(std::filesystem::exists(dir)) << c.url;
    }
}

TEST_F(Download, AnUnwritableDirectoryFails) {
    server.route("/a.bin", testing::HttpReply::ok("abc"));
    testing::write_text_file(tmp.path() / "file", "x");  // a file where a directory should be
    // The directory cannot be created because a file stands at its parent path.
    EXPECT_EQ(_download_firmware(server.url("/a.bin"), tmp.path() / "file" / "firmware", http, status), "");
    EXPECT_TRUE(status.entries.back().msg.starts_with("Firmware download failed: "));
}

TEST_F(Download, RemovalKeepsADirectoryWithOtherFiles) {
    std::filesystem::create_directories(dir);
    testing::write_text_file(dir / "a.bin", "a");
    testing::write_text_file(dir / "b.bin", "b");
    remove_downloaded_firmware(dir / "a.bin");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.bin"));
    EXPECT_TRUE(std::filesystem::exists(dir / "b.bin"));
    remove_downloaded_firmware(dir / "gone.bin");  // no error escapes
    // The directory still holds b.bin, so it stays.
    EXPECT_TRUE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace korvi
