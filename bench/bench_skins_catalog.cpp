// Pixel memory of a catalog whose skin names a few image files for many
// backgrounds: 67 backgrounds and the buttons of a controller drawn from 13 PNG
// files. Each distinct file is decoded once per load and its surface shared;
// the counters give the bytes held that way ("shared_MiB") and what a decode
// per use would hold ("per_use_MiB").
#include <benchmark/benchmark.h>

#include <string>

#include "skins/catalog.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"

namespace korvi {
namespace {

using testing::TempDir;

constexpr int kBackgroundFiles = 8;
constexpr int kBackgrounds = 67;
constexpr double kMiB = 1024.0 * 1024.0;

// 8 backgrounds of about 1000 x 700 and 5 button images, one skin.xml with 67
// backgrounds that cycle through the 8 files, as colour variants of a pack do.
void write_shared_image_pack(const testing::fs::path& dir) {
    for (int i = 0; i < kBackgroundFiles; ++i) {
        const int w = 960 + 16 * i, h = 680 + 8 * i;
        testing::write_png(dir / ("bg" + std::to_string(i) + ".png"), w, h,
                           [i](int x, int y) { return Rgba{(x + 31 * i) % 256, y % 256, 96, 255}; });
    }
    const struct {
        const char* file;
        int size;
    } buttons[] = {{"abxy.png", 72}, {"dpad.png", 48}, {"trigger.png", 96}, {"start.png", 32}, {"stick.png", 64}};
    for (const auto& b : buttons)
        testing::write_png(dir / "img" / b.file, b.size, b.size, [s = b.size](int x, int y) {
            const int dx = 2 * x - s, dy = 2 * y - s;
            return dx * dx + dy * dy < s * s ? Rgba{230, 60, 60, 255} : Rgba{0, 0, 0, 0};
        });
    std::string xml = "<?xml version=\"1.0\"?>\n<skin name=\"Shared\" type=\"gamecube\" author=\"Bench\">\n";
    for (int i = 0; i < kBackgrounds; ++i)
        xml += "  <background name=\"Colour " + std::to_string(i) + "\" image=\"bg" +
               std::to_string(i % kBackgroundFiles) + ".png\"/>\n";
    const struct {
        const char* name;
        const char* file;
    } elements[] = {{"a", "abxy.png"},   {"b", "abxy.png"},    {"x", "abxy.png"},    {"y", "abxy.png"},
                    {"up", "dpad.png"},  {"down", "dpad.png"}, {"left", "dpad.png"}, {"right", "dpad.png"},
                    {"l", "trigger.png"}, {"r", "trigger.png"}, {"z", "trigger.png"}, {"start", "start.png"}};
    int x = 20;
    for (const auto& e : elements) {
        xml += "  <button name=\"" + std::string(e.name) + "\" image=\"img/" + e.file + "\" x=\"" + std::to_string(x) +
               "\" y=\"40\"/>\n";
        x += 70;
    }
    xml += "  <stick xname=\"lstick_x\" yname=\"lstick_y\" image=\"img/stick.png\" x=\"200\" y=\"300\" xrange=\"30\" "
           "yrange=\"30\"/>\n";
    xml += "  <stick xname=\"cstick_x\" yname=\"cstick_y\" image=\"img/stick.png\" x=\"600\" y=\"300\" xrange=\"30\" "
           "yrange=\"30\"/>\n";
    xml += "</skin>\n";
    testing::write_skin_xml(dir, xml);
}

std::size_t surface_bytes(const skins::SharedSurface& s) {
    return s ? static_cast<std::size_t>(s->h) * static_cast<std::size_t>(s->pitch) : 0;
}

// Every use of an image counted again, as one decode per background and element would hold.
std::size_t per_use_bytes(const SkinCatalog& skins) {
    std::size_t bytes = 0;
    for (const SkinPtr& skin : skins) {
        for (const Background& b : skin->backgrounds) bytes += surface_bytes(b.img);
        for (const auto& e : skin->details) bytes += surface_bytes(e.img);
        for (const auto& e : skin->buttons) bytes += surface_bytes(e.img);
        for (const auto& e : skin->rangebuttons) bytes += surface_bytes(e.img);
        for (const auto& e : skin->sticks) bytes += surface_bytes(e.img);
        for (const auto& e : skin->analogs) bytes += surface_bytes(e.img);
    }
    return bytes;
}

void BM_CatalogMemory67Backgrounds13Files(benchmark::State& state) {
    TempDir tmp;
    write_shared_image_pack(tmp / "skins" / "shared");
    std::size_t shared = 0, per_use = 0, backgrounds = 0, skins = 0;
    for (auto _ : state) {
        SkinCatalog c = load_skins({"skins"}, tmp.path().string());
        state.PauseTiming();
        skins = c.size();
        shared = catalog_image_bytes(c);
        per_use = per_use_bytes(c);
        backgrounds = 0;
        for (const SkinPtr& s : c) backgrounds += s->backgrounds.size();
        state.ResumeTiming();
        benchmark::DoNotOptimize(c);
    }
    if (skins != 1 || backgrounds != kBackgrounds) state.SkipWithError("the pack did not load whole");
    state.counters["skins"] = static_cast<double>(skins);
    state.counters["backgrounds"] = static_cast<double>(backgrounds);
    state.counters["shared_MiB"] = static_cast<double>(shared) / kMiB;
    state.counters["per_use_MiB"] = static_cast<double>(per_use) / kMiB;
}
BENCHMARK(BM_CatalogMemory67Backgrounds13Files)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi
