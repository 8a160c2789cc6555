/*
 * Drives the MemPak transfer against ScriptedHost, a scripted pak that also records sent commands,
 * statuses and a timed progress log on a simulated clock. A 32768-byte image moves in 1024 blocks
 * of 32 bytes, and a block is tried up to three times before the transfer stops. On failure it
 * reports the failing address and clears the progress two seconds later. A read reaches the file
 * only after the whole image has arrived, a write checks the file's size before sending, and the
 * pak-type check runs on its own.
 */
#include <gtest/gtest.h>

#include "maintenance/mempak.h"
#include "scripted_host.h"
#include "support/test_paths.h"
#include "util/path_text.h"

namespace korvi {
namespace {

using testing::Fault;
using testing::ScriptedHost;
using testing::StatusRecord;

// Status colors the transfer is expected to report: red for each failure, green for completion.
constexpr Rgb ERROR_RED{220, 80, 80};
constexpr Rgb GREEN{80, 220, 80};

// Fills 32768 bytes from the index and the seed, so images made with different seeds differ and
// each block's bytes depend on where it sits.
Bytes pattern(std::uint8_t seed) {
    Bytes b(32768);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 8));
    return b;
}

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Each test gets a fresh temporary directory, a host and a cancel flag; run passes them to
// run_pak_op with the command text turned into bytes.
class MemPak : public ::testing::Test {
protected:
    void run(const std::string& path, std::string_view cmd, const std::string& mode) {
        run_pak_op(host, path, to_bytes(cmd), mode, cancel);
    }
    testing::TempDir tmp;
    ScriptedHost host;
    std::atomic<bool> cancel{false};
};

// Blanks and control separators around the reply are ignored. An empty reply, None and Rumble
// refuse with a message, and any other text proceeds. Unknown is asked again up to three asks,
// costing 0.1 s of clock per Unknown reply, so two give 0.2 s and three give 0.3 s. A nacked or
// silent query proceeds, silence after 0.5 s of waiting.
TEST_F(MemPak, TypeCheck) {
    using Texts = std::vector<std::optional<std::string>>;
    const struct {
        const char* name;
        Texts texts;
        std::optional<Fault> fault;
        bool ok;
        const char* message;
        std::size_t asked;
        double paused;  // s of clock the check took beyond its replies
    } cases[] = {
        {"memory", Texts{"Memory"}, std::nullopt, true, "", 1, 0},
        {"lower-case memory proceeds", Texts{"memory"}, std::nullopt, true, "", 1, 0},
        {"other text proceeds", Texts{"Transfer"}, std::nullopt, true, "", 1, 0},
        {"empty", Texts{""}, std::nullopt, false, "No N64 controller connected.", 1, 0},
        {"none", Texts{"None"}, std::nullopt, false, "No MemPak found — the controller has no pak inserted.", 1, 0},
        {"rumble with blanks", Texts{"  Rumble\r\n"}, std::nullopt, false, "A Rumble Pak is inserted, not a MemPak.", 1,
         0},
        {"none with separators", Texts{"\x1cNone\x1f\v"}, std::nullopt, false,
         "No MemPak found — the controller has no pak inserted.", 1, 0},
        {"unknown twice then memory", Texts{"Unknown", "Unknown", "Memory"}, std::nullopt, true, "", 3, 0.2},
        {"unknown three times", Texts{"Unknown"}, std::nullopt, false,
         "Could not identify the pak — re-seat it and try again.", 3, 0.3},
        {"nack", Texts{"None"}, Fault::nack, true, "", 1, 0},
        {"silence", Texts{std::nullopt}, std::nullopt, true, "", 1, 0.5},
    };
    for (const auto& c : cases) {
        // A host per case, so the ask count and the clock start afresh.
        ScriptedHost h;
        h.pak.set_pak_types(c.texts);
        if (c.fault) h.pak.fault(CMD_GET_N64PAK_TYPE, *c.fault);
        const std::int64_t start = h.clock.now_ns();
        const auto [ok, message] = _check_physical_mempak(h);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(h.pak.count(CMD_GET_N64PAK_TYPE), c.asked) << c.name;
        // The clock must have moved by exactly the expected pause, converted to nanoseconds.
        EXPECT_EQ(h.clock.now_ns() - start, util::seconds_to_ns(c.paused)) << c.name;
    }
}

// The physical and virtual paks hold different images, so the saved file proves which one the
// command read.
TEST_F(MemPak, ReadSavesTheWholeImage) {
    for (const std::string_view cmd : {CMD_READ_N64PAK, CMD_READ_VPAK}) {
        ScriptedHost h;
        h.pak.set_n64(pattern(1));
        h.pak.set_virtual(pattern(2));
        const auto path = (tmp / (std::string(cmd) + ".mpk")).string();
        run_pak_op(h, path, to_bytes(cmd), "read", cancel);
        EXPECT_EQ(testing::read_text_file(path), text_of(cmd == CMD_READ_N64PAK ? pattern(1) : pattern(2)));
        EXPECT_EQ(h.last_status(), (StatusRecord{"MemPak read complete!", GREEN, 4.0}));
        // 32768 / 32 = 1024 reads; the last one asks for 0x7FE0 = 32736, sent as two bytes, high
        // byte first.
        EXPECT_EQ(h.sent_count(cmd), 1024u);
        const auto sent = h.sent();
        EXPECT_EQ(sent.back().params, (Bytes{0x7F, 0xE0}));
        // Progress is cleared once the transfer ends.
        EXPECT_FALSE(h.progress_now());
        const auto log = h.progress_log();
        ASSERT_TRUE(log[0].progress);  // nothing was seen before the read set its progress
        EXPECT_EQ(*log[0].progress, (ProgressInfo{"Reading", 0, 32768, false, ProgressKind::mempak_read}));
        // The last value a host call saw before the save.
        ASSERT_TRUE(log[log.size() - 2].progress);
        EXPECT_EQ(*log[log.size() - 2].progress,
                  (ProgressInfo{"Reading", 32768, 32768, false, ProgressKind::mempak_read}));
    }
}

// The chooser gives UTF-8; the file on disk has that name, in any script.
TEST_F(MemPak, FileNamesOutsideAsciiAreSavedAndWrittenBack) {
    std::uint8_t seed = 20;
    for (const std::string name : {"Spieler Ä", "Игрок", "日本"}) {
        SCOPED_TRACE(name);
        const Bytes image = pattern(++seed);
        // u8_text gives the path as UTF-8 text, as the chooser would; u8_path turns it back to
        // open the saved file.
        const std::string path = util::u8_text(tmp / (name + ".mpk"));
        ScriptedHost reader;
        reader.pak.set_n64(image);
        run_pak_op(reader, path, to_bytes(CMD_READ_N64PAK), "read", cancel);
        EXPECT_EQ(reader.last_status(), (StatusRecord{"MemPak read complete!", GREEN, 4.0}));
        EXPECT_EQ(testing::read_text_file(util::u8_path(path)), text_of(image));
        // The size check accepts the saved file, so exactly 32768 bytes were written under the
        // non-ASCII name.
        EXPECT_EQ(_check_mempak_file_size(path), std::nullopt);

        ScriptedHost writer;
        // The writer host starts with its own pak, so a matching n64 image proves the bytes came
        // from the file.
        run_pak_op(writer, path, to_bytes(CMD_WRITE_N64PAK), "write", cancel);
        EXPECT_EQ(writer.last_status(), (StatusRecord{"MemPak write complete!", GREEN, 4.0}));
        EXPECT_EQ(writer.pak.n64(), image);
    }
}

