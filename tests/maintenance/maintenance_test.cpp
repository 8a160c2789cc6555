/*
 * Tests Maintenance, the WorkerSet behind its background jobs, and the update and skins callers
 * that start workers. Maintenance works through a MaintenanceHost, here a ScriptedHost or a
 * GatedHost wrapping one, for device commands, status, dialogs, settings and operations posted to
 * the UI. The tests check the dialog guard and the pak-type check before pak dialogs. They check
 * that pak transfers run one at a time on a worker, that firmware updates are refused while one
 * runs, and that a transfer is cancelled when Maintenance is destroyed. They also check that a
 * worker start that gets no thread still answers its caller and logs why.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "maintenance/maintenance.h"
#include "maintenance/skins_download.h"
#include "maintenance/update_checks.h"
#include "maintenance/worker.h"
#include "scripted_host.h"
#include "support/debug_capture.h"
#include "support/test_paths.h"
#include "util/event.h"

namespace korvi {
namespace {

using testing::Fault;
using testing::ScriptedHost;
using testing::StatusRecord;

// Status shown when a dialog is asked for while another is open.
const testing::StatusRecord DIALOG_BUSY{"A dialog is already open.", {220, 200, 120}, 2.0};

class Ops : public ::testing::Test {
protected:
    // ops is declared after tmp and host, so both exist when its constructor uses them; downloads
    // go to a closed local port, so no network is reached.
    Ops() : ops(host, MaintenanceConfig{closed_site(), tmp.path() / "firmware"}) {}
    static HttpOptions closed_site() {
        HttpOptions o;
        o.base_url = "http://127.0.0.1:1";  // nothing listens there
        o.allowed_protocols = "http";
        return o;
    }
    testing::TempDir tmp;
    ScriptedHost host;
    Maintenance ops;
};

// The first call marks the dialog open and posts pick_fw; the second is refused with the busy
// status, counts one refusal and posts nothing.
TEST_F(Ops, FirmwareDialogUsesTheGuard) {
    ops._ui_open_fw_dialog();
    EXPECT_TRUE(host.dialog_open());
    ASSERT_EQ(host.posted().size(), 1u);
    EXPECT_EQ(host.posted()[0], (UiMainOp{UiMainOpKind::pick_fw, std::monostate{}}));
    EXPECT_EQ(host.refusals, 0);
    ops._ui_open_fw_dialog();
    EXPECT_EQ(host.posted().size(), 1u);
    EXPECT_EQ(host.last_status(), DIALOG_BUSY);
    EXPECT_EQ(host.refusals, 1);  // the open one is asked to the front
}

// Only the physical pak commands query the pak type, once each; a Rumble Pak blocks the write
// dialog with a status, while virtual pak commands post without asking the device.
TEST_F(Ops, PakDialogChecksThePhysicalPakOnly) {
    const struct {
        const char* cmd;
        const char* mode;
        std::vector<std::optional<std::string>> types;
        bool posted;
        std::size_t type_queries;
    } cases[] = {
        {"ReadN64Pak", "read", {std::string("Memory")}, true, 1},
        {"WriteN64Pak", "write", {std::string("Rumble")}, false, 1},
        {"ReadVirtualPak", "read", {std::string("None")}, true, 0},
        {"WriteVirtualPak", "write", {std::string("")}, true, 0},
    };
    for (const auto& c : cases) {
        ScriptedHost h;
        // An empty config is enough here because no download is made.
        Maintenance m(h, {});
        h.pak.set_pak_types(c.types);
        m._ui_open_pak_dialog(c.cmd, c.mode);
        EXPECT_EQ(h.pak.count(CMD_GET_N64PAK_TYPE), c.type_queries) << c.cmd;
        EXPECT_EQ(h.dialog_open(), c.posted) << c.cmd;
        if (c.posted) {
            ASSERT_EQ(h.posted().size(), 1u);
            EXPECT_EQ(h.posted()[0], (UiMainOp{UiMainOpKind::pick_pak, PickPakOp{c.cmd, c.mode}}));
        } else {
            EXPECT_TRUE(h.posted().empty());
            EXPECT_EQ(h.last_status(),
                      (StatusRecord{"A Rumble Pak is inserted, not a MemPak.", {220, 80, 80}, 5.0}));
        }
    }
}

TEST_F(Ops, PakDialogWhileAnotherDialogIsOpen) {
    host.set_dialog_open(true);
    ops._ui_open_pak_dialog("ReadN64Pak", "read");
    EXPECT_EQ(host.last_status(), DIALOG_BUSY);
    EXPECT_EQ(host.sent_count(), 0u);
    EXPECT_TRUE(host.posted().empty());
    EXPECT_EQ(host.refusals, 1);
}

TEST_F(Ops, PakOperationRunsOnItsWorkerAndOneAtATime) {
    // The first read fails on a silent block, the second succeeds.
    host.pak.fault(CMD_READ_VPAK, Fault::silence, 3);
    // An empty path is refused at once, without starting a worker.
    EXPECT_FALSE(ops._start_pak_op("", "ReadVirtualPak", "read"));
    const auto path = (tmp / "p.mpk").string();
    ASSERT_TRUE(ops._start_pak_op(path, "ReadVirtualPak", "read"));
    // join_pak_worker waits for the transfer to end before its status is read.
    ops.join_pak_worker();
    EXPECT_FALSE(ops._pak_op_running());
    EXPECT_EQ(host.last_status(), (StatusRecord{"MemPak read failed.", {220, 80, 80}, 4.0}));

    ASSERT_TRUE(ops._start_pak_op(path, "ReadVirtualPak", "read"));
    ops.join_pak_worker();
    EXPECT_EQ(host.last_status(), (StatusRecord{"MemPak read complete!", {80, 220, 80}, 4.0}));
    // The successful read leaves its file at the path.
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The download runs on a worker of maintenance's own, which tells its end
// also when nothing came.
TEST_F(Ops, AFirmwareDownloadRunsOnAWorkerAndAlwaysAnswers) {
    util::Event answered;
    // "unset" tells an answer that never came apart from the empty path the unreachable site must
    // produce.
    std::string got = "unset";
    std::thread::id on;
    ops._start_fw_download("http://127.0.0.1:1/fw.bin", [&](const std::string& path) {
        got = path;
        on = std::this_thread::get_id();
        answered.set();
    });
    ASSERT_TRUE(answered.wait_seconds(60));
    EXPECT_EQ(got, "");
    EXPECT_NE(on, std::this_thread::get_id());
}

// What std::thread does when the process may start no more threads.
std::thread no_thread_to_give(std::function<void()>) {
    // Has the ThreadStarter shape and throws the error std::thread throws when no thread can be
    // started, so tests reach that failure without exhausting the process.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A download that cannot get a worker still answers: at once, with nothing, and
// says why in the log; nothing leaves for the logic thread that asked.
TEST_F(Ops, AFirmwareDownloadThatCannotStartStillAnswers) {
    // The third config field replaces how Maintenance starts its threads.
    Maintenance m(host, MaintenanceConfig{closed_site(), tmp.path() / "firmware", no_thread_to_give});
    testing::DebugCapture debug;
    std::vector<std::string> got;
    EXPECT_NO_THROW(m._start_fw_download("http://127.0.0.1:1/fw.bin", [&](const std::string& path) {
        got.push_back(path);
    }));
    // Exactly one answer, the empty path, given during the call itself.
    EXPECT_EQ(got, std::vector<std::string>{""});
    EXPECT_TRUE(debug.has_prefix("[Logic] FwDownload not started: ")) << ::testing::PrintToString(debug.lines);
}

// A worker that cannot run (no thread, or its set shut down) tells the caller
// why instead of throwing; its event is set either way, and one that runs is not told.
TEST(Worker, AStartThatCannotRunTellsTheCallerWhy) {
    enum class Start { runs, no_thread, after_cancel };
    for (const Start start : {Start::runs, Start::after_cancel, Start::no_thread}) {
        // after_cancel uses a set already shut down by cancel_and_join; c identifies the case in
        // failure messages.
        const int c = static_cast<int>(start);
        WorkerSet workers(start == Start::no_thread ? ThreadStarter(no_thread_to_give) : ThreadStarter());
        if (start == Start::after_cancel) workers.cancel_and_join();
        testing::DebugCapture debug;
        util::Event ran;
        std::vector<std::string> told;
        WorkerDone done;
        EXPECT_NO_THROW(done = workers.start(
                            "Late", "[Test] ", [&ran] { ran.set(); },
                            [&told](const std::string& why) { told.push_back(why); }))
            << c;
        // In each case start returns an event, and that event gets set whether the body ran or
        // not.
        ASSERT_TRUE(done) << c;
        ASSERT_TRUE(done->wait_seconds(60)) << c;
        EXPECT_EQ(ran.is_set(), start == Start::runs) << c;
        EXPECT_EQ(told.size(), start == Start::runs ? 0u : 1u) << c;
        EXPECT_EQ(debug.has_prefix("[Test] Late not started: "), start != Start::runs) << c;
    }
}

// A caller's not_run that throws is logged like a body that throws: start()
// still throws nothing, and the event it returns is set.
TEST(Worker, ANotRunThatThrowsLeavesNothingToTheCaller) {
    WorkerSet workers(no_thread_to_give);
    testing::DebugCapture debug;
    WorkerDone done;
    EXPECT_NO_THROW(done = workers.start(
                        "Late", "[Test] ", [] {}, [](const std::string&) { throw std::runtime_error("told badly"); }));
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->is_set());
    EXPECT_TRUE(debug.has_prefix("[Test] Late could not tell that it did not start: told badly"))
        << ::testing::PrintToString(debug.lines);
}

// Every caller of a worker that gets no thread: whoever waits for an answer
// gets the one a failed attempt gives (the two checks the user asked for, the
// skins wizard's error screen with the reason); the automatic checks, which
// nobody waits for, publish nothing and only log.
TEST(Worker, EveryStartWithoutAThreadAnswersAsAFailedAttempt) {
    // Callers gives each row fresh shared state, a settings file, a worker set and a skins
    // downloader, all built with no_thread_to_give; the device name and version are filled in
    // before any check starts.
    struct Callers {
        Callers() {
            std::lock_guard lk(shared.lock);
            shared.device_name = "Box";
            shared.device_version = "1.0.0";
        }
        testing::TempDir tmp;
        Settings settings{(tmp / "settings.json").string()};
        SharedState shared;
        WorkerSet workers{no_thread_to_give};
        SkinsDownloader downloader{settings, [](UiEvent) {}, SkinsDownloadSetup{}, no_thread_to_give};
        SkinsJobPtr job;
    };
    struct Row {
        const char* caller;
        const char* logged;
        std::function<WorkerDone(Callers&)> start;
        std::optional<ManualUpdateResult> manual_update_result;
        std::optional<FwCheckResult> fw_manual_check_result;
        std::optional<SkinsJobView> skins;
    };
    // The expected log text and skins error end with this error's own message, so they match
    // whatever the platform reports.
    const std::string why = std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();
    // Manual checks record a failed-attempt result (UpToDate{true}, FwCheckResult{false, nullopt,
    // true}); automatic checks leave both unset; only the skins row makes a job, which ends in an
    // error state.
    const Row rows[] = {
        {"AppUpdateCheck", "[Update] AppUpdateCheck not started: ",
         [](Callers& c) { return _start_update_check(c.workers, c.shared, false); }, {}, {}, {}},
        {"ManualUpdateCheck", "[Update] ManualUpdateCheck not started: ",
         [](Callers& c) { return _start_manual_update_check(c.workers, c.shared); }, UpToDate{true}, {}, {}},
        {"FwUpdateCheck", "[Update] FwUpdateCheck not started: ",
         [](Callers& c) { return start_fw_update_check(c.workers, c.shared, false); }, {}, {}, {}},
        {"FwManualCheck", "[Update] FwManualCheck not started: ",
         [](Callers& c) { return start_fw_manual_check(c.workers, c.shared); }, {},
         FwCheckResult{false, std::nullopt, true}, {}},
        {"SkinsDownload", "[Skins] SkinsDownload not started: ",
         [](Callers& c) {
             // start returns the job, and last_done gives the event to wait on.
             c.job = c.downloader.start();
             return c.downloader.last_done();
         },
         {}, {}, SkinsJobView{SkinsDownloadState::error, 0.0, "the download could not start: " + why}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caller);
        Callers c;
        testing::DebugCapture debug;
        WorkerDone done;
        EXPECT_NO_THROW(done = row.start(c));
        ASSERT_TRUE(done);
        EXPECT_TRUE(done->is_set());
        EXPECT_TRUE(debug.has_prefix(row.logged + why)) << ::testing::PrintToString(debug.lines);
        {
            std::lock_guard lk(c.shared.lock);
            EXPECT_EQ(c.shared.manual_update_result, row.manual_update_result);
            EXPECT_EQ(c.shared.fw_manual_check_result, row.fw_manual_check_result);
            // No row publishes update info.
            EXPECT_FALSE(c.shared.update_info);
            EXPECT_FALSE(c.shared.fw_update_info);
        }
        EXPECT_EQ(c.job != nullptr, row.skins.has_value());
        // Rows without a job have nothing more to check.
        if (!c.job || !row.skins) continue;
        const SkinsJobView v = c.job->view();
        EXPECT_EQ(v.state, row.skins->state);
        EXPECT_EQ(v.error, row.skins->error);
    }
}

// A host whose first pak command blocks until released, to hold a worker mid-transfer.
class GatedHost final : public MaintenanceHost, public DeviceChannel {
public:
    // Forwards every call to the wrapped ScriptedHost; only CMD_READ_VPAK pauses first.
    explicit GatedHost(ScriptedHost& inner) : inner_(inner) {}
    // Returning this object sends Maintenance's device commands through the gated _send_await.
    DeviceChannel& channel() override { return *this; }
    std::uint16_t _send(std::string_view cmd, const Bytes& params) override { return inner_._send(cmd, params); }
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params, double timeout_s) override {
        // Sets entered so the test knows the worker is mid-read, then blocks until the test sets
        // release.
        if (cmd == CMD_READ_VPAK) {
            entered.set();
            release.wait();
        }
        return inner_._send_await(cmd, params, timeout_s);
    }
    std::optional<Packet> pop_by_seq_id(std::uint16_t id, double t) override { return inner_.pop_by_seq_id(id, t); }
    void set_baud(std::int64_t baud) override { inner_.set_baud(baud); }
    SharedState& shared() override { return inner_.shared(); }
    std::int64_t now_ns() override { return inner_.now_ns(); }
    void sleep_for(double s) override { inner_.sleep_for(s); }
    void _set_status(const std::string& m, Rgb c, double d) override { inner_._set_status(m, c, d); }
    bool dialog_open() override { return inner_.dialog_open(); }
    void set_dialog_open(bool open) override { inner_.set_dialog_open(open); }
    void dialog_refused() override { inner_.dialog_refused(); }
    void _ui_post_main(UiMainOp op) override { inner_._ui_post_main(std::move(op)); }
    bool setting_enabled(std::string_view key) override { return inner_.setting_enabled(key); }
    util::Event entered, release;

private:
    ScriptedHost& inner_;
};

// While the gated read holds the worker, a second pak op is refused and a pak dialog is dropped
// without querying the device. A firmware update returns busy with a status, sending no command
// and making no baud change.
TEST_F(Ops, WhileAPakOperationRunsFlashesAndRequestsAreRefused) {
    GatedHost gated(host);
    Maintenance m(gated, {});
    ASSERT_TRUE(m._start_pak_op((tmp / "g.mpk").string(), "ReadVirtualPak", "read"));
    ASSERT_TRUE(gated.entered.wait_seconds(30));
    EXPECT_TRUE(m._pak_op_running());

    EXPECT_FALSE(m._start_pak_op((tmp / "h.mpk").string(), "ReadVirtualPak", "read"));
    const std::size_t posted = host.posted().size();
    m._ui_open_pak_dialog("ReadN64Pak", "read");  // dropped without a word
    EXPECT_EQ(host.posted().size(), posted);
    EXPECT_EQ(host.pak.count(CMD_GET_N64PAK_TYPE), 0u);
    EXPECT_TRUE(host.statuses().empty());

    const std::size_t sent = host.sent_count();
    EXPECT_EQ(m._do_fw_update((tmp / "any.bin").string()), FwUpdateOutcome::busy);
    EXPECT_EQ(host.sent_count(), sent);  // the link is not touched
    EXPECT_TRUE(host.bauds().empty());
    ASSERT_TRUE(host.last_status());
    EXPECT_EQ(host.last_status()->msg, "Firmware update refused: a MemPak operation is running.");

    // Opening the gate lets the held read finish normally.
    gated.release.set();
    m.join_pak_worker();
    EXPECT_FALSE(m._pak_op_running());
    EXPECT_EQ(host.last_status()->msg, "MemPak read complete!");
}

TEST_F(Ops, DestroyingCancelsARunningTransfer) {
    GatedHost gated(host);
    const auto path = tmp / "cancelled.mpk";
    {
        Maintenance m(gated, {});
        ASSERT_TRUE(m._start_pak_op(path.string(), "ReadVirtualPak", "read"));
        ASSERT_TRUE(gated.entered.wait_seconds(30));
        // The cancel is requested before the gate opens, so the read resumes with it already set;
        // it must leave no file and no progress behind.
        m.cancel_pak_op();
        gated.release.set();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(host.progress_now());
}

TEST_F(Ops, AutomaticFirmwareCheckObeysItsSetting) {
    {
        std::lock_guard lk(host.state.lock);
        host.state.device_name = "Box";
        host.state.device_version = "1.0";
    }
    // With disable_fw_update_check on, no check is started and last_check stays empty; once it is
    // off, a check runs.
    host.set_setting("disable_fw_update_check", true);
    ops._start_fw_update_check();
    EXPECT_FALSE(ops.last_check());
    host.set_setting("disable_fw_update_check", false);
    ops._start_fw_update_check();
    ASSERT_TRUE(ops.last_check());
    EXPECT_TRUE(ops.last_check()->wait_seconds(60));  // unreachable site: publishes nothing
    std::lock_guard lk(host.state.lock);
    EXPECT_FALSE(host.state.fw_update_info);
}

}  // namespace
}  // namespace korvi
