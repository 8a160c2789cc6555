/*
 * Drives flash_firmware_file against a ScriptedHost, which scripts the device's replies and keeps
 * a fake clock, the flash pages written, and every status and progress record. The Flash fixture
 * writes one valid release file built from a test image and the FWFN reply bytes. Each test either
 * runs that file on the fixture's host or builds its own host and file to script a fault. The
 * cases cover the order of page writes, the file checks made before anything is sent, the
 * device-family query, the bootloader request loop and its deadline, per-page retries and
 * timeouts, and the debug lines a run writes.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "maintenance/fw_flash.h"
#include "scripted_host.h"
#include "support/test_paths.h"
#include "util/debug.h"
#include "util/path_text.h"

namespace korvi {
namespace {

using testing::Fault;
using testing::ScriptedHost;

// The scripted device answers CMD_GET_FWFN with these bytes unless a test sets others, and the
// release file is built with the same bytes, so the fixture's file matches its device.
const Bytes FWFN{2, 1, 0, 'Z', 'Q', 'G', 'C', 'N'};
// Colour of the failure statuses checked in this file.
constexpr Rgb RED{220, 80, 80};

class Flash : public ::testing::Test {
protected:
    // Each test gets a fresh image and its own fw_2.1.0.bin in a temp directory; that file name
    // reappears in progress text and in the failure status.
    void SetUp() override {
        image = testing::make_test_image(7);
        path = write_file("fw_2.1.0.bin", testing::make_release_file(image, FWFN));
    }
    // Writes the bytes through a string into tmp and returns the path as UTF-8 text, so non-ASCII
    // file names reach flash_firmware_file intact.
    std::string write_file(const std::string& name, const Bytes& data) {
        const auto p = tmp / name;
        testing::write_text_file(p, std::string(data.begin(), data.end()));
        return util::u8_text(p);
    }
    // Flashes the fixture's file on the fixture's host; tests that need another host or file call
    // flash_firmware_file directly.
    FwUpdateOutcome run() { return flash_firmware_file(host, path); }

    testing::TempDir tmp;
    ScriptedHost host;
    Bytes image;
    std::string path;
};

TEST_F(Flash, CompleteFlashWritesEveryPageTopDownAndZeroLast) {
    EXPECT_EQ(run(), FwUpdateOutcome::complete);
    EXPECT_EQ(host.flash.image(), image);
    // Pages go from 121 down to 1 and then page 0 last, 122 pages in all.
    std::vector<int> order;
    for (int p = 121; p >= 1; --p) order.push_back(p);
    order.push_back(0);
    EXPECT_EQ(host.flash.page_writes(), order);
    EXPECT_EQ(host.flash.boot_versions(), std::vector<std::string>{"V2.1.0"});
    // There is a single baud change, to 115200, made after the bootloader has answered.
    EXPECT_EQ(host.bauds(), std::vector<std::int64_t>{115200});
    EXPECT_EQ(host.last_status(),
              (testing::StatusRecord{"Firmware update complete!  Reconnecting…", {80, 220, 80}, 8.0}));
    EXPECT_EQ(host.progress_now(), std::nullopt);

    // log[0] is the record present before the run, log[1] is the preparing text with nothing done,
    // and log[2] follows the first page.
    const auto log = host.progress_log();
    ASSERT_GE(log.size(), 4u);
    ASSERT_TRUE(log[1].progress);
    // The total of 124928 is 122 pages of 1024 bytes; done stays 0 while the bootloader is being
    // prepared.
    EXPECT_EQ(*log[1].progress, (ProgressInfo{"Flashing V2.1.0 - preparing bootloader…", 0, 124928, false,
                                              ProgressKind::firmware_flash}));
    ASSERT_TRUE(log[2].progress);
    // After page 121, one page is done: 1024 bytes.
    EXPECT_EQ(*log[2].progress,
              (ProgressInfo{"Flashing fw_2.1.0.bin", 1024, 124928, false, ProgressKind::firmware_flash}));
    // The host sees progress between its calls; page 0's own value is replaced before the next one.
    ASSERT_TRUE(log[log.size() - 2].progress);
    // 123904 is 121 pages of 1024, everything but page 0; the final record clears progress rather
    // than showing the full 124928.
    EXPECT_EQ(*log[log.size() - 2].progress,
              (ProgressInfo{"Flashing fw_2.1.0.bin", 123904, 124928, false, ProgressKind::firmware_flash}));
    EXPECT_FALSE(log.back().progress);
    // baud_rate lives in shared state, so it is read under that state's lock.
    std::lock_guard lk(host.state.lock);
    EXPECT_EQ(host.state.baud_rate, 115200);
}

TEST_F(Flash, FileNamesOutsideAsciiAreFlashed) {
    for (const std::string name : {"Spieler Ä", "Игрок", "日本"}) {
        SCOPED_TRACE(name);
        // Each name gets its own host, so flashes don't share page writes or status history.
        ScriptedHost h;
        const std::string file = write_file(name + ".bin", testing::make_release_file(image, FWFN));
        EXPECT_EQ(flash_firmware_file(h, file), FwUpdateOutcome::complete);
        EXPECT_EQ(h.flash.image(), image);
    }
}

// Each bad file must be rejected before any command goes out. The short and long files are one
// byte off in each direction, so the only accepted size is 125008 bytes; flipping one bit at
// offset 5000 keeps that size and fails only the CRC.
TEST_F(Flash, FileChecksSendNothing) {
    Bytes flipped = testing::make_release_file(image, FWFN);
    flipped[5000] ^= 1;
    Bytes short_file = testing::make_release_file(image, FWFN);
    short_file.pop_back();
    Bytes long_file = testing::make_release_file(image, FWFN);
    long_file.push_back(0);
    // A directory with a .bin name gives an open error that differs from a missing file's.
    std::filesystem::create_directories(tmp / "dir.bin");
    const struct {
        std::string path;
        std::string status;
        double seconds;
    } cases[] = {
        {(tmp / "missing.bin").string(), "Cannot open firmware: No such file or directory", 4.0},
        {(tmp / "dir.bin").string(), "Cannot open firmware: Is a directory", 4.0},
        {write_file("short.bin", short_file), "Invalid firmware file (unexpected size 125007 B).", 8.0},
        {write_file("long.bin", long_file), "Invalid firmware file (unexpected size 125009 B).", 8.0},
        {write_file("flipped.bin", flipped), "Invalid firmware file (CRC check failed).", 8.0},
    };
    for (const auto& c : cases) {
        ScriptedHost h;
        EXPECT_EQ(flash_firmware_file(h, c.path), FwUpdateOutcome::file_rejected) << c.path;
        EXPECT_EQ(h.sent_count(), 0u) << c.path;
        EXPECT_EQ(h.last_status(), (testing::StatusRecord{c.status, RED, c.seconds})) << c.path;
        // Only the record present before the call is logged, so progress was never set.
        EXPECT_EQ(h.progress_log().size(), 1u) << "progress untouched: " << c.path;
    }
}

// Each row, including no reply at all, must end as wrong_device after the single family query,
// with nothing else sent.
TEST_F(Flash, DeviceFamilyMustBeVerified) {
    const struct {
        const char* name;
        std::optional<Bytes> fwfn;
        std::optional<Fault> fault;
    } cases[] = {
        {"no reply", std::nullopt, std::nullopt},
        {"nack", FWFN, Fault::nack},
        {"7 bytes", Bytes{2, 1, 0, 'Z', 'Q', 'G', 'C'}, std::nullopt},
        {"9 bytes", Bytes{2, 1, 0, 'Z', 'Q', 'G', 'C', 'N', 'X'}, std::nullopt},
        {"8-byte NACK text", Bytes{'N', 'R', ':', 'G', 'E', 'T', 'F', 'W'}, std::nullopt},
        {"lower-case tag", Bytes{2, 1, 0, 'Z', 'Q', 'g', 'C', 'N'}, std::nullopt},
        {"byte below 48", Bytes{2, 1, 0, 'Z', 'Q', 'G', 'C', 0x2F}, std::nullopt},
        {"other family", Bytes{2, 1, 0, 'Z', 'Q', 'G', 'C', 'X'}, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedHost h;
        // set_fwfn(nullopt) leaves the device silent for the "no reply" row.
        h.flash.set_fwfn(c.fwfn);
        // The nack row's reply bytes are correct but the command is faulted, so the reply content
        // alone cannot pass the check.
        if (c.fault) h.flash.fault(CMD_GET_FWFN, *c.fault);
        EXPECT_EQ(flash_firmware_file(h, path), FwUpdateOutcome::wrong_device) << c.name;
        EXPECT_EQ(h.sent_count(), 1u) << c.name;
        EXPECT_EQ(h.sent_count(CMD_GET_FWFN), 1u) << c.name;
        EXPECT_EQ(h.last_status(), (testing::StatusRecord{"Wrong firmware type for device.", RED, 10.0})) << c.name;
        // Progress stays unset because the failure comes before flashing starts.
        EXPECT_FALSE(h.progress_now()) << c.name;
    }
}

TEST_F(Flash, OlderVersionOfTheSameFamilyIsFlashed) {
    // Only the tag part has to match: the first three bytes differ from the file's and the flash
    // still completes.
    host.flash.set_fwfn(Bytes{9, 9, 9, 'Z', 'Q', 'G', 'C', 'N'});
    EXPECT_EQ(run(), FwUpdateOutcome::complete);
}

// '[' and '@' are the characters just past 'Z' and just before 'A', so the tag check is shown to
// accept upper-case letters and digits but nothing beside them.
TEST_F(Flash, QueryFwfnAndTag) {
    EXPECT_EQ(_query_device_fwfn(host), FWFN);
    EXPECT_TRUE(_fwfn_tag_ok(FWFN));
    EXPECT_TRUE(_fwfn_tag_ok(Bytes{0, 0, 0, 'A', 'Z', '0', '9', 'Q'}));
    EXPECT_FALSE(_fwfn_tag_ok(std::nullopt));
    EXPECT_FALSE(_fwfn_tag_ok(Bytes{}));
    EXPECT_FALSE(_fwfn_tag_ok(Bytes{0, 0, 0, 'A', 'Z', '0', '9', '['}));
    EXPECT_FALSE(_fwfn_tag_ok(Bytes{0, 0, 0, 'A', 'Z', '0', '9', '@'}));
    // fw_name_of keeps what follows the last '/' or '\\' and falls back to firmware.bin when that
    // part is empty.
    EXPECT_EQ(fw_name_of("a/b\\c.bin"), "c.bin");
    EXPECT_EQ(fw_name_of("dir/"), "firmware.bin");
    EXPECT_EQ(fw_name_of("plain.bin"), "plain.bin");
}

TEST_F(Flash, NoBootloaderAckWithinTheDeadline) {
    // A silent device and one that only NACKs must both give up at the 5 s deadline, within 100 ms
    // of it, without changing baud or sending a page.
    for (const bool nacks : {false, true}) {
        ScriptedHost h;
        h.flash.set_boot_ack(0, nacks);
        const std::int64_t start = h.clock.now_ns();
        EXPECT_EQ(flash_firmware_file(h, path), FwUpdateOutcome::no_bootloader);
        const double elapsed = static_cast<double>(h.clock.now_ns() - start) / 1e9;
        EXPECT_GE(elapsed, 5.0);
        EXPECT_LT(elapsed, 5.1);
        // 240 to 252 requests in 5 s puts them about 20 ms apart.
        const int requests = h.flash.boot_requests();
        EXPECT_GE(requests, 240);
        EXPECT_LE(requests, 252);
        EXPECT_EQ(h.sent_count(CMD_FLASH_UPDATE), 0u);
        EXPECT_EQ(h.last_status(), (testing::StatusRecord{
                                       "Firmware update failed: device did not respond to bootloader request.", RED,
                                       4.0}));
        EXPECT_FALSE(h.progress_now());
        EXPECT_TRUE(h.bauds().empty());
    }
}

TEST_F(Flash, AnAckToAnEarlierRequestCounts) {
    // The third request's ACK arrives 50 ms late, after the fifth went out.
    host.flash.set_boot_ack(3, /*nack_before=*/true, 0.05);
    EXPECT_EQ(run(), FwUpdateOutcome::complete);
    // Requests keep going while the late ACK is in flight, so five or six go out before it lands.
    EXPECT_GE(host.flash.boot_requests(), 5);
    EXPECT_LE(host.flash.boot_requests(), 6);
}

// The fault hits five attempts of one page, so all retries are used up. done counts bytes written
// before the failing page: page 57 comes after 64 pages (121 down to 58), so 65536; page 0 comes
// after all 121 others, so 123904; page 121 is first, so 0.
TEST_F(Flash, PageFailuresAfterFiveAttempts) {
    const struct {
        Fault fault;
        int page;
        std::int64_t done;
    } cases[] = {
        {Fault::silence, 57, 65536}, {Fault::nack, 57, 65536},     {Fault::wrong_length, 57, 65536},
        {Fault::wrong_crc, 57, 65536}, {Fault::ack_text, 57, 65536}, {Fault::late, 57, 65536},
        {Fault::silence, 0, 123904}, {Fault::silence, 121, 0},
    };
    for (const auto& c : cases) {
        ScriptedHost h;
        // Late replies come after 3.5 s, past both the 0.5 s page timeout and page 0's 3 s one, so
        // Fault::late is a miss on any page.
        h.flash.set_late_s(3.5);
        h.flash.fault(CMD_FLASH_UPDATE, c.fault, 5, c.page);
        EXPECT_EQ(flash_firmware_file(h, path), FwUpdateOutcome::page_failed);
        const auto log = h.progress_log();
        ASSERT_GE(log.size(), 3u);
        // The error record sits second to last: the flagged progress, then its removal.
        const auto& err = log[log.size() - 2];
        ASSERT_TRUE(err.progress);
        EXPECT_EQ(*err.progress,
                  (ProgressInfo{"Flashing fw_2.1.0.bin", c.done, 124928, true, ProgressKind::firmware_flash}))
            << c.page;
        EXPECT_FALSE(log.back().progress);
        EXPECT_EQ(log.back().at_ns - err.at_ns, 2'000'000'000);  // the error stays up for 2 s
        const auto status = h.last_status();
        ASSERT_TRUE(status);
        // The status names the failing page and tells the user to flash again from the same file
        // path.
        EXPECT_TRUE(status->msg.starts_with("Firmware update failed (page " + std::to_string(c.page) + ")."))
            << status->msg;
        EXPECT_NE(status->msg.find("flash again from file " + path), std::string::npos) << status->msg;
        EXPECT_EQ(status->color, RED);
        EXPECT_EQ(h.statuses().size(), 1u);  // one status: a second would replace this advice
        // Pages sent before the failing one are 121 - page for pages above 0 and all 121 for page
        // 0, which comes last; its five attempts are added on top. For page 57 that is 64 + 5 =
        // 69.
        const std::size_t position = c.page == 0 ? 121 : static_cast<std::size_t>(121 - c.page);
        EXPECT_EQ(h.sent_count(CMD_FLASH_UPDATE), position + 5) << c.page;
    }
}

TEST_F(Flash, FourFailedAttemptsThenSuccessGoesOn) {
    // Four failures leave the fifth attempt to succeed, so 122 page sends plus 4 retries, and the
    // image still matches.
    host.flash.fault(CMD_FLASH_UPDATE, Fault::wrong_crc, 4, 57);
    EXPECT_EQ(run(), FwUpdateOutcome::complete);
    EXPECT_EQ(host.sent_count(CMD_FLASH_UPDATE), 122u + 4u);
    EXPECT_EQ(host.flash.image(), image);
}

TEST_F(Flash, PageZeroWaitsThreeSecondsPerAttempt) {
    // A silent first attempt on pages 0 and 1 shows each page's timeout as the gap to its retry: 3
    // s for page 0, 0.5 s for the others.
    host.flash.fault(CMD_FLASH_UPDATE, Fault::silence, 1, 0);
    host.flash.fault(CMD_FLASH_UPDATE, Fault::silence, 1, 1);
    EXPECT_EQ(run(), FwUpdateOutcome::complete);
    std::vector<std::int64_t> page0, page1;
    for (const auto& s : host.sent()) {
        if (s.cmd != CMD_FLASH_UPDATE) continue;
        // The page number is sent big-endian in the first two parameter bytes.
        const int page = (s.params[0] << 8) | s.params[1];
        if (page == 0) page0.push_back(s.at_ns);
        if (page == 1) page1.push_back(s.at_ns);
    }
    ASSERT_EQ(page0.size(), 2u);
    ASSERT_EQ(page1.size(), 2u);
    EXPECT_EQ(page0[1] - page0[0], 3'000'000'000);
    EXPECT_EQ(page1[1] - page1[0], 500'000'000);
}


// Captures the debug lines written while it lives (debug output switched on).
class DebugLines {
public:
    // The sink lambda captures this, so the destructor must clear it before the object goes;
    // lines() copies under the same lock the sink takes.
    DebugLines() {
        util::set_debug(true);
        util::set_debug_sink([this](const std::string& line) {
            std::lock_guard lk(m_);
            lines_.push_back(line);
        });
    }
    ~DebugLines() {
        // The sink is cleared before debug output is switched off, so no line can reach a
        // destroyed object.
        util::set_debug_sink(nullptr);
        util::set_debug(false);
    }
    std::vector<std::string> lines() {
        std::lock_guard lk(m_);
        return lines_;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

TEST_F(Flash, DebugLinesOfAFlash) {
    // Page 0's first attempt is silent, so its retry line appears at the end.
    host.flash.fault(CMD_FLASH_UPDATE, Fault::silence, 1, 0);
    std::vector<std::string> lines;
    {
        // This capture is scoped so that it is destroyed before the second one below installs its
        // own sink.
        DebugLines dbg;
        EXPECT_EQ(run(), FwUpdateOutcome::complete);
        lines = dbg.lines();
    }
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[Logic FW] Sending RequestBootloader commands until ACK or 5.0s deadline");
    EXPECT_EQ(lines[1], "[Logic FW] RequestBootloader ACKed, proceeding with flash update");
    EXPECT_EQ(lines[2], "[Logic FW] Set baud rate to 115200 for bootloader communication");
    EXPECT_EQ(lines[3], "[Logic FW] Flashing page 121, attempt 1/5, timeout=0.5s");
    // The percentage is pages done over 122: one page gives 0.8%.
    EXPECT_EQ(lines[4], "[Logic FW] [  0.8%] page 121");
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"[Logic FW] Flashing page 0, attempt 1/5, timeout=3.0s",
                                              "[Logic FW] Flashing page 0, attempt 2/5, timeout=3.0s",
                                              "[Logic FW] [100.0%] page   0"}));

    ScriptedHost h;
    // With no ACK set, the bootloader request times out, and only the two bootloader lines are
    // logged.
    h.flash.set_boot_ack(0);
    DebugLines dbg;
    EXPECT_EQ(flash_firmware_file(h, path), FwUpdateOutcome::no_bootloader);
    EXPECT_EQ(dbg.lines(), (std::vector<std::string>{
                               "[Logic FW] Sending RequestBootloader commands until ACK or 5.0s deadline",
                               "[Logic FW] RequestBootloader not ACKed after 5.0s"}));
}

}  // namespace
}  // namespace korvi
