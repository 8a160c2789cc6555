// Pixel memory of a catalog whose skin names a few image files for many
// backgrounds: 67 backgrounds and the buttons of a controller drawn from 13 PNG
// files. Each distinct file is decoded once per load and its surface shared;
// the counters give the bytes held that way ("shared_MiB") and what a decode
// per use would hold ("per_use_MiB").
//
// Then a whole pack: that skin, four variant skins beside it drawing on its
// files through '../shared/...' and '..\\shared\\...', and 20 busy skins of
// their own; and the loads a hostile skin can make slow (many background
// names, many missing images in a full folder, one refused file named by many
// buttons).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "skins/catalog.h"
#include "skins/image_store.h"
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
// `images` is the path prefix of the image texts ('' for the skin's own files).
std::string shared_pack_xml(const std::string& name, const std::string& images, char sep);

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
    testing::write_skin_xml(dir, shared_pack_xml("Shared", "", '/'));
}

std::string shared_pack_xml(const std::string& name, const std::string& images, char sep) {
    std::string xml = "<?xml version=\"1.0\"?>\n<skin name=\"" + name + "\" type=\"gamecube\" author=\"Bench\">\n";
    for (int i = 0; i < kBackgrounds; ++i)
        xml += "  <background name=\"Colour " + std::to_string(i) + "\" image=\"" + images + "bg" +
               std::to_string(i % kBackgroundFiles) + ".png\"/>\n";
    const struct {
        const char* name;
        const char* file;
    } elements[] = {{"a", "abxy.png"},   {"b", "abxy.png"},    {"x", "abxy.png"},    {"y", "abxy.png"},
                    {"up", "dpad.png"},  {"down", "dpad.png"}, {"left", "dpad.png"}, {"right", "dpad.png"},
                    {"l", "trigger.png"}, {"r", "trigger.png"}, {"z", "trigger.png"}, {"start", "start.png"}};
    const std::string img = images + "img" + sep;
    int x = 20;
    for (const auto& e : elements) {
        xml += "  <button name=\"" + std::string(e.name) + "\" image=\"" + img + e.file + "\" x=\"" +
               std::to_string(x) + "\" y=\"40\"/>\n";
        x += 70;
    }
    xml += "  <stick xname=\"lstick_x\" yname=\"lstick_y\" image=\"" + img +
           "stick.png\" x=\"200\" y=\"300\" xrange=\"30\" yrange=\"30\"/>\n";
    xml += "  <stick xname=\"cstick_x\" yname=\"cstick_y\" image=\"" + img +
           "stick.png\" x=\"600\" y=\"300\" xrange=\"30\" yrange=\"30\"/>\n";
    xml += "</skin>\n";
    return xml;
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

// The shared skin, its four variants (two naming its files with '/', two with
// '\\'), and 20 busy skins of 640 x 360 with 20 elements each.
void BM_PackWithSiblingSkins(benchmark::State& state) {
    TempDir tmp;
    const testing::fs::path root = tmp / "skins";
    write_shared_image_pack(root / "shared");
    for (int v = 0; v < 4; ++v) {
        const char sep = v % 2 ? '\\' : '/';
        const std::string prefix = std::string("..") + sep + "shared" + sep;
        testing::write_skin_xml(root / ("variant" + std::to_string(v)),
                                shared_pack_xml("Variant " + std::to_string(v), prefix, sep));
    }
    testing::write_skin_pack(root / "busy", 20);
    std::size_t bytes = 0, skins = 0;
    for (auto _ : state) {
        SkinCatalog c = load_skins({"skins"}, tmp.path().string());
        state.PauseTiming();
        skins = c.size();
        bytes = catalog_image_bytes(c);
        state.ResumeTiming();
        benchmark::DoNotOptimize(c);
    }
    if (skins != 25) state.SkipWithError("the pack did not load whole");
    state.counters["skins"] = static_cast<double>(skins);
    state.counters["image_MiB"] = static_cast<double>(bytes) / kMiB;
}
BENCHMARK(BM_PackWithSiblingSkins)->Unit(benchmark::kMillisecond);

// One skin of many distinct background names over one small image.
void BM_ManyBackgroundNames(benchmark::State& state) {
    TempDir tmp;
    const int names = static_cast<int>(state.range(0));
    testing::write_png(tmp / "bg.png", 2, 2, Rgba{0, 0, 0, 255});
    std::string xml = "<skin name=\"many\" type=\"nes\">";
    for (int i = 0; i < names; ++i) xml += "<background name=\"n" + std::to_string(i) + "\" image=\"bg.png\"/>";
    testing::write_skin_xml(tmp.path(), xml + "</skin>");
    for (auto _ : state) {
        Skin skin((tmp / "skin.xml").string(), tmp.path().string());
        if (skin.backgrounds.size() != static_cast<std::size_t>(names)) state.SkipWithError("backgrounds lost");
    }
}
BENCHMARK(BM_ManyBackgroundNames)->Arg(20000)->Unit(benchmark::kMillisecond);

// Names found in no letter case, in a folder of many files: each directory is
// listed and folded once.
void BM_MissingNamesInAFullFolder(benchmark::State& state) {
    TempDir tmp;
    const int files = static_cast<int>(state.range(0));
    for (int i = 0; i < files; ++i) std::ofstream(tmp / ("File" + std::to_string(i) + ".png")).put('x');
    for (auto _ : state) {
        skins::ImageStore store;
        int found = 0;
        for (int i = 0; i < 5000; ++i) found += store.resolve(tmp.path().string(), "gone" + std::to_string(i) + ".png") ? 1 : 0;
        if (found != 0) state.SkipWithError("a missing name was found");
    }
}
BENCHMARK(BM_MissingNamesInAFullFolder)->Arg(5000)->Unit(benchmark::kMillisecond);

// A 64 MiB file whose header names a size past the bounds, named by 50 buttons.
void BM_RefusedFileNamedByManyButtons(benchmark::State& state) {
    TempDir tmp;
    testing::write_png(tmp / "bg.png", 2, 2, Rgba{0, 0, 0, 255});
    {
        // A PNG header of 60000 x 60000, then zeros: read whole, then refused.
        std::ofstream big(tmp / "big.png", std::ios::binary);
        const unsigned char header[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H',
                                        'D',  'R', 0,   0,   0xEA, 0x60, 0,    0,    0xEA, 0x60, 8, 6, 0, 0, 0};
        big.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    testing::fs::resize_file(tmp / "big.png", 64u * 1024 * 1024);
    std::string xml = "<skin name=\"refused\" type=\"nes\"><background name=\"B\" image=\"bg.png\"/>";
    for (int i = 0; i < 50; ++i) xml += "<button name=\"a\" image=\"big.png\" x=\"0\" y=\"0\"/>";
    testing::write_skin_xml(tmp.path(), xml + "</skin>");
    for (auto _ : state) {
        Skin skin((tmp / "skin.xml").string(), tmp.path().string());
        if (!skin.buttons.empty()) state.SkipWithError("the refused file loaded");
    }
}
BENCHMARK(BM_RefusedFileNamedByManyButtons)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi
