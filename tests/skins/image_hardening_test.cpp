// Skin images are outside input: only formats whose header we read are
// decoded, letter case of names is forgiven the way the skins' makers' file
// systems forgive it, each file is decoded once per catalog, and a skin's
// pixels are bounded.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

#include "skin_test_util.h"
#include "skins/catalog.h"
#include "skins/image.h"
#include "skins/image_probe.h"
#include "skins/values.h"

namespace korvi::testing {
namespace {

void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 24-byte true-colour TGA of 65535 x 65535 at 32 bits: its pixel-buffer size
// overflows 32 bits, and the library's TGA reader writes far past its buffer.
const std::vector<unsigned char> CRASHING_TGA = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 0x28,
                                                 1, 2, 3, 4, 5, 6};

TEST(SkinImages, OnlyFormatsWithAHeaderWeReadAreDecoded) {
    TempDir tmp;
    write_png(tmp / "bg.png", 8, 8, Rgba{0, 0, 255, 255});
    write_png(tmp / "real.png", 4, 4, Rgba{255, 0, 0, 255});
    write_bytes(tmp / "crash.tga", CRASHING_TGA);
    write_bytes(tmp / "tga-named.png", CRASHING_TGA);
    fs::copy_file(tmp / "real.png", tmp / "png-named.tga");
    write_text_file(tmp / "vector.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='60000' height='60000'/>");
    write_skin_xml(tmp.path(), "<skin name='t' type='nes'><background name='B' image='bg.png'/>"
                               "<button name='a' image='crash.tga' x='0' y='0'/>"
                               "<button name='b' image='tga-named.png' x='0' y='0'/>"
                               "<button name='select' image='vector.svg' x='0' y='0'/>"
                               "<button name='start' image='png-named.tga' x='0' y='0'/></skin>");
    WarningCapture w;
    Skin skin((tmp / "skin.xml").string(), tmp.path().string());
    ASSERT_TRUE(skin.success);
    ASSERT_EQ(skin.buttons.size(), 1u);
    EXPECT_EQ(skin.buttons[0].name, "start");  // a PNG is a PNG whatever its name
    ASSERT_EQ(w.lines.size(), 3u);
    for (const std::string& line : w.lines) {
        EXPECT_TRUE(starts_with(line, "Warning - Error constructing Button: not a PNG, JPEG, GIF or BMP image"))
            << line;
    }
    EXPECT_THROW(skins::decode_image(CRASHING_TGA, "tga"), skins::SkinError);
}

// A 59-byte GIF whose frame header claims 255 x 11264 pixels: the library's
// decoder spent over a minute on it before giving up.
const std::vector<unsigned char> SLOW_GIF = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xA1, 0x00, 0x00, 0xFF, 0x00, 0x00,
    0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0xEA, 0xFF, 0xD8, 0xFF, 0x00,
    0x00, 0x2C, 0x00, 0x80, 0x80, 0x59, 0x80, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0xEA,
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x6F, 0x00, 0x00, 0x05, 0x00, 0x3B};

TEST(SkinImages, HeadersClaimingMorePixelsThanTheFileCanHoldAreRefused) {
    EXPECT_THROW(skins::decode_image(std::span(SLOW_GIF.data(), SLOW_GIF.size()), "slow.gif"), skins::SkinError);
    // One colour compresses far, and still loads.
    TempDir tmp;
    write_png(tmp / "wide.png", 3000, 2000, Rgba{9, 9, 9, 255}, true);
    EXPECT_LT(static_cast<long long>(fs::file_size(tmp / "wide.png")) * 200, 3000LL * 2000);
    auto img = skins::loadImage((tmp / "wide.png").string());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->w, 3000);
}

// An 81-byte GIF: our reading finds a frame of 0 x 255; the library's decoder,
// which looks for the next image separator byte by byte after a frame it
// cannot use, finds one of 24576 x 65376 and filled 1.6 GB with it.
const std::vector<unsigned char> RESYNC_GIF = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xa1, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00,
    0x42, 0x4d, 0xaa, 0x00, 0x00, 0x00, 0x00, 0x06, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c,
    0x00, 0x00, 0x00, 0xa1, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x42, 0x4d, 0xaa, 0x00, 0x00, 0x00, 0x00,
    0x06, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60,
    0xff, 0x27, 0x00, 0x01, 0x00, 0x00, 0x00, 0x60, 0x60, 0x00, 0x01, 0x0f, 0x40};

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(SkinImages, ADecoderGetsNoSurfaceLargerThanTheHeaderWeRead) {
    const long before = peak_rss_kib();
    EXPECT_THROW(skins::decode_image(std::span(RESYNC_GIF.data(), RESYNC_GIF.size()), "resync.gif"), skins::SkinError);
    EXPECT_LT(peak_rss_kib() - before, 256L * 1024) << "the decoder's frame was allocated";
    // The cap lasts only for the decode: a big surface afterwards is made as before.
    skins::SurfacePtr big(SDL_CreateRGBSurfaceWithFormat(0, 4096, 4096, 32, SDL_PIXELFORMAT_ARGB8888));
    EXPECT_NE(big, nullptr);
}

