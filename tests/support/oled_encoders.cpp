/*
 * Builds device-side OLED payloads from a previous and a next 1024-byte page buffer, in which byte
 * page * 128 + x holds pixel rows page * 8 to page * 8 + 7 of column x, lowest bit on top.
 * encode_oled picks one private encoder per codec. The tiled delta encoders emit a mask of changed
 * regions, then for the inverting codecs a mask of regions that are the exact complement of
 * before, then the new bytes of the other changed regions in mask order. oled_getdata puts the
 * text prefix in front.
 */
#include "support/oled_encoders.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace korvi::test {

namespace {

constexpr int W = 128;
constexpr int PAGES = 8;
constexpr std::size_t SIZE = W * PAGES;

void need_fixed(std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next) {
    // Every delta encoder except the page delta indexes 1024 bytes of both frames with no further
    // checks, so wrong sizes are stopped here with an exception.
    if (prev.size() != SIZE || next.size() != SIZE) throw std::invalid_argument("delta encoders need 128 x 64 frames");
}

// Masks are LSB-first: bit k is bit k % 8 of byte k / 8, so k = 10 sets 0x04 in byte 1.
void set_bit(Frame& mask, std::size_t k) { mask[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8)); }

bool pixel(std::span<const std::uint8_t> f, int x, int y) { return (f[(y / 8) * W + x] >> (y % 8)) & 1u; }

// Each block starts with a control byte. With the high bit set it is a run: the low seven bits are
// its length minus one, and one value byte follows. With the high bit clear, that many plus one
// literal bytes follow. For 00 00 00 00 05 the output is 83 00, then 00 05. Empty input gives
// empty output.
Frame encode_rle(std::span<const std::uint8_t> next) {
    Frame out;
    Frame literal;
    auto flush = [&] {
        if (literal.empty()) return;
        out.push_back(static_cast<std::uint8_t>(literal.size() - 1));
        out.insert(out.end(), literal.begin(), literal.end());
        literal.clear();
    };
    std::size_t i = 0;
    while (i < next.size()) {
        std::size_t run = 1;
        while (i + run < next.size() && run < 128 && next[i + run] == next[i]) ++run;
        // A run of two would cost two bytes either way, so only runs of three or more break the
        // current literal.
        if (run >= 3) {
            flush();
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.push_back(next[i]);
            i += run;
        } else {
            literal.push_back(next[i++]);
            // The count minus one must fit in seven bits, so a literal is cut at 128 bytes, and
            // runs are capped at 128 for the same reason.
            if (literal.size() == 128) flush();
        }
    }
    flush();
    return out;
}

Frame encode_page_delta(std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next, int w, int h) {
    // One mask byte has bit p for page p, followed by the whole w-byte page for each changed page
    // in order. A ninth page could not be flagged, hence the cap. Both frames must hold at least
    // pages * w bytes. Identical frames give the single byte 0.
    const int pages = (h + 7) / 8;
    Frame out(1, 0);
    for (int p = 0; p < pages && p < 8; ++p) {
        auto a = prev.subspan(static_cast<std::size_t>(p * w), static_cast<std::size_t>(w));
        auto b = next.subspan(static_cast<std::size_t>(p * w), static_cast<std::size_t>(w));
        if (std::equal(a.begin(), a.end(), b.begin())) continue;
        out[0] |= static_cast<std::uint8_t>(1u << p);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

Frame encode_quarter_delta(std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next) {
    need_fixed(prev, next);
    Frame out(4, 0);
    // 32 chunks of 32 bytes: chunk q is columns (q % 4) * 32 onward of page q / 4, flagged in a
    // 4-byte mask.
    for (std::size_t q = 0; q < 32; ++q) {
        auto a = prev.subspan(q * 32, 32);
        auto b = next.subspan(q * 32, 32);
        if (std::equal(a.begin(), a.end(), b.begin())) continue;
        set_bit(out, q);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Square tiles: ts x ts pixels; the data is the tile's page sections, top first.
Frame encode_square(std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next, int ts, bool invert) {
    need_fixed(prev, next);
    // For ts = 8 there are 16 tiles a row, 1 page section each, 128 tiles and a 16-byte mask. For
    // ts = 16 there are 8 a row, 2 sections, 32 tiles and a 4-byte mask. Tiles are numbered row by
    // row.
    const int per_row = W / ts;
    const int sections = ts / 8;
    const int tiles = per_row * (PAGES / sections);
    const std::size_t mask_bytes = static_cast<std::size_t>(tiles / 8);
    Frame changed(mask_bytes, 0), inverted(mask_bytes, 0), data;
    for (int k = 0; k < tiles; ++k) {
        const int tr = k / per_row, tc = k % per_row;
        bool same = true, flipped = true;
        Frame tile;
        for (int s = 0; s < sections; ++s)
            for (int b = 0; b < ts; ++b) {
                const std::size_t at = static_cast<std::size_t>((tr * sections + s) * W + tc * ts + b);
                same = same && prev[at] == next[at];
                flipped = flipped && static_cast<std::uint8_t>(~prev[at]) == next[at];
                tile.push_back(next[at]);
            }
        if (same) continue;
        set_bit(changed, static_cast<std::size_t>(k));
        // A flipped tile still sets its changed bit, and the inverted bit stands in for its bytes.
        // Without invert, flipped tiles carry their bytes like any other.
        if (invert && flipped) {
            set_bit(inverted, static_cast<std::size_t>(k));
            continue;
        }
        data.insert(data.end(), tile.begin(), tile.end());
    }
    Frame out = changed;
    if (invert) out.insert(out.end(), inverted.begin(), inverted.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Half-page tiles: tw columns by 4 rows; the data is the whole column bytes.
Frame encode_half(std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next, int tw, bool invert) {
    need_fixed(prev, next);
    // A tile is tw columns by 4 pixel rows, one nibble of a page byte, across 16 half rows. tw = 4
    // gives 512 tiles and 64-byte masks, tw = 8 gives 256 and 32, and tw = 16 gives 128 and 16.
    const int columns = W / tw;
    const int tiles = 16 * columns;
    const std::size_t mask_bytes = static_cast<std::size_t>(tiles / 8);
    Frame changed(mask_bytes, 0), inverted(mask_bytes, 0), data;
    for (int k = 0; k < tiles; ++k) {
        const int hr = k / columns, c = k % columns;
        // Even half rows are the upper four pixel rows of page hr / 2 (low nibble), odd ones the
        // lower four. For tw = 8, tile 19 is half row 1, columns 24 to 31, high nibble.
        const std::uint8_t nibble = (hr % 2 == 0) ? 0x0F : 0xF0;
        bool same = true, flipped = true;
        for (int b = 0; b < tw; ++b) {
            const std::size_t at = static_cast<std::size_t>((hr / 2) * W + c * tw + b);
            same = same && (prev[at] & nibble) == (next[at] & nibble);
            flipped = flipped && ((prev[at] ^ nibble) & nibble) == (next[at] & nibble);
        }
        if (same) continue;
        set_bit(changed, static_cast<std::size_t>(k));
        if (invert && flipped) {
            set_bit(inverted, static_cast<std::size_t>(k));
            continue;
        }
        // The data is the full next byte of each column, both nibbles, so the half outside the
        // tile is sent as well.
        for (int b = 0; b < tw; ++b) data.push_back(next[static_cast<std::size_t>((hr / 2) * W + c * tw + b)]);
    }
    Frame out = changed;
    if (invert) out.insert(out.end(), inverted.begin(), inverted.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Frame encode_rows(std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next, bool invert) {
    need_fixed(prev, next);
    // One bit per pixel row, 64 rows, so both masks are 8 bytes.
    Frame changed(8, 0), inverted(8, 0), data;
    for (int y = 0; y < 64; ++y) {
        bool same = true, flipped = true;
        Frame row(16, 0);
        for (int x = 0; x < W; ++x) {
            const bool a = pixel(prev, x, y), b = pixel(next, x, y);
            same = same && a == b;
            flipped = flipped && a != b;
            // Row data is 16 bytes with pixel x in bit x % 8 of byte x / 8, rebuilt from the pages
            // pixel by pixel.
            if (b) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(1u << (x % 8));
        }
        if (same) continue;
        set_bit(changed, static_cast<std::size_t>(y));
        if (invert && flipped) {
            set_bit(inverted, static_cast<std::size_t>(y));
            continue;
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    Frame out = changed;
    if (invert) out.insert(out.end(), inverted.begin(), inverted.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

std::string_view oled_prefix(OledCodec codec) {
    switch (codec) {
        case OledCodec::Pixels:
            return "ScreenPixels:";
        case OledCodec::Rle:
            return "ScreenRLE:";
        case OledCodec::PageDelta:
            return "ScreenPD:";
        case OledCodec::QuarterDelta:
            return "ScreenQD:";
        case OledCodec::D8:
            return "ScreenD8:";
        case OledCodec::D8I:
            return "ScreenD8I:";
        case OledCodec::D16:
            return "ScreenD16:";
        case OledCodec::D16I:
            return "ScreenD16I:";
        case OledCodec::D4:
            return "ScreenD4:";
        case OledCodec::D4I:
            return "ScreenD4I:";
        case OledCodec::D8x4:
            return "ScreenD8x4:";
        case OledCodec::D8x4I:
            return "ScreenD8x4I:";
        case OledCodec::D16x4:
            return "ScreenD16x4:";
        case OledCodec::D16x4I:
            return "ScreenD16x4I:";
        case OledCodec::Row:
            return "ScreenRow:";
        case OledCodec::RowI:
            return "ScreenRowI:";
    }
    return "";
}

std::string oled_name(OledCodec codec) {
    std::string_view p = oled_prefix(codec);
    // Drops the trailing colon. For the empty fallback, size() - 1 wraps around and substr clamps
    // it, giving an empty name.
    return std::string(p.substr(0, p.size() - 1));
}

// Every codec but the full-frame and run-length ones reads prev.
bool oled_is_delta(OledCodec codec) { return codec != OledCodec::Pixels && codec != OledCodec::Rle; }

Frame encode_oled(OledCodec codec, std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next, int w,
                  int h) {
    switch (codec) {
        case OledCodec::Pixels:
            // The full frame copies next whatever its size. w and h reach only the page delta.
            return Frame(next.begin(), next.end());
        case OledCodec::Rle:
            return encode_rle(next);
        case OledCodec::PageDelta:
            return encode_page_delta(prev, next, w, h);
        case OledCodec::QuarterDelta:
            return encode_quarter_delta(prev, next);
        case OledCodec::D8:
            return encode_square(prev, next, 8, false);
        case OledCodec::D8I:
            return encode_square(prev, next, 8, true);
        case OledCodec::D16:
            return encode_square(prev, next, 16, false);
        case OledCodec::D16I:
            return encode_square(prev, next, 16, true);
        case OledCodec::D4:
            return encode_half(prev, next, 4, false);
        case OledCodec::D4I:
            return encode_half(prev, next, 4, true);
        case OledCodec::D8x4:
            return encode_half(prev, next, 8, false);
        case OledCodec::D8x4I:
            return encode_half(prev, next, 8, true);
        case OledCodec::D16x4:
            return encode_half(prev, next, 16, false);
        case OledCodec::D16x4I:
            return encode_half(prev, next, 16, true);
        case OledCodec::Row:
            return encode_rows(prev, next, false);
        case OledCodec::RowI:
            return encode_rows(prev, next, true);
    }
    // A codec value outside the enumerators gives an empty payload.
    return {};
}

Frame oled_getdata(OledCodec codec, std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next, int w,
                   int h) {
    std::string_view p = oled_prefix(codec);
    Frame out(p.begin(), p.end());
    Frame payload = encode_oled(codec, prev, next, w, h);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Frame ctrl_getdata(std::string_view ctrl_type, std::span<const std::uint8_t> data) {
    // Any controller type not listed, including an empty one, gets the cNone: prefix.
    std::string_view p = ctrl_type == "gamecube"            ? "cGC:"
                         : ctrl_type == "classiccontroller" ? "cWCC:"
                         : ctrl_type == "n64"               ? "cN64:"
                         : ctrl_type == "nes"               ? "cNES:"
                         : ctrl_type == "snes"              ? "cSNES:"
                                                            : "cNone:";
    Frame out(p.begin(), p.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Frame blank_picture() { return Frame(SIZE, 0x00); }
Frame full_picture() { return Frame(SIZE, 0xFF); }

Frame checkerboard_picture() {
    Frame f(SIZE);
    // Alternating bytes 0x55 and 0xAA light even rows in even columns and odd rows in odd columns,
    // giving a one-pixel checkerboard.
    for (std::size_t i = 0; i < SIZE; ++i) f[i] = (i % 2 == 0) ? 0x55 : 0xAA;
    return f;
}

Frame text_like_picture() {
    // Lines of 5 x 7 glyphs in 6 x 10 cells, like the device's menu screens.
    Frame f(SIZE, 0);
    // A fixed seed draws the same screen on each run. The skip draw and the pixel draws share one
    // generator, so reordering the loops changes the picture. Glyphs reach at most row 58 and
    // column 120.
    std::mt19937 rng(1234);
    for (int line = 0; line < 6; ++line) {
        const int top = 2 + line * 10;
        for (int cell = 0; cell < 20; ++cell) {
            if (rng() % 5 == 0) continue;  // a blank between words
            for (int gx = 0; gx < 5; ++gx)
                for (int gy = 0; gy < 7; ++gy)
                    if (rng() % 2) {
                        const int x = 2 + cell * 6 + gx, y = top + gy;
                        f[static_cast<std::size_t>((y / 8) * W + x)] |= static_cast<std::uint8_t>(1u << (y % 8));
                    }
        }
    }
    return f;
}

Frame random_picture(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Frame f(SIZE);
    for (auto& b : f) b = static_cast<std::uint8_t>(rng());
    return f;
}

Frame with_pixel_flipped(Frame picture, int x, int y) {
    // Toggles one pixel in a copy of the picture. x must be 0 to 127 and y 0 to 63.
    picture[static_cast<std::size_t>((y / 8) * W + x)] ^= static_cast<std::uint8_t>(1u << (y % 8));
    return picture;
}

}  // namespace korvi::test
