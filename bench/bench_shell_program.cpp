// The program as run_app wires it, with a scripted dialog backend, the render
// thread on SDL's dummy driver and the fake device on a pseudo-terminal.
//  - Input to pixel: from the moment a controller frame has reached the
//    pseudo-terminal until a presented frame shows it (serial, logic and
//    render threads), read after the present of each pass. Changes are sent at
//    random phases of the render loop, as a user's come. Goal p99 <= one frame
//    + 3 ms (19.7 ms at 60 Hz).
//  - Start-up: from run_app's call to the first presented frame with a
//    catalog of 30 skins.
//  - The Tk dialog loop's CPU while idle (needs an X display). Goal < 0.2 %
//    of a core: it blocks, it does not poll.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/dialog_loop.h"
#include "shell/tk_dialogs.h"
#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/fake_native_dialogs.h"
#include "support/recording_injector.h"
#include "support/render_thread_test_api.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"
#include "window/frame_pacer.h"

namespace korvi {
namespace {

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Bytes n64_frame(bool a_pressed) {
    Bytes b = to_bytes("cN64:");
    for (std::uint8_t v : {std::uint8_t(a_pressed ? 0x80 : 0x00), std::uint8_t(0), std::uint8_t(0), std::uint8_t(0)})
        b.push_back(v);
    return b;
}

bool is_red(Rgba p) { return p.r > 200 && p.g < 60 && p.b < 60; }

// run_app on its own thread; the render thread's pacing wait reports each
// presented frame to `on_frame` (on the render thread).
struct ProgramRig {
    testing::TempDir dir;
    testing::RecordingInjector injector;
    std::mutex mu;
    std::condition_variable cv;
    AppParts parts;
    bool logic_started = false;
    std::function<void(RenderThread&)> on_frame;
    std::thread app;

    void start(const std::string& settings_json, const std::vector<std::string>& ports) {
        testing::write_text_file(dir / "settings.json", settings_json);
        AppFactories f;
        f.dialogs = [](std::string*) -> std::unique_ptr<NativeDialogs> {
            return std::make_unique<testing::FakeNativeDialogs>();
        };
        f.base_dir = dir.path().string();
        f.port_lister = [ports] {
            std::vector<PortInfo> out;
            for (const auto& p : ports) out.push_back({p, ""});
            return out;
        };
        f.engine = [this](EngineOptions& o) {
            o.injector = &injector;
            o.timing.watchdog_ns = 3600'000'000'000;  // frames come only when the benchmark sends them
        };
        f.render.video_driver = "dummy";
        f.render.sleep = [this](std::int64_t ns) {
            RenderThread* rt = nullptr;
            {
                std::lock_guard lk(mu);
                rt = parts.render;
            }
            if (rt && on_frame) on_frame(*rt);
            window::real_sleep_ns(ns);
        };
        f.observer = [this](const std::string& step, const AppParts& p) {
            std::lock_guard lk(mu);
            if (step == "render_started") parts = p;
            if (step == "logic_started") {
                parts = p;
                logic_started = true;
                cv.notify_all();
            }
        };
        f.exit = [](int) {};
        app = std::thread([f = std::move(f)]() mutable { run_app({}, std::move(f)); });
    }
    void wait_logic() {
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return logic_started; });
    }
    void stop() {
        wait_logic();
        parts.engine->ui_event_queue().put(UiEvent{UiEventKind::exit_app, {}});
        app.join();
    }
};

void BM_InputToPixel(benchmark::State& state) {
    testing::FakeDevice dev;
    testing::install_handshake(dev, {});
    ProgramRig rig;
    testing::write_complete_skin(rig.dir / "skins" / "pad", "n64", "Pad");

    std::atomic<std::int64_t> written_ns{0};
    std::atomic<bool> armed{false};
    dev.set_write_observer([&](std::int64_t ns) {
        if (armed.exchange(false)) written_ns.store(ns);
    });
    // The presented frame's look, read on the render thread after each pass.
    std::mutex seen_mu;
    std::condition_variable seen_cv;
    int probe_x = -1, probe_y = -1;
    bool shown_pressed = false;
    std::int64_t shown_ns = 0;
    rig.on_frame = [&](RenderThread& rt) {
        if (!RenderThreadTestApi(rt).screen().display()) return;
        SDL_Surface* s = RenderThreadTestApi(rt).screen().display();
        bool pressed = false;
        if (probe_x < 0) {
            for (int y = 0; y < s->h && probe_x < 0; ++y)
                for (int x = 0; x < s->w && probe_x < 0; ++x)
                    if (is_red(testing::pixel_at(s, x, y))) probe_x = x + 2, probe_y = y + 2;  // inside the square
            pressed = probe_x >= 0;
        } else {
            pressed = is_red(testing::pixel_at(s, probe_x, probe_y));
        }
        std::lock_guard lk(seen_mu);
        if (pressed != shown_pressed) {
            shown_pressed = pressed;
            shown_ns = steady_ns();
            seen_cv.notify_all();
        }
    };
    rig.start("{\"disable_update_check\": true, \"show_startup_help\": false, \"port\": \"" + dev.port_name() + "\"}",
              {dev.port_name()});
    rig.wait_logic();
    dev.wait_for_commands(1, 30.0, "SetStreamModeV2");
    dev.send_stream(as_bytes("cNone:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the handshake's queries
    // The first controller frame picks the skin and sizes the window: not measured.
    dev.send_stream(n64_frame(false));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::vector<double> ms;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> phase(0, 16'667);  // microseconds, one frame at 60 Hz
    bool pressed = false;
    for (auto _ : state) {
        pressed = !pressed;
        armed = true;
        dev.send_stream(n64_frame(pressed));
        std::unique_lock lk(seen_mu);
        if (!seen_cv.wait_for(lk, std::chrono::seconds(5), [&] { return shown_pressed == pressed; })) {
            state.SkipWithError("the frame never showed the button");
            break;
        }
        const double latency = static_cast<double>(shown_ns - written_ns.load()) / 1e6;
        lk.unlock();
        ms.push_back(latency);
        state.SetIterationTime(latency / 1e3);
        // Another frame's worth of time, so presses do not queue up, and a
        // random part of a frame, so each lands at another point of the loop.
        std::this_thread::sleep_for(std::chrono::microseconds(20'000 + phase(rng)));
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
        state.counters["max_ms"] = ms.back();
    }
    rig.stop();
}
BENCHMARK(BM_InputToPixel)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_StartupToFirstFrame(benchmark::State& state) {
    testing::TempDir pack;
    testing::write_skin_pack(pack / "skins", 30);
    for (auto _ : state) {
        ProgramRig rig;
        std::filesystem::copy(pack / "skins", rig.dir / "skins", std::filesystem::copy_options::recursive);
        std::mutex mu;
        std::condition_variable cv;
        std::int64_t first_ns = 0;
        rig.on_frame = [&](RenderThread&) {
            std::lock_guard lk(mu);
            if (!first_ns) first_ns = steady_ns();
            cv.notify_all();
        };
        const std::int64_t t0 = steady_ns();
        rig.start("{\"disable_update_check\": true, \"show_startup_help\": false}", {});
        {
            std::unique_lock lk(mu);
            cv.wait(lk, [&] { return first_ns != 0; });
            state.SetIterationTime(static_cast<double>(first_ns - t0) / 1e9);
        }
        rig.stop();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TkDialogLoopIdleCpu(benchmark::State& state) {
    std::string why;
    auto tk = TkDialogs::create("korvi", TkIconFiles{}, &why);
    if (!tk) {
        state.SkipWithError(("no Tk: " + why).c_str());
        return;
    }
    tk->process_events(false);  // start-up's own events and idle tasks are not idling
    for (auto _ : state) {
        util::Queue<UiMainOp> ops;
        util::Queue<UiEvent> answers;
        util::Event quit;
        DialogLoop loop(*tk, ops, answers, quit, "/tmp");
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            quit.set();
        });
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        const std::int64_t w0 = steady_ns();
        loop.run();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        const std::int64_t wall = steady_ns() - w0;
        timer.join();
        const double cpu = (c1.tv_sec - c0.tv_sec) * 1e9 + (c1.tv_nsec - c0.tv_nsec);
        state.counters["cpu_percent"] = 100.0 * cpu / static_cast<double>(wall);
    }
}
BENCHMARK(BM_TkDialogLoopIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi
