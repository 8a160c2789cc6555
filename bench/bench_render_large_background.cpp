// A skin whose background is a 7000 x 5000 PNG: what start-up pays before its
// first picture, as a whole (catalog load, then the skin view fitted to the
// window it is clamped to) and step by step (read, decode, transparency scan,
// conversion, drawing and scaling). Arg 0: an opaque RGB file; 1: RGBA.
#include <benchmark/benchmark.h>

#include <SDL_image.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "render/skin_view.h"
#include "skins/catalog.h"
#include "skins/image.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

using testing::TempDir;

constexpr int BG_W = 7000, BG_H = 5000;
// The window such a background is clamped to on a 1280 x 800 screen.
constexpr int WIN_W = 1120, WIN_H = 800;

struct Freer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Owned = std::unique_ptr<SDL_Surface, Freer>;

// A photograph-like picture: smooth gradients with grain, so that the file is
// about as large as a photograph's and its decoder has as much to inflate.
void write_background(const std::filesystem::path& path, bool alpha) {
    Owned s(SDL_CreateRGBSurfaceWithFormat(0, BG_W, BG_H, alpha ? 32 : 24,
                                           alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24));
    if (!s) throw std::runtime_error(SDL_GetError());
    const int bpp = alpha ? 4 : 3;
    Uint32 grain = 1;
    for (int y = 0; y < BG_H; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < BG_W; ++x) {
            Uint8* p = row + static_cast<std::ptrdiff_t>(x) * bpp;
            p[0] = static_cast<Uint8>(x * 255 / BG_W);
            p[1] = static_cast<Uint8>(y * 255 / BG_H);
            grain = grain * 1664525u + 1013904223u;
            p[2] = static_cast<Uint8>(96 + (grain >> 26));
            if (alpha) p[3] = 255;
        }
    }
    std::filesystem::create_directories(path.parent_path());
    if (IMG_SavePNG(s.get(), path.string().c_str()) != 0) throw std::runtime_error(SDL_GetError());
}

struct LargeSkin {
    TempDir tmp;
    std::string dir, bg;
    explicit LargeSkin(bool alpha) {
        const auto skin = tmp / "skins" / "pad";
        write_background(skin / "bg.png", alpha);
        testing::write_png(skin / "btn.png", 40, 40, Rgba{255, 0, 0, 255});
        testing::write_skin_xml(skin, R"(<skin name="Pad" type="gamecube" author="Bench">
  <background name="Default" image="bg.png"/>
  <button name="a" image="btn.png" x="100" y="100"/>
  <button name="b" image="btn.png" x="200" y="100"/>
</skin>
)");
        dir = (tmp / "skins").string();
        bg = (skin / "bg.png").string();
    }
};

LargeSkin& large(bool alpha) {
    static LargeSkin rgb(false), rgba(true);
    return alpha ? rgba : rgb;
}

// Start-up's share: the catalog load, then the first fitted picture.
void BM_LargeBackgroundLoadAndFit(benchmark::State& state) {
    LargeSkin& s = large(state.range(0) != 0);
    for (auto _ : state) {
        SkinCatalog catalog = load_skins({s.dir}, s.dir);
        if (catalog.empty() || catalog[0]->backgrounds.empty()) {
            state.SkipWithError("the skin did not load");
            break;
        }
        render::SkinView view;
        const render::SkinView::Update up =
            view.update(*catalog[0], catalog[0]->backgrounds[0], render::SkinViewInputs{}, WIN_W, WIN_H);
        benchmark::DoNotOptimize(up);
    }
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(s.bg)) / (1 << 20);
}
BENCHMARK(BM_LargeBackgroundLoadAndFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeBackgroundRead(benchmark::State& state) {
    LargeSkin& s = large(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(skins::read_image_file(s.bg));
}
BENCHMARK(BM_LargeBackgroundRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeBackgroundDecode(benchmark::State& state) {
    LargeSkin& s = large(state.range(0) != 0);
    const skins::ImageFile file = skins::read_image_file(s.bg);
    for (auto _ : state) benchmark::DoNotOptimize(skins::decode_image(file, s.bg));
}
BENCHMARK(BM_LargeBackgroundDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeBackgroundTransparencyScan(benchmark::State& state) {
    LargeSkin& s = large(state.range(0) != 0);
    const skins::SurfacePtr decoded = skins::loadImage(s.bg);
    for (auto _ : state) benchmark::DoNotOptimize(skins::has_transparent_pixel(decoded.get()));
}
BENCHMARK(BM_LargeBackgroundTransparencyScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeBackgroundConvert(benchmark::State& state) {
    LargeSkin& s = large(state.range(0) != 0);
    const skins::SurfacePtr decoded = skins::loadImage(s.bg);
    for (auto _ : state) benchmark::DoNotOptimize(skins::to_blit_format(decoded.get()));
}
BENCHMARK(BM_LargeBackgroundConvert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The skin view's first picture over an already loaded catalog: drawing at
// the background's size, then the scale to the window.
void BM_LargeBackgroundFirstPicture(benchmark::State& state) {
    LargeSkin& s = large(state.range(0) != 0);
    SkinCatalog catalog = load_skins({s.dir}, s.dir);
    if (catalog.empty()) {
        state.SkipWithError("the skin did not load");
        return;
    }
    for (auto _ : state) {
        render::SkinView view;
        benchmark::DoNotOptimize(
            view.update(*catalog[0], catalog[0]->backgrounds[0], render::SkinViewInputs{}, WIN_W, WIN_H));
    }
}
BENCHMARK(BM_LargeBackgroundFirstPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvi
