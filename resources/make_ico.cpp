// Packs PNG pictures into one .ico file (the PNG-in-ICO form every Windows
// since Vista reads): make_ico out.ico in16.png in32.png ...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a big-endian 32-bit number. A PNG keeps the IHDR width at byte 16 and the height at byte
// 20 in this order, after the 8-byte signature, the chunk length and the "IHDR" type.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// ICO fields are little-endian, so the low byte goes first: put16(out, 0x0102) appends 0x02 and
// then 0x01.
void put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
// The low half is written first, which puts all four bytes least significant first.
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_ico out.ico in.png...\n");
        return 2;
    }
    std::vector<std::vector<unsigned char>> pngs;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // 24 bytes cover the signature and the two size fields read below, so a shorter file is
        // refused before anything reads past its end.
        if (data.size() < 24 || !std::equal(sig, sig + 8, data.begin())) {
            std::fprintf(stderr, "make_ico: %s is not a PNG\n", argv[i]);
            return 1;
        }
        const std::uint32_t w = be32(&data[16]), h = be32(&data[20]);
        // An ICONDIRENTRY has one byte per side. 256 is the largest side it can hold, stored as 0.
        if (w == 0 || h == 0 || w > 256 || h > 256) {
            std::fprintf(stderr, "make_ico: %s is not 1..256 pixels a side\n", argv[i]);
            return 1;
        }
        pngs.push_back(std::move(data));
    }

    // ICONDIR (reserved 0, type 1 = icon, count), then one 16-byte ICONDIRENTRY
    // per picture (width, height with 0 meaning 256, colours, reserved, planes,
    // bits per pixel, byte size, offset), then the PNG files in that order.
    std::vector<unsigned char> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<unsigned>(pngs.size()));
    // The first picture starts after the 6-byte header and all of the entries: with three PNGs, at
    // 6 + 48 = 54.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
    for (const auto& png : pngs) {
        const std::uint32_t w = be32(&png[16]), h = be32(&png[20]);
        out.push_back(static_cast<unsigned char>(w == 256 ? 0 : w));
        out.push_back(static_cast<unsigned char>(h == 256 ? 0 : h));
        out.push_back(0);
        out.push_back(0);
        // The entry always claims 1 plane and 32 bits per pixel, whatever depth the PNG itself
        // has.
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(png.size()));
        put32(out, offset);
        // Each picture starts where the one before it ends, in the same order that the insert
        // below appends them.
        offset += static_cast<std::uint32_t>(png.size());
    }
    for (const auto& png : pngs) out.insert(out.end(), png.begin(), png.end());

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // This checks the stream after the write, so a failed open and a failed write both end with
    // status 1.
    if (!file) {
        std::fprintf(stderr, "make_ico: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
