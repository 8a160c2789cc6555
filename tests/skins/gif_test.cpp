// The GIF reader against files written by a small encoder here: the code-size
// steps, the code that names the string being defined, a full table with and
// without a clear, interlaced rows, palettes, and data that ends early.
#include "skins/gif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "skins/image.h"
#include "skins/values.h"

namespace korvi::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Codes written least significant bit first.
struct BitWriter {
    Bytes out;
    std::uint32_t acc = 0;
    int n = 0;
    void put(int code, int size) {
        acc |= static_cast<std::uint32_t>(code) << n;
        n += size;
        while (n >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc & 0xFF));
            acc >>= 8;
            n -= 8;
        }
    }
    Bytes finish() {
        if (n > 0) out.push_back(static_cast<std::uint8_t>(acc & 0xFF));
        return out;
    }
};

// Plain LZW as GIF encoders write it. With clear_when_full the table starts
// over when it fills; without, codes go on at 12 bits with the table frozen.
Bytes lzw_encode(const Bytes& pixels, int min_size, bool clear_when_full) {
    const int clear = 1 << min_size;
    BitWriter w;
    std::map<std::pair<int, int>, int> table;
    int size = min_size + 1, next = clear + 2;
    w.put(clear, size);
    int cur = pixels.empty() ? -1 : pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int k = pixels[i];
        auto it = table.find({cur, k});
        if (it != table.end()) {
            cur = it->second;
            continue;
        }
        w.put(cur, size);
        if (next < 4096) {
            table[{cur, k}] = next++;
            if (next > (1 << size) && size < 12) ++size;
        } else if (clear_when_full) {
            w.put(clear, size);
            table.clear();
            size = min_size + 1;
            next = clear + 2;
        }
        cur = k;
    }
    if (cur >= 0) w.put(cur, size);
    w.put(clear + 1, size);
    return w.finish();
}

struct GifLayout {
    int width = 1, height = 1;
    int min_size = 2;
    bool interlaced = false;
    bool local_table = false;
    int transparent = -1;
    bool clear_when_full = true;
};

void le16(Bytes& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Colour k of a table is (k, 255 - k, k / 2).
void color_table(Bytes& b, int bits) {
    for (int k = 0; k < (1 << bits); ++k) {
        b.push_back(static_cast<std::uint8_t>(k));
        b.push_back(static_cast<std::uint8_t>(255 - k));
        b.push_back(static_cast<std::uint8_t>(k / 2));
    }
}

Bytes gif_file(const GifLayout& s, const Bytes& rows_in_order) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, s.width);
    le16(b, s.height);
    const int bits = std::max(s.min_size, 1);
    b.push_back(static_cast<std::uint8_t>(s.local_table ? 0x00 : 0x80 | (bits - 1)));
    b.insert(b.end(), {0, 0});
    if (!s.local_table) color_table(b, bits);
    // An application block first: readers skip what they do not know.
    b.insert(b.end(), {0x21, 0xFF, 3, 'a', 'b', 'c', 2, 1, 2, 0});
    if (s.transparent >= 0) b.insert(b.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<std::uint8_t>(s.transparent), 0});
    b.push_back(0x2C);
    le16(b, 0);
    le16(b, 0);
    le16(b, s.width);
    le16(b, s.height);
    b.push_back(static_cast<std::uint8_t>((s.interlaced ? 0x40 : 0) | (s.local_table ? 0x80 | (bits - 1) : 0)));
    if (s.local_table) color_table(b, bits);
    b.push_back(static_cast<std::uint8_t>(s.min_size));
    // In file order: interlaced frames store their rows pass by pass.
    Bytes stream;
    std::vector<int> order;
    if (s.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < s.height; y += step[p]) order.push_back(y);
    } else {
        for (int y = 0; y < s.height; ++y) order.push_back(y);
    }
    for (int y : order)
        stream.insert(stream.end(), rows_in_order.begin() + y * s.width, rows_in_order.begin() + (y + 1) * s.width);
    const Bytes data = lzw_encode(stream, s.min_size, s.clear_when_full);
    for (std::size_t i = 0; i < data.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - i);
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

Bytes indices_of(const SDL_Surface* s) {
    Bytes out;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        out.insert(out.end(), row, row + s->w);
    }
    return out;
}

enum class Pattern { one_colour, stripes, noise };

Bytes pattern(Pattern p, int w, int h, int colours) {
    Bytes px(static_cast<std::size_t>(w * h));
    std::mt19937 rng(7);
    for (int i = 0; i < w * h; ++i) {
        switch (p) {
            case Pattern::one_colour:
                px[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(colours - 1);
                break;
            case Pattern::stripes:
                px[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i / 3) % colours);
                break;
            case Pattern::noise:
                px[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rng() % colours);
                break;
        }
    }
    return px;
}

