/*
 * Decodes OLED screen frames into page buffers. It handles a run-length full frame, a page delta
 * sized by the reported screen, and fixed 128 x 64 deltas built on three shared engines: square
 * tiles, half-page-tall tiles and pixel rows. Every delta copies the shadow and walks its mask bit
 * by bit. For each set bit it either consumes the next block of payload or, in inverting variants
 * whose second mask has the bit set, flips those pixels in place without consuming data. Any
 * shortfall of payload returns nothing rather than a partial picture.
 */
#include "logic/oled_codecs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace korvi {

namespace {

// Mask bit k of the mask that starts at data[offset]; the caller has checked
// that the whole mask lies inside data.
bool mask_bit(ByteView data, std::size_t offset, std::size_t k) {
    // Example: k = 11 reads bit 3 of the mask's second byte.
    return ((data[offset + k / 8] >> (k % 8)) & 1u) != 0;
}

bool is_fixed_layout(ByteView shadow) { return shadow.size() == OLED_FIXED_SIZE; }

PageBuffer copy_of(ByteView shadow) { return PageBuffer(shadow.begin(), shadow.end()); }

// Square tiles of ts x ts pixels (8 or 16): each tile is ts / 8 sections of ts
// column bytes, one section per page, top section first in the data.
std::optional<PageBuffer> square_tile_decode(ByteView data, ByteView shadow, std::size_t ts, bool with_invert) {
    if (!is_fixed_layout(shadow)) return std::nullopt;
    // For ts = 8 this gives 16 tiles per row, 1 section, 128 tiles, a 16-byte mask and 8 bytes per
    // tile. For ts = 16 it gives 8 per row, 2 sections, 32 tiles, a 4-byte mask and 32 bytes per
    // tile.
    const std::size_t per_row = OLED_W / ts;
    const std::size_t sections = ts / 8;
    const std::size_t tiles = per_row * (OLED_PAGES / sections);
    const std::size_t mask_bytes = tiles / 8;
    const std::size_t header = with_invert ? 2 * mask_bytes : mask_bytes;
    const std::size_t tile_bytes = sections * ts;
    if (data.size() < header) return std::nullopt;

    PageBuffer out = copy_of(shadow);
    std::size_t pos = header;
    for (std::size_t k = 0; k < tiles; ++k) {
        if (!mask_bit(data, 0, k)) continue;
        const bool inverted = with_invert && mask_bit(data, mask_bytes, k);
        const std::size_t tr = k / per_row;
        const std::size_t tc = k % per_row;
        // An inverted tile carries no bytes, so only plain tiles need tile_bytes left. pos never
        // exceeds data.size(), so the subtraction cannot wrap.
        if (!inverted && data.size() - pos < tile_bytes) return std::nullopt;
        for (std::size_t s = 0; s < sections; ++s) {
            // Section s of tile row tr sits in page tr * sections + s, starting at column tc * ts.
            std::uint8_t* dst = out.data() + (tr * sections + s) * OLED_W + tc * ts;
            if (inverted) {
                for (std::size_t b = 0; b < ts; ++b) dst[b] ^= 0xFF;
            } else {
                std::copy_n(data.data() + pos + s * ts, ts, dst);
            }
        }
        if (!inverted) pos += tile_bytes;
    }
    return out;
}

constexpr std::uint64_t LANE_ONES = 0x0101010101010101ull;

// SPREAD_BITS[v]: a word whose byte lane k (in memory order) is bit k of v.
constexpr std::array<std::uint64_t, 256> SPREAD_BITS = [] {
    // The table is built at compile time, and bit_cast takes the lanes in memory order, which
    // matches how row_decode loads column bytes with memcpy.
    std::array<std::uint64_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        std::array<std::uint8_t, 8> lanes{};
        for (unsigned k = 0; k < 8; ++k) lanes[k] = static_cast<std::uint8_t>((v >> k) & 1u);
        table[v] = std::bit_cast<std::uint64_t>(lanes);
    }
    return table;
}();

// Rows: 64 pixel rows, 16 bit-packed bytes each (bit k of byte j is column 8j + k).
std::optional<PageBuffer> row_decode(ByteView data, ByteView shadow, bool with_invert) {
    if (!is_fixed_layout(shadow)) return std::nullopt;
    constexpr std::size_t rows = OLED_PAGES * 8;
    constexpr std::size_t mask_bytes = rows / 8;
    constexpr std::size_t row_bytes = OLED_W / 8;
    const std::size_t header = with_invert ? 2 * mask_bytes : mask_bytes;
    if (data.size() < header) return std::nullopt;

    PageBuffer out = copy_of(shadow);
    std::size_t pos = header;
    for (std::size_t y = 0; y < rows; ++y) {
        if (!mask_bit(data, 0, y)) continue;
        std::uint8_t* page = out.data() + (y / 8) * OLED_W;
        // Row y lives in bit y % 8 of every byte of page y / 8.
        const auto bit = static_cast<std::uint8_t>(1u << (y % 8));
        if (with_invert && mask_bit(data, mask_bytes, y)) {
            for (std::size_t x = 0; x < OLED_W; ++x) page[x] ^= bit;
            continue;
        }
        if (data.size() - pos < row_bytes) return std::nullopt;
        // Eight columns at a time: each byte lane of a 64-bit word is one
        // column byte, and every operation stays inside its lane, so the byte
        // order of the word does not matter.
        const unsigned shift = static_cast<unsigned>(y % 8);
        // keep clears bit `shift` in all eight lanes, and SPREAD_BITS shifted by the same amount
        // puts each data bit there. Example: for y = 3, data byte 0x05 sets row 3 in columns 8j
        // and 8j + 2 and clears it in the other six.
        const std::uint64_t keep = ~(LANE_ONES << shift);
        for (std::size_t j = 0; j < row_bytes; ++j) {
            std::uint8_t* col = page + 8 * j;
            std::uint64_t lanes;
            std::memcpy(&lanes, col, 8);
            lanes = (lanes & keep) | (SPREAD_BITS[data[pos + j]] << shift);
            std::memcpy(col, &lanes, 8);
        }
        pos += row_bytes;
    }
    return out;
}

}  // namespace

std::int64_t full_frame_size(std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0) return 0;
    // Screen sides are bounded long before this could overflow; saturate anyway.
    if (w > (std::int64_t{1} << 28) || h > (std::int64_t{1} << 28)) return INT64_MAX;
    return (w * h + 7) / 8;
}

std::optional<PageBuffer> _px_rle_decode(ByteView data, std::int64_t expected) {
    if (expected < 0) return std::nullopt;
    // A two-byte run writes at most 128 bytes, so a payload of n bytes can
    // never fill more than 64 n: refuse before allocating for a size it can't reach.
    if (static_cast<std::uint64_t>(expected) > 64 * static_cast<std::uint64_t>(data.size())) return std::nullopt;
    const auto size = static_cast<std::size_t>(expected);

    PageBuffer out(size);
    std::size_t wp = 0;
    std::size_t rp = 0;
    while (rp < data.size()) {
        const std::uint8_t header = data[rp++];
        // Header bit 7 picks a run (one value byte repeated) or a literal (that many bytes
        // copied), and the low seven bits plus one give a length of 1 to 128. Example: 0x83 0xAA
        // writes four 0xAA.
        const std::size_t length = static_cast<std::size_t>(header & 0x7F) + 1;
        if (header & 0x80) {
            if (rp >= data.size()) return std::nullopt;
            const std::uint8_t value = data[rp++];
            // wp never passes size, so size - wp cannot wrap, and a run or literal that would
            // overshoot fails the frame.
            if (length > size - wp) return std::nullopt;
            std::fill_n(out.data() + wp, length, value);
        } else {
            if (length > size - wp || length > data.size() - rp) return std::nullopt;
            std::copy_n(data.data() + rp, length, out.data() + wp);
            rp += length;
        }
        wp += length;
    }
    // A payload that ends short of expected is refused, as is one that overruns.
    if (wp != size) return std::nullopt;
    return out;
}

std::optional<PageBuffer> _px_page_delta_decode(ByteView data, ByteView shadow, std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0 || w > (std::int64_t{1} << 28) || h > (std::int64_t{1} << 28)) return std::nullopt;
    const std::int64_t pages = (h + 7) / 8;
    // The shadow must span exactly these pages, else a page would be copied past its end.
    if (static_cast<std::uint64_t>(pages * w) != shadow.size()) return std::nullopt;
    if (data.empty()) return std::nullopt;

    const auto page_size = static_cast<std::size_t>(w);
    // One mask byte addresses at most 8 pages, so pages past the eighth always keep the shadow's
    // bytes.
    const std::size_t masked_pages = static_cast<std::size_t>(std::min<std::int64_t>(pages, 8));
    PageBuffer out = copy_of(shadow);
    // Changed pages follow the mask byte in ascending page order, and bytes after the last one are
    // not read. Example: mask 0x05 on a 128-wide screen needs 1 + 256 bytes, for pages 0 and 2.
    std::size_t pos = 1;
    for (std::size_t p = 0; p < masked_pages; ++p) {
        if (!((data[0] >> p) & 1u)) continue;
        if (data.size() - pos < page_size) return std::nullopt;
        std::copy_n(data.data() + pos, page_size, out.data() + p * page_size);
        pos += page_size;
    }
    return out;
}

