// What a stranger's skin can make one catalog load cost: one decode and one
// charge per file however its path is spelt, failures not repeated, PNG text
// and JPEG scans bounded, counters' text charged, GIFs charged by their frame,
// and unreadable folders reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL_image.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "skin_test_util.h"
#include "support/portable.h"
#include "skins/catalog.h"
#include "skins/image.h"
#include "skins/image_store.h"
#include "skins/values.h"

namespace korvi::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Byte bounds below are given in KiB, so 64 * KiB is 65,536 bytes.
constexpr std::size_t KiB = 1024;

// Reads the whole file in binary mode, so no bytes are translated; a file that cannot be opened
// yields an empty vector.
Bytes read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes exactly as given, with no text-mode translation, so hand-built image bytes
// reach the disk unchanged.
void write_file_bytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Any spelling that decoded the file again would charge another full copy and break the bounds set
// below, so a clean load proves one decode.
TEST(SkinLoadBounds, EverySpellingOfAFilesPathIsOneImage) {
    TempDir tmp;
    const fs::path base = tmp / "skins" / "base";
    fs::create_directories(base / "sub");
    constexpr int W = 256, H = 256;
    constexpr std::size_t ONE = std::size_t{W} * H * 4;
    // Each pixel holds its own x and y, so reading (200, 30) later shows which image and which
    // position a background really shows.
    write_png(base / "big.png", W, H, [](int x, int y) { return Rgba{x, y, 7, 255}; });
    // Four spellings of one file in one skin, two of them scaled alike.
    write_skin_xml(base, "<skin name='base' type='nes'><background name='A' image='big.png'/>"
                         "<background name='B' image='./big.png'/><background name='C' image='.//big.png'/>"
                         "<background name='D' image='sub/../big.png'/>"
                         "<button name='a' image='./big.png' x='0' y='0' width='10' height='10'/>"
                         "<button name='b' image='sub\\..\\big.png' x='0' y='0' width='10' height='10'/></skin>");
    // Sibling skins of a pack name the base skin's images.
    for (const char* sibling : {"../base/big.png", "..\\base\\big.png"}) {
        // sibling[2] is the separator after "..": '/' names the folder "slash", '\\' names it
        // "backslash".
        const fs::path dir = tmp / "skins" / (sibling[2] == '/' ? "slash" : "backslash");
        fs::create_directories(dir);
        write_skin_xml(dir, std::string("<skin name='") + dir.filename().string() +
                                "' type='nes'><background name='A' image='" + sibling + "'/></skin>");
    }
    // ONE is 256 * 256 * 4 = 262,144 bytes, so each bound is 393,216: one decode plus small scaled
    // copies fit, but a second decode (524,288) does not.
    const skins::MemoryBounds bounds{.per_skin = ONE + ONE / 2, .per_catalog = ONE + ONE / 2};
    WarningCapture w;
    SkinCatalog catalog = load_skins({"skins"}, tmp.path().string(), bounds);
    // front() is only streamed when the expectation fails, that is when lines is not empty.
    EXPECT_TRUE(w.lines.empty()) << w.lines.front();
    // Three skins: base, slash and backslash.
    ASSERT_EQ(catalog.size(), 3u);
    const SkinPtr skin = find_skin(catalog, "skins/base");
    ASSERT_TRUE(skin);
    ASSERT_EQ(skin->backgrounds.size(), 4u);
    ASSERT_EQ(skin->buttons.size(), 2u);
    const SDL_Surface* one = skin->backgrounds[0].img.get();
    // Every background in all three skins, whichever spelling and whichever skin named it, points
    // at the one decoded surface.
    for (const SkinPtr& s : catalog)
        for (const Background& b : s->backgrounds) EXPECT_EQ(b.img.get(), one) << s->name << " " << b.name;
    // Both buttons ask for 10 x 10, so one scaled surface serves both spellings.
    EXPECT_EQ(skin->buttons[0].img.get(), skin->buttons[1].img.get());
    EXPECT_EQ(pixel_at(skin->backgrounds[3].img.get(), 200, 30), (Rgba{200, 30, 7, 255}));
    // One decode plus one 10 x 10 ARGB copy: 262,144 + 400 = 262,544; the sibling skins add
    // nothing to the catalog total.
    EXPECT_EQ(catalog_image_bytes(catalog), ONE + 10 * 10 * 4);
    // The base skin is charged the same 262,544: the duplicate spellings add nothing to its own
    // count.
    EXPECT_EQ(skin->image_bytes, ONE + 10 * 10 * 4);
}