struct RoundTrip {
    const char* name;
    GifLayout layout;
    Pattern pattern;
};
[[maybe_unused]] void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class GifRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(GifRoundTrip, DecodesWhatWasEncoded) {
    const RoundTrip& c = GetParam();
    const Bytes px = pattern(c.pattern, c.layout.width, c.layout.height, 1 << c.layout.min_size);
    const Bytes file = gif_file(c.layout, px);
    skins::SurfacePtr s = skins::decode_gif(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, c.layout.width);
    EXPECT_EQ(s->h, c.layout.height);
    EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_INDEX8);
    EXPECT_EQ(indices_of(s.get()), px);
    const SDL_Color last = s->format->palette->colors[(1 << c.layout.min_size) - 1];
    EXPECT_EQ(last.r, (1 << c.layout.min_size) - 1);
    EXPECT_EQ(last.g, 255 - ((1 << c.layout.min_size) - 1));
    Uint32 key = 0;
    EXPECT_EQ(SDL_GetColorKey(s.get(), &key) == 0, c.layout.transparent >= 0);
    if (c.layout.transparent >= 0) {
        EXPECT_EQ(key, static_cast<Uint32>(c.layout.transparent));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, GifRoundTrip,
    ::testing::Values(RoundTrip{"OnePixel", {1, 1, 2}, Pattern::one_colour},
                      // A run of one colour makes each code name the string being defined.
                      RoundTrip{"OneColourRun", {97, 13, 2}, Pattern::one_colour},
                      RoundTrip{"Stripes", {40, 7, 4}, Pattern::stripes},
                      // Noise over 256 colours fills the table many times over.
                      RoundTrip{"FullTableCleared", {300, 200, 8, false, false, -1, true}, Pattern::noise},
                      RoundTrip{"FullTableKept", {300, 200, 8, false, false, -1, false}, Pattern::noise},
                      RoundTrip{"FullTableKeptFewColours", {500, 300, 2, false, false, -1, false}, Pattern::noise},
                      RoundTrip{"Interlaced", {31, 19, 3, true}, Pattern::noise},
                      RoundTrip{"InterlacedFewRows", {5, 3, 2, true}, Pattern::stripes},
                      RoundTrip{"LocalTable", {16, 16, 5, false, true}, Pattern::stripes},
                      RoundTrip{"TransparentIndex", {9, 9, 2, false, false, 3}, Pattern::stripes}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

// A frame whose data stops early keeps what arrived, the rest at index 0 or at
// the transparent index; a stream that breaks off with a code no encoder
// could write ends the same way.
TEST(Gif, DataThatEndsEarlyKeepsWhatArrived) {
    for (int transparent : {-1, 2}) {
        GifLayout layout{64, 64, 2};
        layout.transparent = transparent;
        const Bytes px = pattern(Pattern::noise, 64, 64, 4);
        Bytes file = gif_file(layout, px);
        file.resize(file.size() - 300);  // cuts the data, its terminator and the trailer
        skins::SurfacePtr s = skins::decode_gif(file);
        ASSERT_TRUE(s);
        const Bytes got = indices_of(s.get());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 100), Bytes(px.begin(), px.begin() + 100));
        EXPECT_EQ(got.back(), transparent < 0 ? 0 : transparent);
    }
    // min code size 2: clear 4, end 5; first code 7 is past anything defined.
    const Bytes bad = {'G', 'I', 'F', '8', '7', 'a', 2, 0, 1, 0, 0x00, 0,    0, 0x2C,
                       0,   0,   0,   0,   2,   0,   1, 0, 0, 2, 1,    0x3C, 0, 0x3B};
    skins::SurfacePtr s = skins::decode_gif(bad);
    ASSERT_TRUE(s);
    EXPECT_EQ(indices_of(s.get()), (Bytes{0, 0}));
}

TEST(Gif, FilesWithoutAFrameAreRefused) {
    const std::vector<Bytes> cases = {
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},           // trailer only
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},                 // nothing after the screen
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0},  // descriptor cut short
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x87, 0, 0, 1, 2, 3},     // colour table cut short
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99, 0x3B},     // unknown block
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 12, 0, 0x3B},  // code size
        {'P', 'N', 'G', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},
    };
    for (const Bytes& c : cases) EXPECT_THROW(skins::decode_gif(c), skins::SkinError) << c.size();
}

// Found by fuzzing the image loader: crafted LZW data on a 1 x 256 frame that
// corrupted the heap of the decoder we used before. It must load or be refused
// cleanly (the sanitizer pass checks the memory).
TEST(Gif, CraftedLzwDataIsDecodedWithinTheFrame) {
    const Bytes crafted = [] {
        Bytes b = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x4e, 0x04, 0x02, 0x00, 0x00,
                   0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x84, 0x01,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
        b.insert(b.end(), 109, 0xae);
        b.insert(b.end(), {0xff, 0xff, 0x20, 0x1b, 0x20, 0xff, 0xff, 0xff, 0xff, 0xff});
        return b;
    }();
    ASSERT_EQ(crafted.size(), 158u);
    skins::SurfacePtr s = skins::decode_image(crafted, "crafted.gif");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, 1);
    EXPECT_EQ(s->h, 256);
}

}  // namespace
}  // namespace korvi::testing
