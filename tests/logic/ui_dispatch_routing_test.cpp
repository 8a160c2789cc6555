/*
 * Tests how the logic thread routes UI events, both in the preconnect drain (drain(), before any
 * stream exists) and in one stream pass (step(), which may return a StreamEnd). A parameterised
 * table fixes, for each event kind and mode, which maintenance operations the fake maint records
 * and which StreamEnd comes back; named tests then check side effects on the port, settings,
 * shared state, render thread and files. Shared state is read through with_lock under the shared
 * mutex. The last group runs the real logic thread against a scripted handshake from port open to
 * exit.
 */
#include <gtest/gtest.h>

#include "ui_dispatch_fixture.h"

namespace korvi::testing {
namespace {

// ---- The routing table ---------------------------------------------------------

struct RouteCase {
    // Becomes the gtest case name through the generator at the end of INSTANTIATE_TEST_SUITE_P, so
    // it must be unique and a valid identifier.
    const char* name;
    UiEvent event;
    // True runs a single stream pass; false runs the preconnect drain.
    bool streaming;
    std::vector<std::string> maint_calls;  // what reached the maintenance operations
    // The StreamEnd a stream pass must return; preconnect cases leave it empty because drain()
    // yields none.
    std::optional<StreamEnd> end;
};
[[maybe_unused]] void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, Table) {
    const auto& c = GetParam();
    DispatchRig rig;
    if (c.streaming) rig.streaming();
    rig.post(c.event);
    // Stays empty in preconnect cases, which is what their empty end expects.
    std::optional<StreamEnd> end;
    if (c.streaming)
        end = rig.step();
    else
        rig.drain();
    // Each routed event is consumed, even one that is dropped.
    EXPECT_TRUE(rig.ui_q.empty());
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(rig.maint.taken(), c.maint_calls);
    if (!c.streaming) {
        EXPECT_TRUE(rig.link.sent().empty());  // no device command without a stream
    }
}

const UiEvent PAK_DIALOG = ev(UiEventKind::pak_dialog, UiPakDialog{"ReadN64Pak", "read"});
// An answered write dialog; the empty-path variant in the table is a cancelled one.
const UiEvent PAK_RESULT =
    ev(UiEventKind::pak_dialog_result, UiPakDialogResult{"WriteVirtualPak", "write", "/tmp/a.mpk"});

// In short: pak dialogs, pak operations, the manual firmware check and commands act only while
// streaming; the firmware dialog, flashing a chosen file and the app update check act in both
// modes; flashing while streaming ends in reconnect, a force_legacy_mode change in reinit, and
// close or exit in disconnected; empty or blank paths, other settings keys, unknown kinds and a
// cmd with a UiText payload are dropped.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Routing,
    ::testing::Values(
        RouteCase{"cmd_pre", cmd_ev("MenuUp"), false, {}, {}}, RouteCase{"pak_dialog_pre", PAK_DIALOG, false, {}, {}},
        RouteCase{"pak_dialog_stream", PAK_DIALOG, true, {"open_pak ReadN64Pak read"}, {}},
        RouteCase{"pak_result_pre", PAK_RESULT, false, {}, {}},
        RouteCase{"pak_result_stream", PAK_RESULT, true, {"pak_op /tmp/a.mpk WriteVirtualPak write"}, {}},
        RouteCase{"pak_result_cancelled",
                  ev(UiEventKind::pak_dialog_result, UiPakDialogResult{"ReadN64Pak", "read", ""}),
                  true,
                  {},
                  {}},
        RouteCase{"fw_dialog_pre", ev(UiEventKind::fw_dialog), false, {"open_fw"}, {}},
        RouteCase{"fw_dialog_stream", ev(UiEventKind::fw_dialog), true, {"open_fw"}, {}},
        RouteCase{
            "fw_answer_pre", ev(UiEventKind::fw_dialog_result, UiPath{"/x/fw.bin"}), false, {"flash /x/fw.bin"}, {}},
        RouteCase{"fw_answer_stream",
                  ev(UiEventKind::fw_dialog_result, UiPath{"/x/fw.bin"}),
                  true,
                  {"flash /x/fw.bin"},
                  StreamEnd::reconnect},
        RouteCase{"fw_answer_cancelled", ev(UiEventKind::fw_dialog_result, UiPath{""}), true, {}, {}},
        RouteCase{"download_pre",
                  ev(UiEventKind::fw_update_download, UiFwUpdateDownload{"https://e.example/f.bin", "D"}),
                  false,
                  {},
                  {}},
        RouteCase{"flash_pre", ev(UiEventKind::fw_update_flash, UiPath{""}), false, {}, {}},
        RouteCase{"flash_empty_stream", ev(UiEventKind::fw_update_flash, UiPath{"  "}), true, {}, {}},
        RouteCase{"app_update_pre", ev(UiEventKind::check_app_update), false, {"app_update_check"}, {}},
        RouteCase{"app_update_stream", ev(UiEventKind::check_app_update), true, {"app_update_check"}, {}},
        RouteCase{"fw_check_pre", ev(UiEventKind::fw_manual_check), false, {}, {}},
        RouteCase{"fw_check_stream", ev(UiEventKind::fw_manual_check), true, {"fw_manual_check"}, {}},
        RouteCase{"settings_pre",
                  ev(UiEventKind::settings_changed, UiSettingsChanged{"force_legacy_mode", 1}),
                  false,
                  {},
                  {}},
        RouteCase{"settings_other",
                  ev(UiEventKind::settings_changed, UiSettingsChanged{"show_counters", false}),
                  true,
                  {},
                  {}},
        RouteCase{"settings_legacy",
                  ev(UiEventKind::settings_changed, UiSettingsChanged{"force_legacy_mode", 1}),
                  true,
                  {},
                  StreamEnd::reinit},
        RouteCase{"close_port_pre", ev(UiEventKind::close_port), false, {}, {}},
        RouteCase{"close_port_stream", ev(UiEventKind::close_port), true, {}, StreamEnd::disconnected},
        RouteCase{"exit_stream", ev(UiEventKind::exit_app), true, {}, StreamEnd::disconnected},
        RouteCase{"foreign_kind_pre", ev(static_cast<UiEventKind>(255)), false, {}, {}},
        RouteCase{"foreign_kind_stream", ev(static_cast<UiEventKind>(255)), true, {}, {}},
        RouteCase{"malformed_cmd", ev(UiEventKind::cmd, UiText{"MenuUp"}), true, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Preconnect drain ---------------------------------------------------------------

TEST(UiDispatchPreconnect, HandlesEveryWaitingEventInOrder) {
    // The port is selected, the skin refresh sets its toast and the app check reaches maintenance,
    // all in one drain.
    DispatchRig rig;
    rig.post(ev(UiEventKind::open_port, UiPort{"/dev/ttyACM7"}));
    rig.post(ev(UiEventKind::skin_dirs_refresh));
    rig.post(ev(UiEventKind::check_app_update));
    rig.drain();
    EXPECT_TRUE(rig.ui_q.empty());
    EXPECT_EQ(rig.link.port_calls(), (std::vector<std::string>{"/dev/ttyACM7"}));
    EXPECT_EQ(rig.render.refreshes().size(), 1u);
    EXPECT_EQ(rig.maint.taken(), (std::vector<std::string>{"app_update_check"}));
    // The refresh's toast came after the port's.
    EXPECT_EQ(rig.status_text(), "Skin directories updated (0 entries).");
}

// Exit in the preconnect drain closes the port, quits the render thread and sets the quit flag,
// then stops draining, so the two later events stay queued and never reach maintenance.
TEST(UiDispatchPreconnect, ExitLeavesTheRestQueued) {
    DispatchRig rig;
    rig.with_lock([](SharedState& s) {
        s.port_name = "COM5";
        s.connecting = true;
    });
    rig.post(ev(UiEventKind::exit_app));
    rig.post(ev(UiEventKind::check_app_update));
    rig.post(ev(UiEventKind::fw_dialog));
    rig.drain();
    EXPECT_EQ(rig.ui_q.size(), 2u);
    // Closing is a set_port call with an empty name.
    EXPECT_EQ(rig.link.port_calls(), (std::vector<std::string>{""}));
    EXPECT_EQ(rig.render.quits(), 1);
    EXPECT_TRUE(rig.ctx.quit().is_set());
    EXPECT_TRUE(rig.maint.taken().empty());
    rig.with_lock([](SharedState& s) {
        EXPECT_EQ(s.port_name, "");
        EXPECT_FALSE(s.connecting);
        EXPECT_FALSE(s.status);  // exit says nothing
    });
}

TEST(UiDispatchPreconnect, ManualFirmwareCheckAnswersCouldNotCheckAtOnce) {
    DispatchRig rig;
    rig.post(ev(UiEventKind::fw_manual_check));
    rig.drain();
    // Without a stream the manual check never reaches maintenance; shared state gets its answer at
    // once.
    rig.with_lock([](SharedState& s) { EXPECT_EQ(s.fw_manual_check_result, (FwCheckResult{false, std::nullopt, true})); });
}

// Without a stream neither event reaches the render thread or the link, and no save result is
// recorded.
TEST(UiDispatchPreconnect, CountersAndMenuComboWaitForAStream) {
    DispatchRig rig;
    rig.post(ev(UiEventKind::reset_counters));
    rig.post(ev(UiEventKind::menu_combo_save, UiMenuComboSave{MenuCombo{{{"N64", {"A"}}}}}));
    rig.drain();
    EXPECT_EQ(rig.render.counter_resets(), 0);
    EXPECT_TRUE(rig.link.sent().empty());
    rig.with_lock([](SharedState& s) { EXPECT_FALSE(s.menu_combo_save_result); });
}

// A pak answer arriving before a stream only clears the open-dialog guard; no pak operation
// starts.
TEST(UiDispatchPreconnect, LateMemPakAnswerClearsTheGuardOnly) {
    DispatchRig rig;
    rig.ctx.dialogs().set_open(true);
    rig.post(PAK_RESULT);
    rig.drain();
    EXPECT_FALSE(rig.ctx.dialogs().is_open());
    EXPECT_TRUE(rig.maint.taken().empty());
}

// ---- Port choice ------------------------------------------------------------------------

TEST(UiDispatchPort, OpenSelectsStoresArmsAndSays) {
    // Opening a port has the same effects in both modes and does not end the stream.
    for (bool streaming : {false, true}) {
        DispatchRig rig;
        if (streaming) rig.streaming();
        // Cleared first so the test can see open_port arm the firmware check again.
        rig.ctx.set_fw_check_on_connect(false);
        rig.post(ev(UiEventKind::open_port, UiPort{"COM5"}));
        std::optional<StreamEnd> end;
        if (streaming)
            end = rig.step();
        else
            rig.drain();
        EXPECT_FALSE(end);
        EXPECT_EQ(rig.link.port_calls(), (std::vector<std::string>{"COM5"}));
        // The choice is also saved as the "port" setting.
        EXPECT_EQ(rig.settings.get_string("port"), "COM5");
        EXPECT_TRUE(rig.ctx.fw_check_on_connect());
        rig.with_lock([](SharedState& s) {
            EXPECT_EQ(s.port_name, "COM5");
            EXPECT_EQ(*s.status, (StatusMessage{"Opening COM5\u2026", STATUS_INFO, UT0 + 2'000'000'000}));
        });
    }
}

// Closing during a stream clears the live port name and connection flags but keeps the saved
// "port" setting.
TEST(UiDispatchPort, CloseWhileStreamingKeepsTheSetting) {
    DispatchRig rig;
    rig.settings.set("port", "COM5");
    rig.streaming();
    rig.with_lock([](SharedState& s) { s.port_name = "COM5"; });
    rig.post(ev(UiEventKind::close_port));
    EXPECT_EQ(rig.step(), StreamEnd::disconnected);
    EXPECT_EQ(rig.link.port_calls(), (std::vector<std::string>{""}));
    EXPECT_EQ(rig.settings.get_string("port"), "COM5");
    rig.with_lock([](SharedState& s) {
        EXPECT_EQ(s.port_name, "");
        EXPECT_FALSE(s.connected);
        EXPECT_FALSE(s.connecting);
        EXPECT_FALSE(s.normal_mode);
        EXPECT_EQ(*s.status, (StatusMessage{"Port closed.", STATUS_WARN, UT0 + 2'000'000'000}));
    });
}

// The reset is handed to the render thread, which counts it.
TEST(UiDispatchStreaming, ResetCountersGoesToTheRenderThread) {
    DispatchRig rig;
    rig.streaming();
    rig.post(ev(UiEventKind::reset_counters));
    EXPECT_FALSE(rig.step());
    EXPECT_EQ(rig.render.counter_resets(), 1);
}

TEST(UiDispatchStreaming, ForceLegacyModeChangeIsLogged) {
    DispatchRig rig;
    DebugCapture dbg;
    rig.streaming();
    rig.post(ev(UiEventKind::settings_changed, UiSettingsChanged{"force_legacy_mode", 1}));
    EXPECT_EQ(rig.step(), StreamEnd::reinit);
    EXPECT_TRUE(dbg.has("[Logic] force_legacy_mode changed \u2013 requesting re-init"));
}

// A stream pass takes at most one UI event, and only once 10 ms (10'000'000 ns) have passed on the
// rig clock.
TEST(UiDispatchStreaming, TenEventsTakeTenPacedSteps) {
    DispatchRig rig;
    rig.streaming();
    for (int i = 0; i < 10; ++i) rig.post(ev(UiEventKind::check_app_update));
    std::int64_t t = UT0;
    // Just under the interval: nothing is taken.
    rig.clock.set_ns(t + 9'999'999);
    // At 9,999,999 ns past UT0 the pass takes nothing and all ten stay queued.
    EXPECT_FALSE(LogicThreadTestAccess::stream_pass(rig.logic, rig.locals));
    EXPECT_EQ(rig.ui_q.size(), 10u);
    for (int i = 1; i <= 10; ++i) {
        t += 10'000'000;
        rig.clock.set_ns(t);
        // Each tick also records a packet at the new time, as a live device would.
        rig.with_lock([&](SharedState& s) { s.last_valid_pkt_ns = t; });
        EXPECT_FALSE(LogicThreadTestAccess::stream_pass(rig.logic, rig.locals));
        // After tick i, 10 - i events remain: one per pass.
        EXPECT_EQ(rig.ui_q.size(), static_cast<std::size_t>(10 - i));
    }
}

// ---- Firmware -------------------------------------------------------------------------

TEST(UiDispatchFirmware, FlashFromFileResetsTheLink) {
    // Flashing a chosen file while streaming clears the dialog guard, sets the baud rate back to
    // 115200, marks the link connecting without command support and ends the pass with reconnect.
    DispatchRig rig;
    rig.streaming();
    rig.ctx.dialogs().set_open(true);
    rig.with_lock([](SharedState& s) { s.baud_rate = 1'000'000; });
    rig.post(ev(UiEventKind::fw_dialog_result, UiPath{"/x/fw.bin"}));
    EXPECT_EQ(rig.step(), StreamEnd::reconnect);
    EXPECT_FALSE(rig.ctx.dialogs().is_open());
    EXPECT_EQ(rig.link.baud_calls(), (std::vector<std::int64_t>{115200}));
    rig.with_lock([](SharedState& s) {
        EXPECT_EQ(s.baud_rate, 115200);
        EXPECT_TRUE(s.connecting);
        EXPECT_FALSE(s.device_supports_cmds);
    });
}

// Expected effects of one FwUpdateOutcome when flashing a downloaded file.
struct OutcomeCase {
    FwUpdateOutcome outcome;
    bool tail;  // baud reset, state cleared, reconnect
    bool file_deleted;
};
[[maybe_unused]] void PrintTo(const OutcomeCase& c, std::ostream* os) {
    // Indexed by the enumerator's integer value, so the order must follow FwUpdateOutcome's
    // declaration.
    static constexpr const char* names[] = {"busy", "file_rejected", "wrong_device", "no_bootloader", "page_failed",
                                            "complete"};
    *os << names[static_cast<int>(c.outcome)];
}

class FlashOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(FlashOutcome, DownloadedFile) {
    const auto& c = GetParam();
    DispatchRig rig;
    rig.streaming();
    const auto file = rig.dir / "firmware" / "fw.bin";
    write_text_file(file, "x");
    rig.maint.flash_outcome = c.outcome;
    // The padding space and newline are trimmed before the path reaches maintenance.
    rig.post(ev(UiEventKind::fw_update_flash, UiPath{" " + file.string() + "\n"}));
    const auto end = rig.step();
    EXPECT_EQ(rig.maint.taken(), (std::vector<std::string>{"flash " + file.string()}));
    EXPECT_EQ(end, c.tail ? std::optional(StreamEnd::reconnect) : std::nullopt);
    EXPECT_EQ(rig.link.baud_calls().size(), c.tail ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(file), !c.file_deleted);
    // The emptied download directory goes with its file.
    EXPECT_EQ(std::filesystem::exists(rig.dir / "firmware"), !c.file_deleted);
}

// complete, no_bootloader, wrong_device and page_failed get the reconnect tail; busy and
// file_rejected keep streaming. The file is removed except after page_failed or busy.
INSTANTIATE_TEST_SUITE_P(Outcomes, FlashOutcome,
                         ::testing::Values(OutcomeCase{FwUpdateOutcome::complete, true, true},
                                           OutcomeCase{FwUpdateOutcome::no_bootloader, true, true},
                                           OutcomeCase{FwUpdateOutcome::wrong_device, true, true},
                                           OutcomeCase{FwUpdateOutcome::page_failed, true, false},
                                           OutcomeCase{FwUpdateOutcome::busy, false, false},
                                           OutcomeCase{FwUpdateOutcome::file_rejected, false, true}));

// A refused flash neither resets the baud rate nor clears device_supports_cmds.
TEST(UiDispatchFirmware, RefusedFlashFromFileKeepsStreaming) {
    for (auto outcome : {FwUpdateOutcome::busy, FwUpdateOutcome::file_rejected}) {
        DispatchRig rig;
        rig.streaming();
        rig.maint.flash_outcome = outcome;
        rig.post(ev(UiEventKind::fw_dialog_result, UiPath{"/x/fw.bin"}));
        EXPECT_FALSE(rig.step());
        EXPECT_TRUE(rig.link.baud_calls().empty());
        rig.with_lock([](SharedState& s) { EXPECT_TRUE(s.device_supports_cmds); });
    }
}

// Only files inside the download directory are deleted; each flash here still ends in reconnect.
TEST(UiDispatchFirmware, FileOutsideTheDownloadDirectoryIsNeverDeleted) {
    DispatchRig rig;
    rig.streaming();
    const auto file = rig.dir / "elsewhere" / "fw.bin";
    write_text_file(file, "x");
    // Also a path that only climbs out of the download directory.
    const auto sneaky = (rig.dir / "firmware" / ".." / "elsewhere" / "fw.bin").string();
    // sneaky passes through firmware/ in its text but resolves to the same file elsewhere, so the
    // check has to follow the resolved path.
    for (const std::string& p : {file.string(), sneaky}) {
        rig.post(ev(UiEventKind::fw_update_flash, UiPath{p}));
        EXPECT_EQ(rig.step(), StreamEnd::reconnect);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
}

// Without a stream the flash is not attempted; the downloaded file is kept and a warning names its
// path.
TEST(UiDispatchFirmware, FlashArrivingWithoutAStreamNamesTheKeptFile) {
    DispatchRig rig;
    const auto file = rig.dir / "firmware" / "fw.bin";
    write_text_file(file, "x");
    rig.post(ev(UiEventKind::fw_update_flash, UiPath{file.string()}));
    rig.drain();
    EXPECT_TRUE(rig.maint.taken().empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    const auto s = rig.status();
    ASSERT_TRUE(s);
    EXPECT_NE(s->text.find(file.string()), std::string::npos);
    EXPECT_EQ(s->color, STATUS_WARN);
}

TEST(UiDispatchFirmware, ADownloadPostsItsResult) {
    // A successful download posts its path and a failed one an empty path, both as a
    // fw_update_flash event on ui_q.
    for (const std::string result : {"/d/fw.bin", ""}) {
        DispatchRig rig;
        rig.streaming();
        rig.maint.download_result = result;
        // The URL is trimmed before download.
        rig.post(ev(UiEventKind::fw_update_download, UiFwUpdateDownload{"  https://e.example/f.bin \t", "Dev"}));
        EXPECT_FALSE(rig.step());
        EXPECT_EQ(rig.maint.taken(), (std::vector<std::string>{"download https://e.example/f.bin"}));
        auto posted = rig.ui_q.drain();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0], ev(UiEventKind::fw_update_flash, UiPath{result}));
    }
}

// A blank URL and an event with no payload are both dropped without reaching maintenance or
// posting a flash.
TEST(UiDispatchFirmware, ABlankUrlStartsNoDownload) {
    DispatchRig rig;
    rig.streaming();
    rig.post(ev(UiEventKind::fw_update_download, UiFwUpdateDownload{" \t ", "Dev"}));
    rig.post(ev(UiEventKind::fw_update_download));  // no map at all
    EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.step());
    EXPECT_TRUE(rig.maint.taken().empty());
    EXPECT_TRUE(rig.ui_q.empty());
}

// ---- The whole thread -------------------------------------------------------------------

TEST(UiDispatchThread, MenuKeyAndPortCloseWhileStreaming) {
    // Real clock, since the logic thread runs on its own and waits in real time.
    DispatchRig rig(RigClock::real);
    // The fake device answers the handshake so negotiation reaches CONNECTING.
    rig.link.set_responder(handshake_responder({}));
    rig.logic.start();
    ASSERT_TRUE(wait_until([&] {
        return rig.with_lock([](SharedState& s) { return s.dbg_neg_state; }) == "CONNECTING";
    }));
    // Stands in for a first valid packet, which moves negotiation from CONNECTING to STREAMING.
    rig.with_lock([](SharedState& s) {
        s.last_valid_pkt_ns = util::steady_clock().now_ns();
        s.valid_pkt_count += 1;
    });
    ASSERT_TRUE(wait_until([&] {
        return rig.with_lock([](SharedState& s) { return s.dbg_neg_state; }) == "STREAMING";
    }));
    rig.post(cmd_ev("MenuUp"));
    ASSERT_TRUE(wait_until([&] { return rig.link.count("MenuUp") == 1; }));
    rig.post(ev(UiEventKind::close_port));
    // Waiting for the status text makes sure the close was handled before port calls are checked.
    ASSERT_TRUE(wait_until([&] { return rig.status_text() == "Port closed."; }));
    EXPECT_EQ(rig.link.port_calls(), (std::vector<std::string>{""}));
    rig.post(ev(UiEventKind::exit_app));
    // Exit must end the thread within ten seconds and quit the render thread exactly once.
    EXPECT_TRUE(rig.logic.join_for(std::chrono::seconds(10)));
    EXPECT_EQ(rig.render.quits(), 1);
}

TEST(UiDispatchThread, ExitEndsTheLogicThread) {
    DispatchRig rig;
    // With the device unplugged the thread never connects, so exit is handled from the preconnect
    // loop.
    rig.link.unplug();
    rig.logic.start();
    rig.post(ev(UiEventKind::exit_app));
    EXPECT_TRUE(rig.logic.join_for(std::chrono::seconds(10)));
    EXPECT_EQ(rig.render.quits(), 1);
}

}  // namespace
}  // namespace korvi::testing