// A GIF whose frame asks for an LZW minimum code size of 1: the library's
// decoder frees a pointer it never allocated on it.
const std::vector<unsigned char> CODE_SIZE_ONE_GIF = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x0b, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00,
    0x00, 0x0a, 0x04, 0x05, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x61, 0x02, 0x0b, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
    0x0a, 0x04, 0x05, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x3e, 0x3b, 0x3e, 0x3b,
    0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b,
    0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x25, 0x2e, 0x44, 0x49,
    0x43, 0x3c, 0xff, 0xd8, 0xff, 0xff, 0xd9, 0x00, 0x75, 0xff, 0xc3, 0x48, 0x37, 0x3d, 0x3e, 0x3b, 0xff,
    0xdb, 0x00, 0x43, 0x09, 0x0a, 0x0b, 0x0b, 0x3b, 0x3b, 0x3b, 0x25, 0x2e, 0x44, 0x49, 0x0a, 0x0b, 0x50,
    0x89, 0x4e, 0x00, 0x00, 0x00, 0x46, 0x1c, 0x3b, 0x28, 0x22, 0x28, 0x3b, 0x3b, 0x3b, 0x3b, 0x3b, 0x49,
    0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0xa1, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x02, 0x01, 0x01, 0x01, 0x00, 0x02, 0x3b};

TEST(SkinImages, GifCodeSizesOutsideTwoToEightAreRefused) {
    EXPECT_THROW(skins::decode_image(std::span(CODE_SIZE_ONE_GIF.data(), CODE_SIZE_ONE_GIF.size()), "c1.gif"),
                 skins::SkinError);
    EXPECT_FALSE(skins::probe_image(CODE_SIZE_ONE_GIF));
}