// The store remembers a failed path, and every later request for it throws the same error without
// touching the file.
TEST(SkinLoadBounds, AFailedFileFailsAgainWithoutBeingRead) {
    TempDir tmp;
    // Plain text fails to decode, so the first request must throw.
    write_text_file(tmp / "bad.png", "not an image at all");
    skins::ImageStore store;
    skins::ImageStore::Account account;
    std::string first;
    try {
        store.file((tmp / "bad.png").string(), account);
        FAIL() << "a text file decoded";
    } catch (const skins::SkinError& e) {
        first = e.what();
    }
    // Were it read again it would load now: the failure is what the load remembers.
    write_png(tmp / "bad.png", 4, 4, Rgba{1, 2, 3, 255});
    // "./bad.png" is a second spelling of the same file, so the remembered failure must match
    // after normalisation too.
    for (const char* spelling : {"bad.png", "./bad.png"}) {
        try {
            store.file((tmp / spelling).string(), account);
            ADD_FAILURE() << spelling << " was read again";
        } catch (const skins::SkinError& e) {
            // The identical message shows the remembered error was rethrown, not a fresh decode of
            // the now valid PNG.
            EXPECT_EQ(e.what(), first);
        }
    }
    // A new store has no memory of the failure, so it reads the rewritten 4 x 4 PNG and succeeds.
    skins::ImageStore next_load;
    EXPECT_EQ(next_load.file((tmp / "bad.png").string(), account).argb->w, 4);
}

// A chunk with its length and CRC.
Bytes png_chunk(const char* type, const Bytes& data) {
    Bytes out;
    const auto n = static_cast<std::uint32_t>(data.size());
    // The chunk length is written big-endian, most significant byte first, as PNG requires.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(n >> s));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The PNG CRC covers the chunk type and data but not the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
    return out;
}

// Compressed text of `size` bytes that deflates to a few kilobytes.
Bytes ztxt_data(std::size_t size) {
    // A run of one repeated byte compresses to a few kilobytes whatever its size.
    Bytes text(size, 'a');
    // compressBound gives the worst-case output size; the buffer is trimmed to the real size
    // afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(size));
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, text.data(), static_cast<uLong>(size), 9);
    // Keyword, its terminator, compression method 0, then the stream.
    packed.resize(packed_size);
    packed.insert(packed.begin(), {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0});
    return packed;
}

TEST(SkinLoadBounds, PngTextAndUnknownChunksAreNotInflated) {
    TempDir tmp;
    write_png(tmp / "dot.png", 1, 1, Rgba{10, 20, 30, 255});
    const Bytes plain = read_bytes(tmp / "dot.png");
    // 8 signature bytes, plus 12 bytes of length, type and CRC, plus 13 bytes of IHDR data gives
    // 33, so the new chunks go right after IHDR.
    constexpr std::size_t IHDR_END = 8 + 12 + 13;
    const Bytes text = ztxt_data(7'000'000);  // under the PNG library's own limit of a chunk
    Bytes file(plain.begin(), plain.begin() + IHDR_END);
    // Each compressed chunk framed as a zTXt chunk.
    for (int k = 0; k < 48; ++k) {
        // 48 chunks of 7,000,000 bytes each would inflate to 336,000,000 bytes if the decoder
        // expanded them.
        const Bytes c = png_chunk("zTXt", text);
        file.insert(file.end(), c.begin(), c.end());
    }
    // A plain tEXt chunk and an unknown ancillary chunk (lower-case first letter) must be passed
    // over as well.
    for (const Bytes& c : {png_chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}), png_chunk("vpAg", Bytes(9, 0))})
        file.insert(file.end(), c.begin(), c.end());
    // The rest of the original file, its image data and IEND, follows the inserted chunks.
    file.insert(file.end(), plain.begin() + IHDR_END, plain.end());
    // Keeping the file under 2 MiB means any large rise in peak memory can only come from
    // inflating text.
    ASSERT_LT(file.size(), 2u * 1024 * 1024);

    // Peak RSS only rises, so the difference is the decode's new high-water mark; 64 MiB is far
    // below the 336 MB full inflation.
    const long before = peak_rss_kib();
    skins::SurfacePtr img = skins::decode_image(file, "text.png");
    EXPECT_LT(peak_rss_kib() - before, 64L * 1024) << "the text chunks were inflated";
    ASSERT_TRUE(img);
    EXPECT_EQ(img->w, 1);
    EXPECT_EQ(pixel_at(img.get(), 0, 0), (Rgba{10, 20, 30, 255}));
}

