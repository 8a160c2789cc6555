// Drawing cost of a busy skin, the smooth scale to the window, and a catalog
// build over a skins pack. Goal: one render plus scale within 1/8 of a 60 fps frame.
#include <benchmark/benchmark.h>

#include "skins/catalog.h"
#include "skins/image.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

using testing::TempDir;

// A deleter, so surfaces from make_target are released with SDL_FreeSurface when the unique_ptr
// goes.
struct Freer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Owned = std::unique_ptr<SDL_Surface, Freer>;

// The fixture writes the skin into a temporary folder and loads it. It renders at the skin's 1280
// × 720 and keeps a 1920 × 1080 surface as the scale target, a factor of 1.5 each way.
struct BusySkin {
    TempDir tmp;
    std::shared_ptr<Skin> skin;
    Owned target, scaled;
    BusySkin() {
        testing::write_busy_skin(tmp / "busy", "gamecube", 1280, 720, 40, 4);
        skin = std::make_shared<Skin>((tmp / "busy" / "skin.xml").string(), tmp.path().string());
        // Everything held and pushed, so every element is drawn.
        PacketList all(64, '1');
        skin->parsePacket(all);
        target.reset(testing::make_target(1280, 720));
        scaled.reset(testing::make_target(1920, 1080));
    }
};

// As a function-local static, the fixture is built on the first call, outside any timed loop, and
// then shared by every benchmark in the process.
BusySkin& busy() {
    static BusySkin b;
    return b;
}

void BM_SkinRender(benchmark::State& state) {
    BusySkin& b = busy();
    if (!b.skin->success) state.SkipWithError("fixture skin did not load");
    for (auto _ : state) b.skin->render(b.target.get(), b.skin->backgrounds[0]);
    // The counts are taken after the loop, so they report the loaded skin's size without adding to
    // the timing.
    state.counters["elements"] = static_cast<double>(b.skin->buttons.size() + b.skin->analogs.size() +
                                                     b.skin->sticks.size() + b.skin->details.size());
    state.counters["counters"] = static_cast<double>(b.skin->counters.size());
}
BENCHMARK(BM_SkinRender)->Unit(benchmark::kMicrosecond);

void BM_ScaleTo1080p(benchmark::State& state) {
    BusySkin& b = busy();
    // One untimed render first, so the scale source holds a drawn frame and only the scale is
    // measured.
    b.skin->render(b.target.get(), b.skin->backgrounds[0]);
    for (auto _ : state) skins::smooth_scale(b.target.get(), b.scaled.get());
}
BENCHMARK(BM_ScaleTo1080p)->Unit(benchmark::kMicrosecond);

// The same scale through SDL's own linear stretch, for comparison.
void BM_ScaleSdlLinearTo1080p(benchmark::State& state) {
    BusySkin& b = busy();
    b.skin->render(b.target.get(), b.skin->backgrounds[0]);
    // The null rectangles stretch the whole source onto the whole destination, the same area
    // smooth_scale covers.
    for (auto _ : state) SDL_SoftStretchLinear(b.target.get(), nullptr, b.scaled.get(), nullptr);
}
BENCHMARK(BM_ScaleSdlLinearTo1080p)->Unit(benchmark::kMicrosecond);

// For comparison: the nearest-neighbour fallback of the same scale.
void BM_ScaleNearestTo1080p(benchmark::State& state) {
    BusySkin& b = busy();
    b.skin->render(b.target.get(), b.skin->backgrounds[0]);
    for (auto _ : state) SDL_SoftStretch(b.target.get(), nullptr, b.scaled.get(), nullptr);
}
BENCHMARK(BM_ScaleNearestTo1080p)->Unit(benchmark::kMicrosecond);

void BM_RenderWithoutCounters(benchmark::State& state) {
    BusySkin& b = busy();
    RenderOptions o;
    // With counters hidden, the difference from BM_SkinRender gives what drawing the counters
    // costs.
    o.show_counters = false;
    for (auto _ : state) b.skin->render(b.target.get(), b.skin->backgrounds[0], o);
}
BENCHMARK(BM_RenderWithoutCounters)->Unit(benchmark::kMicrosecond);

// This pair is what the goal covers: 1/8 of a 60 fps frame is about 16.67 / 8 ≈ 2.08 ms.
void BM_RenderAndScale(benchmark::State& state) {
    BusySkin& b = busy();
    for (auto _ : state) {
        b.skin->render(b.target.get(), b.skin->backgrounds[0]);
        skins::smooth_scale(b.target.get(), b.scaled.get());
    }
}
BENCHMARK(BM_RenderAndScale)->Unit(benchmark::kMicrosecond);

void BM_LoadSkins30(benchmark::State& state) {
    TempDir tmp;
    testing::write_skin_pack(tmp / "skins", 30);
    std::size_t loaded = 0;
    for (auto _ : state) {
        // The relative "skins" folder is resolved against the temporary base, and each iteration
        // loads all 30 skins from disk again.
        SkinCatalog c = load_skins({"skins"}, tmp.path().string());
        loaded = c.size();
        benchmark::DoNotOptimize(c);
    }
    // The count comes from the last iteration and shows whether the whole pack loaded.
    state.counters["skins"] = static_cast<double>(loaded);
}
BENCHMARK(BM_LoadSkins30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi
