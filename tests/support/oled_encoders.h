#pragma once
// Device-side encoders of the OLED screen frames, for tests and the fake
// device: each builds the payload that the matching decoder turns back into
// `next`. Written from the frame formats, not from the decoders, so that a
// round trip checks one against the other.
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::test {

using Frame = std::vector<std::uint8_t>;

enum class OledCodec {
    Pixels, Rle, PageDelta, QuarterDelta,
    D8, D8I, D16, D16I,
    D4, D4I, D8x4, D8x4I, D16x4, D16x4I,
    Row, RowI,
};

inline constexpr OledCodec ALL_OLED_CODECS[] = {
    OledCodec::Pixels, OledCodec::Rle, OledCodec::PageDelta, OledCodec::QuarterDelta,
    OledCodec::D8, OledCodec::D8I, OledCodec::D16, OledCodec::D16I,
    OledCodec::D4, OledCodec::D4I, OledCodec::D8x4, OledCodec::D8x4I,
    OledCodec::D16x4, OledCodec::D16x4I, OledCodec::Row, OledCodec::RowI,
};

// The GetData prefix with its colon, e.g. "ScreenD8x4I:".
std::string_view oled_prefix(OledCodec codec);
// The prefix without its colon, as it appears in outcome texts.
std::string oled_name(OledCodec codec);
// Test listings show the codec by name.
inline void PrintTo(OledCodec codec, std::ostream* os) { *os << oled_name(codec); }
bool oled_is_delta(OledCodec codec);

// The payload (no prefix) that turns `prev` into `next`. Full frames ignore
// `prev`; delta codecs other than the page delta need 1024-byte frames.
Frame encode_oled(OledCodec codec, std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next,
                  int w = 128, int h = 64);

// A whole GetData response: prefix followed by the payload.
Frame oled_getdata(OledCodec codec, std::span<const std::uint8_t> prev, std::span<const std::uint8_t> next,
                   int w = 128, int h = 64);

// A controller frame: "cN64:" etc. for the controller type, then the data bytes.
Frame ctrl_getdata(std::string_view ctrl_type, std::span<const std::uint8_t> data);

// Test pictures, 128 x 64 page buffers (1024 bytes).
Frame blank_picture();
Frame full_picture();
Frame checkerboard_picture();
Frame text_like_picture();             // a menu-like screen of glyph rows
Frame random_picture(std::uint32_t seed);
Frame with_pixel_flipped(Frame picture, int x, int y);

}  // namespace korvi::test