TEST(SkinLoadBounds, PngTransparencyChunksStillCount) {
    // A paletted 2 x 1 PNG whose tRNS makes index 0 see-through, with text
    // around it: tRNS is ancillary too, and kept.
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes row = {0, 0, 1};  // filter type, then the indices
    uLongf packed_size = compressBound(static_cast<uLong>(row.size()));
    Bytes packed(packed_size);
    compress2(packed.data(), &packed_size, row.data(), static_cast<uLong>(row.size()), 9);
    packed.resize(packed_size);
    // IHDR: width 2, height 1, 8-bit indices, colour type 3 (paletted). PLTE makes index 0 red and
    // index 1 blue, and tRNS gives index 0 alpha 0.
    for (const Bytes& c : {png_chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 3, 0, 0, 0}), png_chunk("tEXt", {'a', 0, 'b'}),
                           png_chunk("PLTE", {255, 0, 0, 0, 0, 255}), png_chunk("tRNS", {0}),
                           png_chunk("zTXt", ztxt_data(100)), png_chunk("IDAT", packed), png_chunk("IEND", {})})
        file.insert(file.end(), c.begin(), c.end());
    skins::SurfacePtr img = skins::decode_image(file, "key.png");
    // Transparency is checked after conversion to the blit format, where alpha comes from tRNS.
    skins::SurfacePtr argb = skins::to_blit_format(img.get());
    EXPECT_EQ(pixel_at(argb.get(), 0, 0).a, 0);
    EXPECT_EQ(pixel_at(argb.get(), 1, 0), (Rgba{0, 0, 255, 255}));
}

TEST(SkinLoadBounds, JpegsOfTooManyScansAreRefused) {
    // A solid 16 x 16 ARGB surface gives a real baseline JPEG of one scan.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_TRUE(s);
    SDL_FillRect(s, nullptr, 0xFF336699);
    TempDir tmp;
    ASSERT_EQ(IMG_SaveJPG(s, (tmp / "a.jpg").string().c_str(), 90), 0);
    SDL_FreeSurface(s);
    const Bytes real = read_bytes(tmp / "a.jpg");
    ASSERT_TRUE(skins::probe_image(real));
    EXPECT_EQ(skins::probe_image(real)->scans, 1);
    EXPECT_TRUE(skins::decode_image(real, "a.jpg"));
    // Scans without data before the end of the image: each one a pass for the decoder.
    Bytes many(real.begin(), real.end() - 2);
    // Each 10-byte segment is an SOS marker with no data, so the count becomes 1 + 2000 = 2001.
    for (int k = 0; k < 2000; ++k) many.insert(many.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    // The end-of-image marker, removed above, goes back at the end.
    many.insert(many.end(), {0xFF, 0xD9});
    EXPECT_EQ(skins::probe_image(many)->scans, 2001);
    try {
        skins::decode_image(many, "many.jpg");
        FAIL() << "decoded";
    } catch (const skins::SkinError& e) {
        // The message names both the count found and the limit of 100.
        EXPECT_THAT(e.what(), HasSubstr("2001 scans, more than 100"));
    }
}

TEST(SkinLoadBounds, AGifIsChargedByItsFrameNotItsScreen) {
    TempDir tmp;
    // A one-pixel frame on a 4096 x 4096 screen.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x10, 0x00, 0x10, 0x80, 0, 0,
                       255, 0, 0, 0, 0, 255,
                       0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00,
                       2, 2, 0x4C, 0x01, 0, 0x3B};
    write_file_bytes(tmp / "dot.gif", gif);
    write_skin_xml(tmp.path(), "<skin name='g' type='nes'><background name='B' image='dot.gif'/></skin>");
    // 64 KiB is 65,536 bytes, while a 4096 x 4096 screen at 4 bytes a pixel would need 67,108,864,
    // so only a frame-sized charge can fit.
    skins::ImageStore store({.per_skin = 64 * KiB, .per_catalog = 64 * KiB});
    WarningCapture w;
    Skin skin((tmp / "skin.xml").string(), tmp.path().string(), std::nullopt, store);
    EXPECT_TRUE(w.lines.empty()) << w.lines.front();
    ASSERT_TRUE(skin.success);
    // Width 1 shows that the frame, not the logical screen, sizes the background.
    EXPECT_EQ(skin.backgrounds[0].width, 1);
    EXPECT_EQ(pixel_at(skin.backgrounds[0].img.get(), 0, 0), (Rgba{0, 0, 255, 255}));
    // One pixel at 4 bytes.
    EXPECT_EQ(skin.image_bytes, 4u);
}

// The two skins differ only in counter size, so the big skin's refusal must come from the charge
// for its counters' text.
TEST(SkinLoadBounds, CountersTextCountsToTheSkinsBound) {
    TempDir tmp;
    write_png(tmp / "skins" / "big" / "bg.png", 4, 4, Rgba{0, 0, 0, 255});
    write_png(tmp / "skins" / "small" / "bg.png", 4, 4, Rgba{0, 0, 0, 255});
    // Three identical counters with the given size attribute and a fixed prefix.
    auto counters = [](const char* size) {
        std::string xml;
        for (int k = 0; k < 3; ++k)
            xml += std::string("<counter name='a' x='0' y='0' size='") + size + "' prefix='Presses of A'/>";
        return xml;
    };
    write_skin_xml(tmp / "skins" / "big",
                   "<skin name='big' type='nes'><background name='B' image='bg.png'/>" + counters("200") + "</skin>");
    write_skin_xml(tmp / "skins" / "small",
                   "<skin name='small' type='nes'><background name='B' image='bg.png'/>" + counters("12") + "</skin>");
    WarningCapture w;
    SkinCatalog catalog =
        load_skins({"skins"}, tmp.path().string(), {.per_skin = 1024 * KiB, .per_catalog = 1024 * KiB});
    ASSERT_EQ(catalog.size(), 1u);
    // Only the small skin survives, with all three counters kept.
    EXPECT_EQ(catalog[0]->name, "small");
    EXPECT_EQ(catalog[0]->counters.size(), 3u);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_TRUE(starts_with(w.lines[0], "Warning - Skin not loaded, its images need more than 1 MiB")) << w.lines[0];
}

TEST(SkinLoadBounds, TheFirstOfManyBackgroundNamesWins) {
    TempDir tmp;
    write_png(tmp / "a.png", 2, 2, Rgba{1, 0, 0, 255});
    write_png(tmp / "b.png", 3, 3, Rgba{2, 0, 0, 255});
    std::string xml = "<skin name='t' type='nes'>";
    // Fifty distinct names n0 to n49, all from the 2 x 2 a.png.
    for (int k = 0; k < 50; ++k) xml += "<background name='n" + std::to_string(k) + "' image='a.png'/>";
    // The first "gone" fails on a missing file; the second, from the 3 x 3 b.png, may still take
    // the name.
    xml += "<background name='gone' image='missing.png'/><background name='gone' image='b.png'/>";
    // n7 is already taken, so this one is dropped with a warning.
    xml += "<background name='n7' image='b.png'/></skin>";
    write_skin_xml(tmp.path(), xml);
    WarningCapture w;
    Skin skin((tmp / "skin.xml").string(), tmp.path().string());
    // 50 plus the second "gone" gives 51; the duplicate n7 is not kept.
    ASSERT_EQ(skin.backgrounds.size(), 51u);
    // Width 2 shows the first n7, from a.png, was kept, not the 3-wide b.png.
    EXPECT_EQ(skin.backgrounds[7].width, 2);
    // A background that failed takes no name: the next one of that name loads.
    EXPECT_EQ(skin.backgrounds[50].name, "gone");
    EXPECT_EQ(skin.backgrounds[50].width, 3);
    // The n7 warning comes last, after the warning for missing.png.
    EXPECT_EQ(w.lines.back(), "Warning - Duplicate background name ignored: n7 (.)");
}

}  // namespace
}  // namespace korvi::testing