// Three faults on one block use up its tries, so the read stops and "old contents" survives. It
// has then sent addr/32 earlier blocks plus three tries, e.g. 0x7FE0 gives 1023 + 3 = 1026. Two
// faults are absorbed by retries, costing exactly two extra sends.
TEST_F(MemPak, ReadRetriesThenFailsWithoutTouchingTheFile) {
    const struct {
        Fault fault;
        int count;
        int addr;
        bool ok;
    } cases[] = {
        {Fault::silence, 3, 0, false}, {Fault::wrong_crc, 3, 0x40, false}, {Fault::wrong_length, 3, 0x7FE0, false},
        {Fault::nack, 3, 0x20, false}, {Fault::late, 3, 0x20, false},    {Fault::wrong_crc, 2, 0x40, true},
    };
    for (const auto& c : cases) {
        ScriptedHost h;
        h.pak.set_n64(pattern(3));
        h.pak.fault(CMD_READ_N64PAK, c.fault, c.count, c.addr);
        const auto path = tmp / "keep.mpk";
        testing::write_text_file(path, "old contents");
        run_pak_op(h, path.string(), to_bytes(CMD_READ_N64PAK), "read", cancel);
        if (c.ok) {
            EXPECT_EQ(testing::read_text_file(path), text_of(pattern(3)));
            EXPECT_EQ(h.sent_count(CMD_READ_N64PAK), 1024u + 2u);
            continue;
        }
        EXPECT_EQ(testing::read_text_file(path), "old contents");
        EXPECT_EQ(h.last_status(), (StatusRecord{"MemPak read failed.", ERROR_RED, 4.0}));
        const auto log = h.progress_log();
        // The failure label is the next-to-last log entry; the last entry clears progress exactly
        // 2 s later.
        const auto& err = log[log.size() - 2];
        ASSERT_TRUE(err.progress);
        char label[32];
        // The address is printed as four hex digits, so 0x40 reads "0x0040".
        std::snprintf(label, sizeof label, "Read failed at 0x%04x", c.addr);
        EXPECT_EQ(*err.progress, (ProgressInfo{label, c.addr, 32768, true, ProgressKind::mempak_read}));
        EXPECT_EQ(log.back().at_ns - err.at_ns, 2'000'000'000);
        EXPECT_FALSE(log.back().progress);
        EXPECT_EQ(h.sent_count(CMD_READ_N64PAK), static_cast<std::size_t>(c.addr / 32 + 3));
    }
}

// Three silent waits advance the clock by 3.5 s in total, and since the first block never arrives
// no file is created.
TEST_F(MemPak, SilentDeviceFailsTheFirstBlockAfterThreeWaitsAndCreatesNoFile) {
    host.pak.fault(CMD_READ_VPAK, Fault::silence, 3);
    const auto path = tmp / "new.mpk";
    const std::int64_t start = host.clock.now_ns();
    run(path.string(), CMD_READ_VPAK, "read");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(host.clock.now_ns() - start, std::int64_t{3'500'000'000});
}

TEST_F(MemPak, AFailedSaveLeavesTheOldFile) {
    // A directory in the way of the temporary file's rename: the save fails after a full read.
    const auto path = tmp / "taken.mpk";
    std::filesystem::create_directories(path / "inside");
    run(path.string(), CMD_READ_N64PAK, "read");
    const auto status = host.last_status();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->msg.starts_with("Save failed: ")) << status->msg;
    EXPECT_EQ(status->color, ERROR_RED);
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // no temporary left
    EXPECT_FALSE(host.progress_now());

    ScriptedHost h2;
    // A path whose folder does not exist also fails at save time, with the same message prefix.
    run_pak_op(h2, (tmp / "missing-dir" / "x.mpk").string(), to_bytes(CMD_READ_N64PAK), "read", cancel);
    ASSERT_TRUE(h2.last_status());
    EXPECT_TRUE(h2.last_status()->msg.starts_with("Save failed: "));
}

TEST_F(MemPak, WriteSendsEveryBlock) {
    for (const std::string_view cmd : {CMD_WRITE_N64PAK, CMD_WRITE_VPAK}) {
        ScriptedHost h;
        const auto path = tmp / "in.mpk";
        testing::write_text_file(path, text_of(pattern(9)));
        run_pak_op(h, path.string(), to_bytes(cmd), "write", cancel);
        EXPECT_EQ(cmd == CMD_WRITE_N64PAK ? h.pak.n64() : h.pak.virtual_pak(), pattern(9));
        EXPECT_EQ(h.last_status(), (StatusRecord{"MemPak write complete!", GREEN, 4.0}));
        EXPECT_EQ(h.sent_count(cmd), 1024u);
        // Each write carries 34 parameter bytes, a two-byte address plus a 32-byte block.
        EXPECT_EQ(h.sent().back().params.size(), 34u);
        EXPECT_FALSE(h.progress_now());
        // The window refuses a close by this kind while the blocks go out.
        const auto log = h.progress_log();
        ASSERT_TRUE(log[0].progress);
        EXPECT_EQ(*log[0].progress, (ProgressInfo{"Writing", 0, 32768, false, ProgressKind::mempak_write}));
        ASSERT_TRUE(log[log.size() - 2].progress);
        EXPECT_EQ(*log[log.size() - 2].progress,
                  (ProgressInfo{"Writing", 32768, 32768, false, ProgressKind::mempak_write}));
    }
}

// Short, long, missing and directory files are refused before any command is sent. Size messages
// give the exact byte count, and open failures carry the error text.
TEST_F(MemPak, WriteFileChecksSendNothing) {
    testing::write_text_file(tmp / "short.mpk", std::string(32767, 'a'));
    testing::write_text_file(tmp / "long.mpk", std::string(32769, 'a'));
    std::filesystem::create_directories(tmp / "dir.mpk");
    const struct {
        std::string path;
        std::string status;
    } cases[] = {
        {(tmp / "short.mpk").string(), "Wrong file size: 32767 bytes"},
        {(tmp / "long.mpk").string(), "Wrong file size: 32769 bytes"},
        {(tmp / "missing.mpk").string(), "Cannot open file: No such file or directory"},
        {(tmp / "dir.mpk").string(), "Cannot open file: Is a directory"},
    };
    for (const auto& c : cases) {
        ScriptedHost h;
        run_pak_op(h, c.path, to_bytes(CMD_WRITE_N64PAK), "write", cancel);
        EXPECT_EQ(h.last_status(), (StatusRecord{c.status, ERROR_RED, 4.0})) << c.path;
        EXPECT_EQ(h.sent_count(), 0u);
        EXPECT_EQ(h.progress_log().size(), 1u) << "no progress shown";
    }
}

// The file chooser asks this same check before its overwrite question.
TEST_F(MemPak, SizeCheckNamesOnlyAWrongSize) {
    testing::write_text_file(tmp / "tiny.mpk", std::string(100, 'a'));
    testing::write_text_file(tmp / "empty.mpk", "");
    testing::write_text_file(tmp / "whole.mpk", std::string(32768, 'a'));
    std::filesystem::create_directories(tmp / "dir.mpk");
    const struct {
        const char* name;
        std::optional<std::string> wrong;
    } cases[] = {
        {"tiny.mpk", "Wrong file size: 100 bytes"},
        {"empty.mpk", "Wrong file size: 0 bytes"},
        {"whole.mpk", std::nullopt},
        {"missing.mpk", std::nullopt},  // the transfer says it cannot open it
        {"dir.mpk", std::nullopt},
    };
    // Only a file that opens and has the wrong size gets a message; a missing file or a directory
    // returns nothing here.
    for (const auto& c : cases) EXPECT_EQ(_check_mempak_file_size((tmp / c.name).string()), c.wrong) << c.name;
}

// Whatever the fault, three failures at one block stop the write there, with the same status and
// label pattern as the read, worded "Write".
TEST_F(MemPak, WriteRetriesAndFails) {
    const struct {
        Fault fault;
        int addr;
    } cases[] = {{Fault::wrong_length, 0x100}, {Fault::wrong_crc, 0x7FE0}, {Fault::nack, 0}, {Fault::silence, 0x20},
                 {Fault::late, 0x20}};
    for (const auto& c : cases) {
        ScriptedHost h;
        h.pak.fault(CMD_WRITE_VPAK, c.fault, 3, c.addr);
        const auto path = tmp / "in.mpk";
        testing::write_text_file(path, text_of(pattern(4)));
        run_pak_op(h, path.string(), to_bytes(CMD_WRITE_VPAK), "write", cancel);
        EXPECT_EQ(h.last_status(), (StatusRecord{"MemPak write failed.", ERROR_RED, 4.0}));
        const auto log = h.progress_log();
        const auto& err = log[log.size() - 2];
        ASSERT_TRUE(err.progress);
        char label[32];
        std::snprintf(label, sizeof label, "Write failed at 0x%04x", c.addr);
        EXPECT_EQ(*err.progress, (ProgressInfo{label, c.addr, 32768, true, ProgressKind::mempak_write}));
        EXPECT_FALSE(h.progress_now());
        // The blocks below stay written.
        const Bytes got = h.pak.virtual_pak();
        const Bytes want = pattern(4);
        // Every block below the failing address reached the pak, so bytes 0 to addr-1 match the
        // file.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.addr, want.begin()));
    }
}

// A mode other than "read" or "write" does nothing at all: no command, no progress, no status.
TEST_F(MemPak, OtherModeSendsNothing) {
    run((tmp / "x").string(), CMD_READ_N64PAK, "erase");
    EXPECT_EQ(host.sent_count(), 0u);
    EXPECT_FALSE(host.progress_now());
    EXPECT_TRUE(host.statuses().empty());
}

// With the flag already set before the first block, the read ends without creating a file, and
// progress is still cleared.
TEST_F(MemPak, CancelStopsBetweenBlocksAndWritesNoFile) {
    cancel = true;
    run((tmp / "c.mpk").string(), CMD_READ_N64PAK, "read");
    EXPECT_FALSE(std::filesystem::exists(tmp / "c.mpk"));
    EXPECT_FALSE(host.progress_now());
}

}  // namespace
}  // namespace korvi
