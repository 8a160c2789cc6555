#pragma once
// A logic thread with the real UI dispatch, the in-process fake link, a
// recording render link, scripted maintenance operations, a manual clock and
// settings in a scratch directory (also the application directory).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/skin_loader.h"
#include "logic/ui_dispatch.h"
#include "logic_fixture.h"
#include "support/fake_render_link.h"

namespace korvi::testing {

// The status colours the dispatch's messages come in.
constexpr Rgb STATUS_WARN{220, 200, 120};
constexpr Rgb STATUS_INFO{180, 220, 255};

inline constexpr std::int64_t UT0 = 200'000'000'000;

// Maintenance operations that only record what they were asked.
class ScriptedMaintenance final : public MaintenanceOps {
public:
    void _start_fw_update_check() override {}
    void _ui_open_pak_dialog(const std::string& cmd_prefix, const std::string& mode) override {
        std::lock_guard lk(mu);
        calls.push_back("open_pak " + cmd_prefix + " " + mode);
    }
    void _do_pak_op(const std::string&, const std::vector<std::uint8_t>&, const std::string&) override {}
    bool _start_pak_op(const std::string& path, const std::string& cmd_prefix, const std::string& mode) override {
        std::lock_guard lk(mu);
        calls.push_back("pak_op " + path + " " + cmd_prefix + " " + mode);
        return true;
    }
    bool _pak_op_running() const override { return false; }
    void _ui_open_fw_dialog() override {
        std::lock_guard lk(mu);
        calls.push_back("open_fw");
    }
    std::string _download_firmware(const std::string& url) override {
        std::lock_guard lk(mu);
        calls.push_back("download " + url);
        return download_result;
    }
    // At once: the worker that runs a real download is maintenance's.
    void _start_fw_download(const std::string& url, std::function<void(const std::string& path)> done) override {
        done(_download_firmware(url));
    }
    FwUpdateOutcome _do_fw_update(const std::string& path) override {
        std::lock_guard lk(mu);
        calls.push_back("flash " + path);
        return flash_outcome;
    }
    void _start_fw_manual_check() override {
        std::lock_guard lk(mu);
        calls.push_back("fw_manual_check");
    }
    void _start_manual_update_check() override {
        std::lock_guard lk(mu);
        calls.push_back("app_update_check");
    }
    std::vector<std::string> taken() {
        std::lock_guard lk(mu);
        return calls;
    }

    std::mutex mu;
    std::vector<std::string> calls;
    std::string download_result;
    FwUpdateOutcome flash_outcome = FwUpdateOutcome::complete;
};

// Real clock: for runs of the whole thread, whose stream loop paces by it.
enum class RigClock { manual, real };

inline LogicTiming rig_timing(RigClock kind, const util::Clock* manual) {
    if (kind == RigClock::manual) return fast_timing(manual);
    LogicTiming t = fast_timing();
    t.first_take_timeout_s = 0.001;
    t.watchdog_ns = 600'000'000'000;  // one stamp keeps the stream up
    return t;
}

struct DispatchRig {
    explicit DispatchRig(RigClock kind = RigClock::manual)
        : settings((dir / "settings.json").string()),
          link(rx),
          dispatch(UiDispatchConfig{dir.path().string(), dir / "firmware", &skin_loader}),
          ctx(shared, link, rx, ui_q, settings, &render, main_q, &keys, rig_timing(kind, &clock)),
          logic(ctx) {
        logic.set_ui_handler(&dispatch);
        logic.set_maintenance(&maint);
        link.plug();
        LogicThreadTestAccess::connected_on(logic, link.open_generation());
    }

    // The state the handshake leaves behind for a V2 device with a menu.
    void streaming(bool supports_cmds = true, bool has_menu = true) {
        {
            std::lock_guard lk(shared.lock);
            shared.connected = true;
            shared.normal_mode = true;
            shared.device_supports_cmds = supports_cmds;
            shared.cap_has_menu = has_menu;
            shared.last_valid_pkt_ns = UT0;
        }
        locals = LogicThreadTestAccess::new_stream_locals(logic);
    }
    void post(UiEvent e) { ui_q.put(std::move(e)); }
    // One UI-event step, as the stream loop makes it.
    std::optional<StreamEnd> step() { return LogicThreadTestAccess::ui_event_step(logic, locals); }
    void drain() { LogicThreadTestAccess::drain_ui_events_preconnect(logic); }

    template <class F>
    auto with_lock(F&& f) {
        std::lock_guard lk(shared.lock);
        return f(shared);
    }
    std::optional<StatusMessage> status() {
        return with_lock([](SharedState& s) { return s.status; });
    }
    std::string status_text() {
        auto s = status();
        return s ? s->text : std::string();
    }
    std::vector<UiMainOp> main_ops() { return main_q.drain(); }

    util::ManualClock clock{UT0};  // declared first: the logic thread's timing points at it
    TempDir dir;
    SharedState shared;
    PacketBuffer rx{16};
    util::Queue<UiEvent> ui_q;
    util::Queue<UiMainOp> main_q;
    Settings settings;
    FakeLink link;
    RecordingKeybinds keys;
    FakeRenderLink render;
    ScriptedMaintenance maint;
    DiskSkinCatalogLoader skin_loader;
    UiDispatch dispatch;  // outlives the thread that calls it
    LogicContext ctx;
    LogicThread logic;
    StreamLocals locals;
};

inline UiEvent ev(UiEventKind kind, UiPayload payload = std::monostate{}) { return UiEvent{kind, std::move(payload)}; }
inline UiEvent cmd_ev(std::string_view name, Bytes params = {}) {
    return ev(UiEventKind::cmd, UiCmd{Bytes(name.begin(), name.end()), std::move(params)});
}

}  // namespace korvi::testing
