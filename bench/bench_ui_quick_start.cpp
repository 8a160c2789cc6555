// A pass of the quick start guide over a 1920 x 1080 window: the menu bar, the
// pulsing glow around two menu items with their outlines, the tail and the
// bubble, drawn straight onto the GUI layer. What the guide adds to a frame.
// The second case is a window too small for the bubble (scene laid out larger
// and shrunk).
#include <benchmark/benchmark.h>

#include "support/fake_help_menu_bar.h"
#include "support/fake_host.h"
#include "ui/dialogs/quick_start_overlay.h"

namespace korvi::ui {
namespace {

std::vector<HelpPage> pages() {
    std::vector<HelpPage> p(6);
    for (auto& pg : p) {
        pg.title = "Skins";
        pg.body = "Open the Skin menu to choose a skin for each controller type, or reload the skins after you "
                  "changed their files on disk.";
    }
    p[3].focus = HelpFocus::menu_items;
    p[3].menu_tab = "Skin";
    p[3].menu_items = {"Select Skin", "Reload Skins"};
    return p;
}

void run(benchmark::State& state, int w, int h) {
    testing::Fakes<testing::FakeGui, testing::FakeHelp> host{w, h};
    testing::FakeMenuBar bar{host};
    host.menu_bar = &bar;
    host.mouse = {w / 2, h / 2};
    const std::vector<HelpPage> p = pages();
    std::int64_t idx = 3;
    for (auto _ : state) {
        host.manual_clock.advance_ns(16'000'000);
        benchmark::DoNotOptimize(_draw_startup_help_overlay(host, host, p, idx));
        benchmark::DoNotOptimize(host.gui->pixels);
    }
}

void BM_QuickStartOverlay1080p(benchmark::State& state) { run(state, 1920, 1080); }
void BM_QuickStartOverlaySmallWindow(benchmark::State& state) { run(state, 400, 150); }

BENCHMARK(BM_QuickStartOverlay1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickStartOverlaySmallWindow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi::ui
