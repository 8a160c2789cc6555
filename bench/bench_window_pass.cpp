// The render thread's pass: a skin of 1280 x 720 with 40 elements shown in a
// 1920 x 1080 window, on the dummy video driver unless SDL_VIDEODRIVER says
// otherwise (x11 under Xvfb measures the real present). Goals: a pass with
// nothing new <= 0.3 ms, also with the menu bar shown, a pass with one button changed <= 1 ms (also while a
// status toast shows), the running loop at 60 passes a second <= 5 % of one
// core. The whole pass is measured beside a plain present of the whole window,
// its floor; a stepping OLED menu beside the same steps through the full pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "skins/catalog.h"
#include "support/render_thread_test_api.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"
#include "window/render_thread.h"

namespace korvi {
namespace {

struct Rig {
    testing::TempDir tmp;
    SharedState shared;
    std::unique_ptr<Settings> settings;
    util::Queue<UiEvent> ui_q;
    SkinCatalog skins;
    std::unique_ptr<RenderThread> rt;
    std::int64_t ts = 0;

    Rig() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        settings = std::make_unique<Settings>((tmp / "settings.json").string());
        testing::write_busy_skin(tmp / "skins" / "busy", "gamecube", 1280, 720, 40, 2);
        skins = load_skins({(tmp / "skins").string()}, (tmp / "skins").string());
        settings->set("skin_window_sizes", {{"busy:bg.png", {1920, 1080}}, {"busy:Default", {1920, 1080}}});
        // No dialog on top: neither the start-up guide nor the first-run wizard.
        settings->set("show_startup_help", false);
    }
    // A screen the 1920 x 1080 window fits on (the dummy driver's own is smaller).
    struct LargeScreen final : window::SdlWindowSystem {
        std::optional<SDL_Rect> usable_rect(SDL_Window*) override { return SDL_Rect{0, 0, 2560, 1440}; }
    };
    void make() {
        RenderSeams seams;
        seams.app_base_dir = tmp.path().string();  // holds "skins"
        seams.window_system = std::make_shared<LargeScreen>();
        rt = std::make_unique<RenderThread>(shared, *settings, ui_q, skins, "bench", nullptr,
                                            util::steady_clock(), std::move(seams));
        // The pointer stays off the window (under Xvfb it sits in the middle): no menu bar.
        RenderThreadTestApi(*rt).menu_bar().set_mouse_focus([] { return false; });
    }
    // Entries 0..63 as given: the ones listed pressed (set to '1').
    void packet_with(const std::string& p) {
        std::lock_guard lk(shared.lock);
        shared.ctrl_type = "gamecube";
        shared.ctrl_packet = p;
        shared.ctrl_timestamp = ++ts;
    }
    void packet() {
        std::lock_guard lk(shared.lock);
        shared.ctrl_type = "gamecube";
        std::string p(64, '\0');
        for (int i = 0; i < 12; ++i)
            if ((ts >> (i % 4)) & 1) p[static_cast<std::size_t>(i)] = '1';
        shared.ctrl_packet = p;
        shared.ctrl_timestamp = ++ts;
    }
};

void BM_PassNothingNew(benchmark::State& state) {
    Rig rig;
    rig.make();
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    rig.packet();
    rig.rt->pass();
    rig.rt->pass();
    for (auto _ : state) rig.rt->pass();
    state.counters["window_w"] = RenderThreadTestApi(*rig.rt).screen().win_w();
    rig.rt->shutdown();
}
BENCHMARK(BM_PassNothingNew)->Unit(benchmark::kMillisecond);

// The pointer resting in the window with no device: the menu bar and the
// skin's name box show, and nothing changes.
void BM_PassBarShownNothingNew(benchmark::State& state) {
    Rig rig;
    rig.make();
    RenderThreadTestApi(*rig.rt).menu_bar().set_mouse_focus([] { return true; });
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    rig.rt->pass();
    rig.rt->pass();
    const long skipped0 = RenderThreadTestApi(*rig.rt).pass_stats().frames_skipped;
    long passes = 0;
    for (auto _ : state) {
        rig.rt->pass();
        ++passes;
    }
    state.counters["skipped_share"] =
        static_cast<double>(RenderThreadTestApi(*rig.rt).pass_stats().frames_skipped - skipped0) /
        static_cast<double>(std::max(1L, passes));
    state.counters["window_w"] = RenderThreadTestApi(*rig.rt).screen().win_w();
    rig.rt->shutdown();
}
BENCHMARK(BM_PassBarShownNothingNew)->Unit(benchmark::kMicrosecond);

void BM_PassNewPacket(benchmark::State& state) {
    Rig rig;
    rig.make();
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    rig.packet();
    rig.rt->pass();
    for (auto _ : state) {
        rig.packet();
        rig.rt->pass();
    }
    rig.rt->shutdown();
}
BENCHMARK(BM_PassNewPacket)->Unit(benchmark::kMillisecond);

// Passes that each apply one new packet, changed by `change` from the last;
// `before` sets the scene once the window is up.
template <class Change>
void run_changing_packets(benchmark::State& state, Change change, const std::function<void(RenderThread&)>& before = {}) {
    Rig rig;
    rig.make();
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    if (before) before(*rig.rt);
    std::string p(64, '\0');
    rig.packet_with(p);
    rig.rt->pass();
    for (auto _ : state) {
        change(p);
        rig.packet_with(p);
        rig.rt->pass();
    }
    state.counters["changed_passes"] = static_cast<double>(RenderThreadTestApi(*rig.rt).pass_stats().changed_passes);
    state.counters["window_w"] = RenderThreadTestApi(*rig.rt).screen().win_w();
    rig.rt->shutdown();
}

// One button pressed, then released: the pass a user's press costs.
void BM_PassOneButtonChanged(benchmark::State& state) {
    // The A button of the packet layout.
    run_changing_packets(state, [](std::string& p) { p[3] = p[3] == '1' ? '\0' : '1'; });
}
BENCHMARK(BM_PassOneButtonChanged)->Unit(benchmark::kMillisecond);

// The same while a status toast shows (it outlasts the run).
void BM_PassOneButtonChangedUnderToast(benchmark::State& state) {
    run_changing_packets(
        state, [](std::string& p) { p[3] = p[3] == '1' ? '\0' : '1'; },
        [](RenderThread& rt) { RenderThreadTestApi(rt).displays()._set_toast("Connected to the adapter.", {80, 200, 120}, 3600.0); });
}
BENCHMARK(BM_PassOneButtonChangedUnderToast)->Unit(benchmark::kMillisecond);

// The main stick sweeping its x axis: every pass moves it.
void BM_PassStickMoving(benchmark::State& state) {
    unsigned x = 0;
    run_changing_packets(state, [&x](std::string& p) {
        x = (x + 9) & 0xFF;
        for (int b = 0; b < 8; ++b) p[static_cast<std::size_t>(16 + b)] = (x >> (7 - b)) & 1 ? '1' : '\0';
    });
}
BENCHMARK(BM_PassStickMoving)->Unit(benchmark::kMillisecond);

// A whole pass: the picture drawn, scaled and presented in full.
void BM_PassWhole1080(benchmark::State& state) {
    Rig rig;
    rig.make();
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    rig.packet();
    rig.rt->pass();
    for (auto _ : state) {
        RenderThreadTestApi(*rig.rt).presenter().drop_view();
        RenderThreadTestApi(*rig.rt).mark_frame_dirty();
        rig.rt->pass();
    }
    state.counters["window_w"] = RenderThreadTestApi(*rig.rt).screen().win_w();
    state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
    rig.rt->shutdown();
}
BENCHMARK(BM_PassWhole1080)->Unit(benchmark::kMillisecond);

// The OLED mirror at 1920 x 1080 with a device menu stepping: each pass brings a
// new picture whose highlight moved one line. `whole`: the same change through
// the full pass, for comparison in the same run.
void BM_PassOledMenuLine1080(benchmark::State& state, bool whole) {
    Rig rig;
    rig.make();
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    rig.packet();
    rig.rt->pass();
    // The user drags the window to 1920 x 1080 (a skin's size is kept within the screen).
    SDL_SetWindowSize(RenderThreadTestApi(*rig.rt).screen().window(), 1920, 1080);
    RenderThreadTestApi(*rig.rt).handle_window_resized(1920, 1080);
    std::vector<std::uint8_t> menu(1024, 0);
    for (std::size_t x = 4; x < 100; ++x)
        for (std::size_t page = 2; page < 8; ++page) menu[page * 128 + x] = static_cast<std::uint8_t>(x * 13 + page);
    // Two pictures: the highlighted line inverted, on page 3 or on page 4.
    Picture steps[2];
    for (std::size_t i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> b = menu;
        for (std::size_t x = 0; x < 128; ++x) b[(3 + i) * 128 + x] = static_cast<std::uint8_t>(~b[(3 + i) * 128 + x]);
        steps[i] = std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
    }
    std::size_t step = 0;
    auto show = [&] {
        std::lock_guard lk(rig.shared.lock);
        rig.shared.menu_pixels = steps[step];
        step ^= 1;
    };
    show();
    rig.rt->pass();
    const long changed0 = RenderThreadTestApi(*rig.rt).pass_stats().changed_passes;
    for (auto _ : state) {
        show();
        if (whole) RenderThreadTestApi(*rig.rt).mark_frame_dirty();
        rig.rt->pass();
    }
    state.counters["window_w"] = RenderThreadTestApi(*rig.rt).screen().display()->w;
    state.counters["changed_passes"] =
        static_cast<double>(RenderThreadTestApi(*rig.rt).pass_stats().changed_passes - changed0);
    state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
    rig.rt->shutdown();
}
BENCHMARK_CAPTURE(BM_PassOledMenuLine1080, changed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PassOledMenuLine1080, whole, true)->Unit(benchmark::kMillisecond);

// The floor of the whole pass: presenting the whole window surface, nothing drawn.
void BM_PlainPresent1080(benchmark::State& state) {
    Rig rig;
    rig.make();
    if (!rig.rt->startup()) return state.SkipWithError("start-up failed");
    rig.packet();
    rig.rt->pass();
    for (auto _ : state) SDL_UpdateWindowSurface(RenderThreadTestApi(*rig.rt).screen().window());
    state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
    rig.rt->shutdown();
}
BENCHMARK(BM_PlainPresent1080)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The real loop with a skin shown and nothing arriving, for two seconds of wall time.
void BM_IdleLoopCpu(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.make();
        rig.rt->start();
        rig.rt->wait_ready(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpu0 = process_cpu_seconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpu = process_cpu_seconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        rig.rt->set_quit();
        rig.rt->join(10);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["fps"] = RenderThreadTestApi(*rig.rt).displays().fps();
        rig.rt.reset();
    }
}
BENCHMARK(BM_IdleLoopCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korvi
