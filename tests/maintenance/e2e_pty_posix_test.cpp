// Flash and MemPak transfers through the real serial thread, the packet
// buffer and the logic thread's command channel to the fake device on a
// pseudo-terminal: every byte crosses the line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/settings.h"
#include "engine/engine.h"
#include "support/fake_device.h"
#include "support/fake_flash.h"
#include "support/fake_mempak.h"
#include "support/recording_keybinds.h"
#include "support/test_paths.h"

namespace korvi::testing {
namespace {

// Its pty link goes where TMPDIR says, like every other scratch file of the tests.
TEST(FakeDevice, ScratchFolderIsUnderTmpdir) {
    TempDir tmp;
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    std::string port;
    {
        // Leaving this scope destroys the device, which removes its scratch folder before the
        // checks.
        FakeDevice dev;
        port = dev.port_name();
        EXPECT_TRUE(std::filesystem::exists(port));
    }
    // Restored before any check so a failed expectation never leaves TMPDIR pointing at the temp
    // folder for later tests.
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The pty path sits one folder below TMPDIR, and that folder is gone once the device is
    // destroyed.
    EXPECT_EQ(std::filesystem::path(port).parent_path().parent_path(), tmp.path()) << port;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(port).parent_path()));
}

struct PtyRig {
    // Members are built in declaration order, so dir and keys exist before options() reads them
    // for engine, and flash, pak and dev exist before bridge takes them.
    explicit PtyRig(std::optional<std::int64_t> baud = std::nullopt)
        : dev(FakeDevice::Options{baud, false}), bridge(dev, &flash, &pak, baud), engine(options()) {
        // Only the serial side runs: the test thread plays the logic thread.
        engine.start(EngineStart::serial_only);
        engine.serial().set_port(dev.port_name());
        // Waits up to ten seconds for the serial thread to open the pty; each test asserts
        // connected first.
        connected = engine.serial().connected_event.wait_seconds(10);
    }
    EngineOptions options() {
        EngineOptions o;
        o.settings_path = (dir / "settings.json").string();
        o.maintenance.download_dir = dir.path() / "firmware";
        o.keybind_sink = &keys;
        return o;
    }
    Maintenance& ops() { return engine.maintenance()->ops(); }

    TempDir dir;
    FakeFlash flash;
    FakeMemPak pak;
    FakeDevice dev;
    ModelBridge bridge;
    RecordingKeybinds keys;
    Engine engine;
    // Bound after engine is built, since it is declared after it.
    SharedState& shared = engine.shared();
    bool connected = false;
};

// A 32768-byte image whose bytes vary with position, so a misplaced block shows in the comparison;
// for example i = 128 gives 3968 ^ 1 = 3969, stored as its low byte 0x81.
Bytes pak_pattern() {
    Bytes b(32768);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
    return b;
}

// Copies the status under the shared lock so it is never read while another thread writes it.
std::optional<StatusMessage> status_of(SharedState& s) {
    std::lock_guard lk(s.lock);
    return s.status;
}

TEST(MaintenancePty, FullFlashReassemblesTheImage) {
    PtyRig rig;
    ASSERT_TRUE(rig.connected);
    const Bytes image = make_test_image(42);
    const auto path = rig.dir / "fw.bin";
    const Bytes file = make_release_file(image, Bytes{2, 2, 0, 'Z', 'Q', 'G', 'C', 'N'});
    write_text_file(path, std::string(file.begin(), file.end()));

    // The test thread calls the flash routine directly, in the logic thread's place.
    EXPECT_EQ(rig.ops()._do_fw_update(path.string()), FwUpdateOutcome::complete);
    EXPECT_TRUE(rig.flash.in_bootloader());
    EXPECT_EQ(rig.flash.image(), image);
    // 122 pages are written and the last one is page 0.
    EXPECT_EQ(rig.flash.page_writes().size(), 122u);
    EXPECT_EQ(rig.flash.page_writes().back(), 0);
    const auto status = status_of(rig.shared);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "Firmware update complete!  Reconnecting…");
    // Held to the end of the test so progress and baud_rate are read together.
    std::lock_guard lk(rig.shared.lock);
    EXPECT_FALSE(rig.shared.progress);
    EXPECT_EQ(rig.shared.baud_rate, 115200);
}

TEST(MaintenancePty, MemPakReadOfAWholeImage) {
    PtyRig rig;
    ASSERT_TRUE(rig.connected);
    rig.pak.set_virtual(pak_pattern());
    const auto path = rig.dir / "dump.mpk";
    ASSERT_TRUE(rig.ops()._start_pak_op(path.string(), "ReadVirtualPak", "read"));
    // Waits for the pak worker thread so the file is complete before it is read.
    rig.ops().join_pak_worker();
    const std::string got = read_text_file(path);
    const Bytes want = pak_pattern();
    EXPECT_EQ(got, std::string(want.begin(), want.end()));
    const auto status = status_of(rig.shared);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "MemPak read complete!");
}

TEST(MaintenancePty, MemPakWriteOfAWholeImage) {
    PtyRig rig;
    ASSERT_TRUE(rig.connected);
    const Bytes want = pak_pattern();
    const auto path = rig.dir / "in.mpk";
    write_text_file(path, std::string(want.begin(), want.end()));
    ASSERT_TRUE(rig.ops()._start_pak_op(path.string(), "WriteN64Pak", "write"));
    rig.ops().join_pak_worker();
    EXPECT_EQ(rig.pak.n64(), want);
    const auto status = status_of(rig.shared);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "MemPak write complete!");
}

TEST(MaintenancePty, LateRepliesAreNeverTaken) {
    PtyRig rig;
    ASSERT_TRUE(rig.connected);
    rig.pak.set_virtual(pak_pattern());
    // The first try at 0x40 is answered after its wait ends; the retry's answer is the one used.
    rig.pak.set_late_s(0.7);
    // Only the first request at 0x40 is answered late, 0.7 s after it was sent.
    rig.pak.fault(CMD_READ_VPAK, Fault::late, 1, 0x40);
    const auto path = rig.dir / "late.mpk";
    ASSERT_TRUE(rig.ops()._start_pak_op(path.string(), "ReadVirtualPak", "read"));
    rig.ops().join_pak_worker();
    const Bytes want = pak_pattern();
    EXPECT_EQ(read_text_file(path), std::string(want.begin(), want.end()));
    // The count includes the retry of the request at 0x40.
    EXPECT_EQ(rig.pak.count(CMD_READ_VPAK), 1025u);
}

}  // namespace
}  // namespace korvi::testing