TEST(SkinImages, NamesDifferingInLetterCaseFindTheirFile) {
    TempDir tmp;
    fs::create_directories(tmp / "IMG");
    write_png(tmp / "Background.PNG", 20, 10, Rgba{0, 0, 255, 255});
    write_png(tmp / "IMG" / "a.png", 4, 4, Rgba{255, 0, 0, 255});
    write_png(tmp / "c.png", 4, 4, Rgba{255, 0, 0, 255});
    write_png(tmp / "C.png", 4, 4, Rgba{0, 255, 0, 255});
    write_png(tmp / "d.png", 4, 4, Rgba{255, 0, 0, 255});
    write_png(tmp / "D.png", 4, 4, Rgba{0, 255, 0, 255});
    write_skin_xml(tmp.path(), "<skin name='t' type='nes'><background name='B' image='background.png'/>"
                               "<button name='a' image='img\\A.png' x='0' y='0'/>"
                               "<button name='b' image='./Img/../img/a.PNG' x='0' y='0'/>"
                               "<button name='select' image='c.png' x='0' y='0'/>"
                               "<button name='start' image='d.PNG' x='0' y='0'/></skin>");
    WarningCapture w;
    Skin skin((tmp / "skin.xml").string(), tmp.path().string());
    ASSERT_TRUE(skin.success);
    ASSERT_EQ(skin.buttons.size(), 3u);
    EXPECT_EQ(skin.backgrounds[0].width, 20);
    EXPECT_EQ(pixel_at(skin.buttons[0].img.get(), 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(skin.buttons[2].name, "select");
    EXPECT_EQ(pixel_at(skin.buttons[2].img.get(), 0, 0), (Rgba{255, 0, 0, 255}));  // the exact name first
    // d.PNG matches d.png and D.png alike: neither is taken.
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "Warning - Button image not found: " + (tmp / "d.PNG").string());
}

// The shape of a real pack: 67 backgrounds drawn from 13 files.
TEST(SkinImages, EachFileIsDecodedOncePerCatalog) {
    TempDir tmp;
    const fs::path dir = tmp / "skins" / "gc";
    fs::create_directories(dir);
    constexpr int FILES = 13, BACKGROUNDS = 67, W = 640, H = 520;
    for (int f = 0; f < FILES; ++f) write_png(dir / ("bg" + std::to_string(f) + ".png"), W, H, Rgba{f, 0, 0, 255});
    write_png(dir / "btn.png", 10, 10, Rgba{255, 0, 0, 128});
    std::string xml = "<skin name='pack' type='gc'>";
    for (int b = 0; b < BACKGROUNDS; ++b)
        xml += "<background name='b" + std::to_string(b) + "' image='bg" + std::to_string(b % FILES) + ".png'/>";
    xml += "<button name='a' image='btn.png' x='0' y='0'/><button name='b' image='btn.png' x='5' y='0'/>";
    xml += "<button name='x' image='btn.png' x='0' y='0' width='20' height='20'/></skin>";
    write_skin_xml(dir, xml);
    SkinCatalog catalog = load_skins({"skins"}, tmp.path().string());
    ASSERT_EQ(catalog.size(), 1u);
    const Skin& skin = *catalog[0];
    ASSERT_EQ(skin.backgrounds.size(), static_cast<std::size_t>(BACKGROUNDS));
    EXPECT_EQ(skin.backgrounds[0].img.get(), skin.backgrounds[FILES].img.get());
    EXPECT_NE(skin.backgrounds[0].img.get(), skin.backgrounds[1].img.get());
    EXPECT_EQ(pixel_at(skin.backgrounds[FILES + 5].img.get(), 3, 3), (Rgba{5, 0, 0, 255}));
    EXPECT_EQ(skin.buttons[0].img.get(), skin.buttons[1].img.get());
    const std::size_t expected = std::size_t{FILES} * W * H * 4 + 10 * 10 * 4 + 20 * 20 * 4;
    EXPECT_EQ(catalog_image_bytes(catalog), expected);
    EXPECT_EQ(skin.image_bytes, expected);
    std::cout << "catalog pixels: " << catalog_image_bytes(catalog) << " bytes for " << BACKGROUNDS
              << " backgrounds (one copy per background: " << std::size_t{BACKGROUNDS} * W * H * 4 << ")\n";
}

TEST(SkinImages, ASkinOverItsMemoryBoundIsRefusedAndTheRestLoads) {
    TempDir tmp;
    const fs::path big = tmp / "skins" / "big", small = tmp / "skins" / "small";
    fs::create_directories(big);
    fs::create_directories(small);
    for (const fs::path& d : {big, small}) write_png(d / "bg.png", 16, 16, Rgba{0, 0, 255, 255});
    write_png(big / "dot.png", 1, 1, Rgba{255, 0, 0, 255});
    // Each button is a 400 x 400 (or 401 x 401) surface from a one-pixel file; one size
    // shared by many buttons counts once.
    std::string xml = "<skin name='big' type='nes'><background name='B' image='bg.png'/>";
    for (const char* size : {"400", "400", "400", "401"})
        xml += std::string("<button name='a' image='dot.png' x='0' y='0' width='") + size + "' height='" + size + "'/>";
    write_skin_xml(big, xml + "</skin>");
    write_skin_xml(small, "<skin name='small' type='nes'><background name='B' image='bg.png'/></skin>");

    skins::MemoryBounds one_size{.per_skin = 1024 * 1024, .per_catalog = 64 * 1024 * 1024};
    {
        WarningCapture w;
        SkinCatalog catalog = load_skins({"skins"}, tmp.path().string(), one_size);
        ASSERT_EQ(catalog.size(), 1u);
        EXPECT_EQ(catalog[0]->name, "small");
        ASSERT_EQ(w.lines.size(), 1u);
        EXPECT_TRUE(starts_with(w.lines[0], "Warning - Skin not loaded, its images need more than 1 MiB"))
            << w.lines[0];
    }
    skins::MemoryBounds two_sizes{.per_skin = 2 * 1024 * 1024, .per_catalog = 64 * 1024 * 1024};
    EXPECT_EQ(load_skins({"skins"}, tmp.path().string(), two_sizes).size(), 2u);
    // The catalog's bound holds across skins: the big one fills it, the next is refused.
    const std::size_t big_bytes = 400 * 400 * 4 + 401 * 401 * 4 + 16 * 16 * 4 + 4;
    skins::MemoryBounds small_catalog{.per_skin = 2 * 1024 * 1024, .per_catalog = big_bytes + 16 * 16 * 4 - 1};
    WarningCapture w;
    SkinCatalog catalog = load_skins({"skins"}, tmp.path().string(), small_catalog);
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0]->name, "big");
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].find("the bound of all skins"), std::string::npos) << w.lines[0];
}

}  // namespace
}  // namespace korvi::testing
