#pragma once
// OLED frame codecs: each turns the payload of one screen frame into a new
// SSD1306 page buffer (byte page * width + x holds column x of rows
// page * 8 .. page * 8 + 7, bit 0 the top row), or nothing when the payload
// is malformed. Pure functions: no state, no messages.
//
// Delta codecs patch a copy of the shadow (the last decoded picture) and
// never write the shadow they are given. Masks are read least significant
// bit first: bit k is bit k % 8 of mask byte k / 8. Only the page delta
// follows the reported screen size; the others address the 128 x 64 screen
// (8 pages of 128 bytes) and refuse a shadow of any other length rather than
// touch bytes that are not there.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvi {

using PageBuffer = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The fixed layout of every delta codec but the page delta.
inline constexpr int OLED_W = 128;
inline constexpr int OLED_PAGES = 8;
inline constexpr std::size_t OLED_FIXED_SIZE = OLED_W * OLED_PAGES;  // 1024

// Size in bytes of a full frame for a w x h screen: (w * h + 7) / 8, in 64 bits.
// Non-positive sides give 0.
std::int64_t full_frame_size(std::int64_t w, std::int64_t h);

// Run-length coded full frame of exactly `expected` bytes.
std::optional<PageBuffer> _px_rle_decode(ByteView data, std::int64_t expected);

// What every delta codec takes: the payload, the shadow (the last decoded
// picture), and the screen's width and height, which only the page delta reads.
using DeltaCodec = std::optional<PageBuffer>(ByteView data, ByteView shadow, std::int64_t w, std::int64_t h);

// Page delta: one mask byte, then w bytes per changed page. The shadow must be
// ((h + 7) / 8) * w bytes long.
DeltaCodec _px_page_delta_decode;
// Quarter-page delta: 32-bit mask, 32 bytes per changed quarter.
DeltaCodec _px_quarter_delta_decode;

// 8 x 8 and 16 x 16 tile deltas, plain and inverting.
DeltaCodec _px_d8_decode, _px_d8i_decode, _px_d16_decode, _px_d16i_decode;

// Four-pixel-tall tiles (half a page) of width tw, a divisor of 128: 4, 8 and
// 16 columns wide, each plain and inverting.
std::optional<PageBuffer> _px_d4tall_decode_impl(ByteView data, ByteView shadow, int tw, bool with_invert);
DeltaCodec _px_d4_decode, _px_d4i_decode, _px_d8x4_decode, _px_d8x4i_decode, _px_d16x4_decode, _px_d16x4i_decode;

// Pixel-row deltas: 16 bit-packed bytes per changed row, plain and inverting.
DeltaCodec _px_row_decode, _px_rowi_decode;

}  // namespace korvi
