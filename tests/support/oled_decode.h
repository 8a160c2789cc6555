/*
 * Turns a codec's payload back into a 1024-byte page buffer of the 128 x 64 screen, so that tests
 * can round-trip every codec against the encoders. Full-frame and run-length payloads stand alone,
 * while every other codec is handed the shadow (the frame shown before) and the screen size.
 */
#pragma once
// Decoding by codec, for tests and benchmarks that walk every codec: the
// encoders' counterpart on the program side (128 x 64 screen).
#include <optional>

#include "logic/oled_codecs.h"
#include "support/oled_encoders.h"

namespace korvi::test {

inline std::optional<PageBuffer> decode_oled(OledCodec codec, ByteView payload, ByteView shadow) {
    switch (codec) {
        case OledCodec::Pixels:
            // A raw frame must be exactly 1024 bytes (128 columns by 8 pages). Any other length is
            // refused with nullopt rather than padded or cut.
            return payload.size() == 1024 ? std::optional<PageBuffer>(PageBuffer(payload.begin(), payload.end()))
                                          : std::nullopt;
        case OledCodec::Rle:
            return _px_rle_decode(payload, 1024);
        case OledCodec::PageDelta:
            return _px_page_delta_decode(payload, shadow, 128, 64);
        case OledCodec::QuarterDelta:
            return _px_quarter_delta_decode(payload, shadow, 128, 64);
        case OledCodec::D8:
            return _px_d8_decode(payload, shadow, 128, 64);
        case OledCodec::D8I:
            return _px_d8i_decode(payload, shadow, 128, 64);
        case OledCodec::D16:
            return _px_d16_decode(payload, shadow, 128, 64);
        case OledCodec::D16I:
            return _px_d16i_decode(payload, shadow, 128, 64);
        case OledCodec::D4:
            return _px_d4_decode(payload, shadow, 128, 64);
        case OledCodec::D4I:
            return _px_d4i_decode(payload, shadow, 128, 64);
        case OledCodec::D8x4:
            return _px_d8x4_decode(payload, shadow, 128, 64);
        case OledCodec::D8x4I:
            return _px_d8x4i_decode(payload, shadow, 128, 64);
        case OledCodec::D16x4:
            return _px_d16x4_decode(payload, shadow, 128, 64);
        case OledCodec::D16x4I:
            return _px_d16x4i_decode(payload, shadow, 128, 64);
        case OledCodec::Row:
            return _px_row_decode(payload, shadow, 128, 64);
        case OledCodec::RowI:
            return _px_rowi_decode(payload, shadow, 128, 64);
    }
    // Reached only by a codec value outside the enumerators, which then decodes to nothing.
    return std::nullopt;
}

}  // namespace korvi::test