std::optional<PageBuffer> _px_quarter_delta_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    if (!is_fixed_layout(shadow)) return std::nullopt;
    constexpr std::size_t quarters = 32;
    // There are 32 quarters of 32 bytes behind a 4-byte mask; quarter q covers the 32 columns from
    // (q % 4) * 32 onward of page q / 4.
    constexpr std::size_t quarter_bytes = OLED_FIXED_SIZE / quarters;
    constexpr std::size_t header = quarters / 8;
    if (data.size() < header) return std::nullopt;

    PageBuffer out = copy_of(shadow);
    std::size_t pos = header;
    for (std::size_t q = 0; q < quarters; ++q) {
        if (!mask_bit(data, 0, q)) continue;
        if (data.size() - pos < quarter_bytes) return std::nullopt;
        std::copy_n(data.data() + pos, quarter_bytes, out.data() + q * quarter_bytes);
        pos += quarter_bytes;
    }
    return out;
}

std::optional<PageBuffer> _px_d8_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return square_tile_decode(data, shadow, 8, false);
}
std::optional<PageBuffer> _px_d8i_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return square_tile_decode(data, shadow, 8, true);
}
std::optional<PageBuffer> _px_d16_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return square_tile_decode(data, shadow, 16, false);
}
std::optional<PageBuffer> _px_d16i_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return square_tile_decode(data, shadow, 16, true);
}

std::optional<PageBuffer> _px_d4tall_decode_impl(ByteView data, ByteView shadow, int tw, bool with_invert) {
    // tw must divide 128 so that the columns tile each page exactly.
    if (!is_fixed_layout(shadow) || tw <= 0 || OLED_W % tw != 0) return std::nullopt;
    const auto width = static_cast<std::size_t>(tw);
    const std::size_t columns = OLED_W / width;
    const std::size_t half_rows = OLED_PAGES * 2;
    // For tw = 4 this gives 32 columns, 16 half rows, 512 tiles and a 64-byte mask. For tw = 16 it
    // gives 128 tiles and 16 mask bytes.
    const std::size_t mask_bytes = (half_rows * columns + 7) / 8;
    const std::size_t header = with_invert ? 2 * mask_bytes : mask_bytes;
    if (data.size() < header) return std::nullopt;

    PageBuffer out = copy_of(shadow);
    std::size_t pos = header;
    for (std::size_t hr = 0; hr < half_rows; ++hr) {
        // Even half rows are the top four pixel rows of a page, held in the low nibble since bit 0
        // is the top row; odd half rows use the high nibble.
        const std::uint8_t nibble = (hr % 2 == 0) ? 0x0F : 0xF0;
        const auto keep = static_cast<std::uint8_t>(~nibble);
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t k = hr * columns + c;
            if (!mask_bit(data, 0, k)) continue;
            std::uint8_t* dst = out.data() + (hr / 2) * OLED_W + c * width;
            if (with_invert && mask_bit(data, mask_bytes, k)) {
                for (std::size_t b = 0; b < width; ++b) dst[b] ^= nibble;
                continue;
            }
            if (data.size() - pos < width) return std::nullopt;
            // Only the tile's nibble of each data byte is used, and the other nibble of the page
            // byte keeps the shadow's value.
            for (std::size_t b = 0; b < width; ++b)
                dst[b] = static_cast<std::uint8_t>((dst[b] & keep) | (data[pos + b] & nibble));
            pos += width;
        }
    }
    return out;
}

std::optional<PageBuffer> _px_d4_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return _px_d4tall_decode_impl(data, shadow, 4, false);
}
std::optional<PageBuffer> _px_d4i_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return _px_d4tall_decode_impl(data, shadow, 4, true);
}
std::optional<PageBuffer> _px_d8x4_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return _px_d4tall_decode_impl(data, shadow, 8, false);
}
std::optional<PageBuffer> _px_d8x4i_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return _px_d4tall_decode_impl(data, shadow, 8, true);
}
std::optional<PageBuffer> _px_d16x4_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return _px_d4tall_decode_impl(data, shadow, 16, false);
}
std::optional<PageBuffer> _px_d16x4i_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return _px_d4tall_decode_impl(data, shadow, 16, true);
}

std::optional<PageBuffer> _px_row_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return row_decode(data, shadow, false);
}
std::optional<PageBuffer> _px_rowi_decode(ByteView data, ByteView shadow, std::int64_t, std::int64_t) {
    return row_decode(data, shadow, true);
}

}  // namespace korvi
