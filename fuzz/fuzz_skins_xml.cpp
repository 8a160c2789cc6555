// Feeds arbitrary bytes as a downloaded skin's skin.xml, beside a few small
// images of its own (PNG with and without alpha, a BMP, a name that differs
// in letter case, a file one directory up), through the catalog loader. A
// loaded skin stays within its memory bound, draws, and takes controller data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "skins/catalog.h"
#include "support/skin_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace korvi;

constexpr skins::MemoryBounds BOUNDS{64u * 1024 * 1024, 128u * 1024 * 1024};

// One scratch tree for the whole run, removed at exit.
struct Scratch {
    fs::path root;
    fs::path skin_xml;
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "korvi-fuzz-skin-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        root = templ;
        const fs::path skin = root / "skins" / "pad";
        fs::create_directories(skin / "sub");
        testing::write_png(skin / "a.png", 6, 4, [](int x, int y) {
            return Rgba{x * 40, y * 60, 90, (x + y) % 2 ? 255 : 0};
        });
        testing::write_png(skin / "B.png", 3, 3, Rgba{10, 200, 30, 255}, true);
        testing::write_png(skin / "sub" / "c.png", 2, 5, Rgba{250, 250, 0, 128});
        testing::write_png(root / "skins" / "up.png", 4, 4, Rgba{0, 0, 255, 255});
        SDL_Surface* bmp = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 24, SDL_PIXELFORMAT_RGB24);
        if (!bmp) std::abort();
        SDL_FillRect(bmp, nullptr, SDL_MapRGB(bmp->format, 200, 100, 50));
        SDL_SaveBMP(bmp, (skin / "d.bmp").string().c_str());
        SDL_FreeSurface(bmp);
        skin_xml = skin / "skin.xml";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    {
        std::ofstream out(scratch.skin_xml, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const SkinCatalog catalog = load_skins({"skins"}, scratch.root.string(), BOUNDS);
    check(catalog_image_bytes(catalog) <= BOUNDS.per_catalog);
    for (const SkinPtr& skin : catalog) {
        check(skin && !skin->backgrounds.empty() && skin->image_bytes <= BOUNDS.per_skin);
        skin->parse_binary(std::span(data, size), skin->type);
        skin->resetCounters();
        skin->apply_pending_reset();
        const Background& bg = skin->backgrounds.front();
        if (static_cast<long long>(bg.width) * bg.height > 1024 * 1024) continue;
        SDL_Surface* target = testing::make_target(bg.width, bg.height);
        check(target != nullptr);
        skin->render(target, bg);
        SDL_FreeSurface(target);
    }
    return 0;
}
