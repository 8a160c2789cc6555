// What the menu bar adds to a render pass: the same pass with the bar hidden,
// and with the bar shown, a connected device's badge and the port dropdown open
// over 32 ports (the list is enumerated once a second while open, as in use).
// Goal: at most 1 ms added to a pass.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "skins/catalog.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"
#include "support/render_thread_test_api.h"
#include "window/render_thread.h"

namespace korvi {
namespace {

struct Rig {
    testing::TempDir tmp;
    SharedState shared;
    std::unique_ptr<Settings> settings;
    util::Queue<UiEvent> ui_q;
    util::ManualClock clock;
    SkinCatalog skins;
    std::unique_ptr<RenderThread> rt;
    std::vector<PortInfo> ports;

    explicit Rig(bool bar) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        settings = std::make_unique<Settings>((tmp / "settings.json").string());
        testing::write_busy_skin(tmp / "skins" / "busy", "gamecube", 1280, 720, 40, 2);
        skins = load_skins({(tmp / "skins").string()}, (tmp / "skins").string());
        for (int i = 0; i < 32; ++i) ports.push_back({"/dev/ttyUSB" + std::to_string(i), ""});
        rt = std::make_unique<RenderThread>(shared, *settings, ui_q, skins, "bench", nullptr, clock);
        if (!rt->startup()) return;
        RenderThreadTestApi(*rt).menu_bar().set_mouse_focus([bar] { return bar; });
        RenderThreadTestApi(*rt).menu_bar().state().port_lister = [this] { return ports; };
        {
            std::lock_guard lk(shared.lock);
            shared.normal_mode = true;
            shared.device_name = "Adapter Two";
            shared.device_version = "2.4.1";
            shared.port_name = "/dev/ttyUSB3";
        }
        if (bar) {
            window::MenuBar& mb = RenderThreadTestApi(*rt).menu_bar();
            ui::_handle_port_dd_header_click(mb.state(), mb.open_idx(), mb._tick_ms());
            RenderThreadTestApi(*rt).screen().set_mouse_pos({1100, 60});  // over a row of the dropdown
        }
        rt->pass();
    }
    ~Rig() {
        if (rt) rt->shutdown();
    }
};

void run(benchmark::State& state, bool bar) {
    Rig rig(bar);
    if (!RenderThreadTestApi(*rig.rt).screen().window()) return state.SkipWithError("start-up failed");
    for (auto _ : state) {
        rig.clock.advance_ns(16'666'667);
        rig.rt->pass();
    }
    state.counters["ports"] = static_cast<double>(RenderThreadTestApi(*rig.rt).menu_bar().state()._port_list.size());
}

void BM_PassBarHidden(benchmark::State& state) { run(state, false); }
void BM_PassBarWithPortDropdown32(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_PassBarHidden)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassBarWithPortDropdown32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi
