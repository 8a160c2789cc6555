// The codecs against hand-made payloads: header boundaries, the first and last
// item of each layout, mask bit order, inversion and refused shadows.
#include "logic/oled_codecs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/oled_encoders.h"

namespace korvi {
namespace {

using Buf = std::vector<std::uint8_t>;
using Codec = std::function<std::optional<PageBuffer>(ByteView, ByteView)>;

// Fixes the screen at 128 by 64, giving every codec the two-argument Codec shape the tables use.
// The shadow is then 1024 bytes.
Codec wrap(std::optional<PageBuffer> (*f)(ByteView, ByteView, std::int64_t, std::int64_t)) {
    return [f](ByteView d, ByteView s) { return f(d, s, 128, 64); };
}

Buf zeros(std::size_t n) { return Buf(n, 0); }
Buf fill(std::size_t n, std::uint8_t v) { return Buf(n, v); }
// Takes a by value and appends b, so neither argument is changed.
Buf cat(Buf a, const Buf& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// A mask of `bytes` bytes with the given bits set.
Buf mask(std::size_t bytes, std::initializer_list<std::size_t> bits) {
    Buf m(bytes, 0);
    // Bit k lands in byte k/8 at position k%8, least significant bit first. For example, k=16 sets
    // byte 2 to 0x01 and k=127 sets byte 15 to 0x80.
    for (auto k : bits) m[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
    return m;
}

// ---- Header boundaries: one byte short gives nothing, an all-zero header copies the shadow.

struct HeaderCase {
    const char* name;
    Codec codec;
    // Number of mask bytes the codec reads before any data.
    std::size_t header;
};
[[maybe_unused]] void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderBoundary : public ::testing::TestWithParam<HeaderCase> {};

// A header one byte short yields nothing. An all-zero header yields an exact copy of the shadow,
// even with junk bytes after it, and the shadow itself is never changed.
TEST_P(HeaderBoundary, ShortGivesNothingZeroCopiesShadow) {
    const auto& c = GetParam();
    const Buf shadow = test::random_picture(7);
    const Buf before = shadow;
    // Guards against header - 1 wrapping around as a size_t.
    if (c.header > 0) {
        EXPECT_FALSE(c.codec(zeros(c.header - 1), shadow));
    }
    auto copy = c.codec(zeros(c.header), shadow);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, shadow);
    // Bytes behind the header with nothing changed are ignored.
    auto extra = c.codec(cat(zeros(c.header), fill(40, 0x5A)), shadow);
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, shadow);
    EXPECT_EQ(shadow, before);
}

TEST_P(HeaderBoundary, RefusesShadowOfOtherLength) {
    const auto& c = GetParam();
    // Only a 1024-byte shadow is accepted at 128 by 64. Lengths on either side of it, and zero,
    // are refused.
    for (std::size_t len : {0u, 512u, 1023u, 1025u, 2048u})
        EXPECT_FALSE(c.codec(zeros(c.header), zeros(len))) << c.name << " len " << len;
    // Every item changed, data for all of them: still refused on a short shadow.
    EXPECT_FALSE(c.codec(cat(fill(c.header, 0xFF), fill(2048, 1)), zeros(512))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, HeaderBoundary,
    ::testing::Values(HeaderCase{"PD", wrap(_px_page_delta_decode), 1},
                      HeaderCase{"QD", wrap(_px_quarter_delta_decode), 4}, HeaderCase{"D8", wrap(_px_d8_decode), 16},
                      HeaderCase{"D8I", wrap(_px_d8i_decode), 32}, HeaderCase{"D16", wrap(_px_d16_decode), 4},
                      HeaderCase{"D16I", wrap(_px_d16i_decode), 8}, HeaderCase{"D4", wrap(_px_d4_decode), 64},
                      HeaderCase{"D4I", wrap(_px_d4i_decode), 128}, HeaderCase{"D8x4", wrap(_px_d8x4_decode), 32},
                      HeaderCase{"D8x4I", wrap(_px_d8x4i_decode), 64}, HeaderCase{"D16x4", wrap(_px_d16x4_decode), 16},
                      HeaderCase{"D16x4I", wrap(_px_d16x4i_decode), 32}, HeaderCase{"Row", wrap(_px_row_decode), 8},
                      HeaderCase{"RowI", wrap(_px_rowi_decode), 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Worked examples: payload on a known shadow, then the bytes that must differ.

struct Patch {
    // Offset in the 1024-byte output where bytes starts.
    std::size_t from;
    Buf bytes;
};

struct ExampleCase {
    const char* name;
    Codec codec;
    Buf payload;
    // Every one of the 1024 shadow bytes holds this value.
    std::uint8_t shadow_byte;
    std::vector<Patch> expect;  // every other byte stays shadow_byte
};
[[maybe_unused]] void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class Example : public ::testing::TestWithParam<ExampleCase> {};

// Builds the expected picture by patching a copy of the shadow, and also checks that the shadow
// itself is left unchanged.
TEST_P(Example, Decodes) {
    const auto& c = GetParam();
    const Buf shadow = fill(1024, c.shadow_byte);
    auto out = c.codec(c.payload, shadow);
    ASSERT_TRUE(out);
    Buf want = shadow;
    for (const auto& p : c.expect) std::copy(p.bytes.begin(), p.bytes.end(), want.begin() + static_cast<long>(p.from));
    EXPECT_EQ(*out, want);
    EXPECT_EQ(shadow, fill(1024, c.shadow_byte));
}

// Values run start, start+1 and so on, wrapping modulo 256, so S256 holds 1..255 and then 0.
// Distinct bytes make misplaced data show up.
Buf seq(std::size_t n, std::uint8_t start = 1) {
    Buf b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + i);
    return b;
}
// Copies n bytes from offset from; callers keep from + n within b.
Buf part(const Buf& b, std::size_t from, std::size_t n) {
    return Buf(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}

const Buf S256 = seq(256);
const Buf S64 = seq(64);
const Buf S32 = seq(32);

// Traced layouts: PD 0x81 fills pages 0 and 7 in page order. D8 tile 16 starts at 128, the next
// page. D16 tiles span two pages, with tile 31 at 880 and 1008. D4 tiles 0–31 write the low
// nibbles of a page and tiles 32–63 the high ones, so tile 511 is at 1020 (0xF0). Row r sets bit
// r%8 across page r/8, and data bit 0 is column 0. Inverting layouts flip only the tiles flagged
// as changed, and inverted tiles take no data.
INSTANTIATE_TEST_SUITE_P(
    Codecs, Example,
    ::testing::Values(
        ExampleCase{
            "PD_page0", wrap(_px_page_delta_decode), cat({0x01}, part(S256, 0, 128)), 0, {{0, part(S256, 0, 128)}}},
        ExampleCase{"PD_pages0and7",
                    wrap(_px_page_delta_decode),
                    cat({0x81}, S256),
                    0,
                    {{0, part(S256, 0, 128)}, {896, part(S256, 128, 128)}}},
        ExampleCase{"QD_first_last",
                    wrap(_px_quarter_delta_decode),
                    cat({0x01, 0x00, 0x00, 0x80}, S64),
                    0,
                    {{0, part(S64, 0, 32)}, {992, part(S64, 32, 32)}}},
        ExampleCase{"D8_tile0", wrap(_px_d8_decode), cat(mask(16, {0}), seq(8)), 0, {{0, seq(8)}}},
        ExampleCase{"D8_tile16", wrap(_px_d8_decode), cat(mask(16, {16}), seq(8)), 0, {{128, seq(8)}}},
        ExampleCase{"D8_tile127", wrap(_px_d8_decode), cat(mask(16, {127}), seq(8)), 0, {{1016, seq(8)}}},
        ExampleCase{"D8I_inverted_then_data",
                    wrap(_px_d8i_decode),
                    cat(cat(mask(16, {0, 1}), mask(16, {0})), seq(8)),
                    0x0F,
                    {{0, fill(8, 0xF0)}, {8, seq(8)}}},
        ExampleCase{"D8I_invert_bit_alone", wrap(_px_d8i_decode), cat(mask(16, {}), mask(16, {3})), 0x0F, {}},
        ExampleCase{"D16_tile0",
                    wrap(_px_d16_decode),
                    cat(mask(4, {0}), S32),
                    0,
                    {{0, part(S32, 0, 16)}, {128, part(S32, 16, 16)}}},
        ExampleCase{"D16_tile31",
                    wrap(_px_d16_decode),
                    cat(mask(4, {31}), S32),
                    0,
                    {{880, part(S32, 0, 16)}, {1008, part(S32, 16, 16)}}},
        ExampleCase{"D16I_tile0_inverted",
                    wrap(_px_d16i_decode),
                    cat(mask(4, {0}), mask(4, {0})),
                    0x00,
                    {{0, fill(16, 0xFF)}, {128, fill(16, 0xFF)}}},
        ExampleCase{"D4_tile0_low_nibbles",
                    wrap(_px_d4_decode),
                    cat(mask(64, {0}), {0xAB, 0xCD, 0xEF, 0x12}),
                    0x70,
                    {{0, {0x7B, 0x7D, 0x7F, 0x72}}}},
        ExampleCase{"D4_tile32_high_nibbles",
                    wrap(_px_d4_decode),
                    cat(mask(64, {32}), {0xAB, 0xCD, 0xEF, 0x12}),
                    0x07,
                    {{0, {0xA7, 0xC7, 0xE7, 0x17}}}},
        ExampleCase{
            "D4_tile511", wrap(_px_d4_decode), cat(mask(64, {511}), fill(4, 0xFF)), 0x00, {{1020, fill(4, 0xF0)}}},
        ExampleCase{"D4_upper_ff_sets_low_bits",
                    wrap(_px_d4_decode),
                    cat(mask(64, {0}), fill(4, 0xFF)),
                    0x00,
                    {{0, fill(4, 0x0F)}}},
        ExampleCase{
            "D4I_both_bits_upper", wrap(_px_d4i_decode), cat(mask(64, {0}), mask(64, {0})), 0x5A, {{0, fill(4, 0x55)}}},
        ExampleCase{"D4I_invert_bit_alone", wrap(_px_d4i_decode), cat(mask(64, {}), mask(64, {0})), 0x5A, {}},
        ExampleCase{"D8x4_tile16_lower_page0",
                    wrap(_px_d8x4_decode),
                    cat(mask(32, {16}), fill(8, 0xFF)),
                    0x00,
                    {{0, fill(8, 0xF0)}}},
        ExampleCase{"D16x4_tile127",
                    wrap(_px_d16x4_decode),
                    cat(mask(16, {127}), fill(16, 0xFF)),
                    0x00,
                    {{1008, fill(16, 0xF0)}}},
        ExampleCase{"D16x4I_lower_inverted",
                    wrap(_px_d16x4i_decode),
                    cat(mask(16, {8}), mask(16, {8})),
                    0x00,
                    {{0, fill(16, 0xF0)}}},
        ExampleCase{
            "Row_row0_set", wrap(_px_row_decode), cat(mask(8, {0}), fill(16, 0xFF)), 0x00, {{0, fill(128, 0x01)}}},
        ExampleCase{"Row_row0_clear", wrap(_px_row_decode), cat(mask(8, {0}), zeros(16)), 0xFF, {{0, fill(128, 0xFE)}}},
        ExampleCase{
            "Row_row63", wrap(_px_row_decode), cat(mask(8, {63}), fill(16, 0xFF)), 0x00, {{896, fill(128, 0x80)}}},
        ExampleCase{
            "Row_row9", wrap(_px_row_decode), cat(mask(8, {9}), fill(16, 0xFF)), 0x00, {{128, fill(128, 0x02)}}},
        ExampleCase{"Row_lsb_is_leftmost",
                    wrap(_px_row_decode),
                    cat(mask(8, {0}), cat({0x01}, zeros(15))),
                    0x00,
                    {{0, {0x01}}}},
        ExampleCase{
            "Row_msb_is_column7", wrap(_px_row_decode), cat(mask(8, {0}), cat({0x80}, zeros(15))), 0x00, {{7, {0x01}}}},
        ExampleCase{"Row_last_byte_column120",
                    wrap(_px_row_decode),
                    cat(mask(8, {0}), cat(zeros(15), {0x01})),
                    0x00,
                    {{120, {0x01}}}},
        ExampleCase{"RowI_both_bits_flip",
                    wrap(_px_rowi_decode),
                    cat(mask(8, {3}), mask(8, {3})),
                    0x00,
                    {{0, fill(128, 0x08)}}},
        ExampleCase{"RowI_invert_bit_alone", wrap(_px_rowi_decode), cat(mask(8, {}), mask(8, {3})), 0x00, {}},
        // The last item of each inverting layout, by its data and by its invert bit.
        ExampleCase{"D8I_tile127_data",
                    wrap(_px_d8i_decode),
                    cat(cat(mask(16, {127}), mask(16, {})), seq(8)),
                    0x00,
                    {{1016, seq(8)}}},
        ExampleCase{"D8I_tile127_inverted",
                    wrap(_px_d8i_decode),
                    cat(mask(16, {127}), mask(16, {127})),
                    0x0F,
                    {{1016, fill(8, 0xF0)}}},
        ExampleCase{"D16I_tile31_inverted",
                    wrap(_px_d16i_decode),
                    cat(mask(4, {31}), mask(4, {31})),
                    0x00,
                    {{880, fill(16, 0xFF)}, {1008, fill(16, 0xFF)}}},
        ExampleCase{"D4I_tile511_inverted",
                    wrap(_px_d4i_decode),
                    cat(mask(64, {511}), mask(64, {511})),
                    0x00,
                    {{1020, fill(4, 0xF0)}}},
        ExampleCase{
            "D8x4_tile255", wrap(_px_d8x4_decode), cat(mask(32, {255}), fill(8, 0xFF)), 0x00, {{1016, fill(8, 0xF0)}}},
        ExampleCase{"D8x4I_tile255_inverted",
                    wrap(_px_d8x4i_decode),
                    cat(mask(32, {255}), mask(32, {255})),
                    0x00,
                    {{1016, fill(8, 0xF0)}}},
        ExampleCase{"D16x4I_tile127_inverted",
                    wrap(_px_d16x4i_decode),
                    cat(mask(16, {127}), mask(16, {127})),
                    0x00,
                    {{1008, fill(16, 0xF0)}}},
        ExampleCase{"RowI_row63_inverted",
                    wrap(_px_rowi_decode),
                    cat(mask(8, {63}), mask(8, {63})),
                    0x00,
                    {{896, fill(128, 0x80)}}},
        ExampleCase{"RowI_row63_data",
                    wrap(_px_rowi_decode),
                    cat(cat(mask(8, {63}), mask(8, {})), cat(zeros(15), {0x80})),
                    0x00,
                    {{1023, {0x80}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Data running out: nothing, shadow untouched.

struct ShortCase {
    const char* name;
    Codec codec;
    // Payloads whose flagged items need more data than is present. For example, PD 0x03 flags two
    // pages needing 256 bytes but carries 200.
    Buf payload;
};
[[maybe_unused]] void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortData : public ::testing::TestWithParam<ShortCase> {};

// Refusal is all or nothing: no partial picture, and the shadow is unchanged.
TEST_P(ShortData, GivesNothing) {
    const Buf shadow = test::random_picture(3);
    const Buf before = shadow;
    EXPECT_FALSE(GetParam().codec(GetParam().payload, shadow));
    EXPECT_EQ(shadow, before);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, ShortData,
    ::testing::Values(ShortCase{"PD_two_pages_200B", wrap(_px_page_delta_decode), cat({0x03}, zeros(200))},
                      ShortCase{"QD_one_short", wrap(_px_quarter_delta_decode), cat(mask(4, {5}), zeros(31))},
                      ShortCase{"D8_two_tiles_12B", wrap(_px_d8_decode), cat(mask(16, {0, 1}), zeros(12))},
                      ShortCase{"D8I_data_after_invert", wrap(_px_d8i_decode),
                                cat(cat(mask(16, {0, 1}), mask(16, {0})), zeros(7))},
                      ShortCase{"D16_one_short", wrap(_px_d16_decode), cat(mask(4, {31}), zeros(31))},
                      ShortCase{"D16I_one_short", wrap(_px_d16i_decode), cat(mask(8, {0}), zeros(31))},
                      ShortCase{"D4_one_and_a_half", wrap(_px_d4_decode), cat(mask(64, {0, 1}), zeros(6))},
                      ShortCase{"D4I_one_short", wrap(_px_d4i_decode), cat(mask(128, {0}), zeros(3))},
                      ShortCase{"D8x4_one_short", wrap(_px_d8x4_decode), cat(mask(32, {0}), zeros(7))},
                      ShortCase{"D8x4I_one_short", wrap(_px_d8x4i_decode), cat(mask(64, {0}), zeros(7))},
                      ShortCase{"D16x4_one_short", wrap(_px_d16x4_decode), cat(mask(16, {0}), zeros(15))},
                      ShortCase{"D16x4I_one_short", wrap(_px_d16x4i_decode), cat(mask(32, {0}), zeros(15))},
                      ShortCase{"Row_two_rows_20B", wrap(_px_row_decode), cat(mask(8, {0, 1}), zeros(20))},
                      ShortCase{"RowI_one_short", wrap(_px_rowi_decode), cat(mask(16, {0}), zeros(15))}),
    [](const auto& info) { return std::string(info.param.name); });

// At 0xA5 with data 0x3C, tile 0 keeps the high nibble A and takes the data's low nibble C, giving
// 0xAC. Tile 16 takes the high nibble 3 and keeps 5, giving 0x35.
TEST(OledCodecs, NibbleTilesKeepTheOtherNibble) {
    // The data's other nibble is noise and must not reach the buffer.
    const Buf shadow = fill(1024, 0xA5);
    auto upper = _px_d8x4_decode(cat(mask(32, {0}), fill(8, 0x3C)), shadow, 128, 64);
    auto lower = _px_d8x4_decode(cat(mask(32, {16}), fill(8, 0x3C)), shadow, 128, 64);
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ((*upper)[0], 0xAC);
    EXPECT_EQ((*lower)[0], 0x35);
    // Byte 8 lies outside tile 0's eight bytes, so it keeps the shadow value.
    EXPECT_EQ((*upper)[8], 0xA5);
}

TEST(OledCodecs, InvertingTwiceRestores) {
    const Buf shadow = test::text_like_picture();
    // The second field is the size of the change mask, which is half of each header.
    const std::pair<std::optional<PageBuffer> (*)(ByteView, ByteView, std::int64_t, std::int64_t), std::size_t>
        codecs[] = {{_px_d8i_decode, 16},   {_px_d16i_decode, 4},    {_px_d4i_decode, 64},
                    {_px_d8x4i_decode, 32}, {_px_d16x4i_decode, 16}, {_px_rowi_decode, 8}};
    for (auto [codec, mask_bytes] : codecs) {
        const Buf all = fill(mask_bytes, 0xFF);
        // Every item is both flagged and inverted. Flipping twice must restore the picture, and
        // the first pass must change it.
        const Buf payload = cat(all, all);
        auto once = codec(payload, shadow, 128, 64);
        ASSERT_TRUE(once);
        EXPECT_NE(*once, shadow);
        auto twice = codec(payload, *once, 128, 64);
        ASSERT_TRUE(twice);
        EXPECT_EQ(*twice, shadow);
    }
}

TEST(OledCodecs, D4tallRejectsBadTileWidth) {
    // Tile widths of 0, negative, 3, 5 and 256 are all refused. The call below shows that 128 is
    // accepted.
    for (int tw : {0, -4, 3, 5, 256}) EXPECT_FALSE(_px_d4tall_decode_impl(zeros(256), zeros(1024), tw, false)) << tw;
    auto wide = _px_d4tall_decode_impl(cat(mask(2, {1}), fill(128, 0xFF)), zeros(1024), 128, false);
    ASSERT_TRUE(wide);
    // At width 128 with two mask bytes, tile 1 with 0xFF data sets the high nibble of byte 0.
    EXPECT_EQ((*wide)[0], 0xF0);
}

// ---- The page delta follows the screen size.

TEST(OledPageDelta, HalfHeightScreenIgnoresHighMaskBits) {
    const Buf shadow = fill(512, 0x11);
    // At 128 by 32 there are four pages and a 512-byte shadow. Bits 4–7 of 0xF1 are ignored, so
    // only page 0 needs data, and with no data there is no result.
    auto out = _px_page_delta_decode(Buf{0xF1}, shadow, 128, 32);
    EXPECT_FALSE(out);  // page 0 changed, no data
    out = _px_page_delta_decode(cat({0xF1}, fill(128, 0x22)), shadow, 128, 32);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, cat(fill(128, 0x22), fill(384, 0x11)));
}

TEST(OledPageDelta, ShadowMustSpanPagesTimesWidth) {
    // The shadow must be exactly pages × width bytes. Zero or negative sizes are refused, and so
    // is an empty payload with no header.
    EXPECT_FALSE(_px_page_delta_decode(Buf{0x00}, zeros(1024), 128, 32));
    EXPECT_FALSE(_px_page_delta_decode(Buf{0x00}, zeros(512), 128, 64));
    EXPECT_FALSE(_px_page_delta_decode(Buf{0x00}, zeros(1024), 0, 64));
    EXPECT_FALSE(_px_page_delta_decode(Buf{0x00}, zeros(1024), -128, -64));
    // 60 rows still make 8 pages of 128.
    EXPECT_TRUE(_px_page_delta_decode(Buf{0x00}, zeros(1024), 128, 60));
    EXPECT_FALSE(_px_page_delta_decode(Buf{}, zeros(1024), 128, 64));
}

TEST(OledPageDelta, TallScreenKeepsPagesFromEightOn) {
    // At 16 by 80 there are ten pages, but one mask byte reaches only pages 0–7. Bit 7 replaces
    // bytes 112..127, and pages 8 and 9 keep the shadow.
    const Buf shadow = fill(16 * 10, 0x33);  // 16 wide, 80 high: 10 pages
    auto out = _px_page_delta_decode(cat({0x80}, fill(16, 0x44)), shadow, 16, 80);
    ASSERT_TRUE(out);
    Buf want = shadow;
    std::fill(want.begin() + 7 * 16, want.begin() + 8 * 16, 0x44);
    EXPECT_EQ(*out, want);
}

// ---- Run-length full frames.

struct RleCase {
    const char* name;
    Buf payload;
    std::int64_t expected;
    std::optional<Buf> result;
};
[[maybe_unused]] void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

class Rle : public ::testing::TestWithParam<RleCase> {};

TEST_P(Rle, Decodes) {
    const auto& c = GetParam();
    // A header byte with the top bit set is a run of (low seven bits + 1) copies of the next byte.
    // Otherwise it starts a literal of (value + 1) bytes: 0x80 gives one copy, 0x02 gives three
    // bytes.
    auto out = _px_rle_decode(c.payload, c.expected);
    if (c.result) {
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, *c.result);
    } else {
        EXPECT_FALSE(out);
    }
}

Buf eight_runs() {
    Buf b;
    // Each 0xFF, 0x00 pair is a run of 128 zeros, so eight pairs make 1024.
    for (int i = 0; i < 8; ++i) b.insert(b.end(), {0xFF, 0x00});
    return b;
}

// Decoding must produce exactly the expected count and consume the whole payload. A trailing byte,
// a run header with no value, a run that overshoots, a short result, a negative count and an
// oversized count all give nothing.
INSTANTIATE_TEST_SUITE_P(
    Codecs, Rle,
    ::testing::Values(RleCase{"eight_runs_of_128", eight_runs(), 1024, zeros(1024)},
                      RleCase{"one_run_of_one", {0x80, 0x55}, 1, Buf{0x55}},
                      RleCase{"literal_of_three", {0x02, 0x11, 0x22, 0x33}, 3, Buf{0x11, 0x22, 0x33}},
                      RleCase{"literal_of_128", cat({0x7F}, seq(128)), 128, seq(128)},
                      RleCase{"ends_on_run_header", {0x02, 0x11, 0x22, 0x33, 0x80}, 4, std::nullopt},
                      RleCase{"literal_past_end", {0x03, 0x11, 0x22, 0x33}, 4, std::nullopt},
                      RleCase{"picture_short", {0x81, 0x00}, 3, std::nullopt},
                      RleCase{"byte_behind_picture", {0x81, 0x00, 0x00}, 2, std::nullopt},
                      RleCase{"run_overflows", {0x82, 0x00}, 2, std::nullopt}, RleCase{"empty_for_zero", {}, 0, Buf{}},
                      RleCase{"empty_for_1024", {}, 1024, std::nullopt},
                      RleCase{"negative_expected", {}, -1, std::nullopt},
                      RleCase{"unreachable_size", eight_runs(), std::int64_t{1} << 40, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OledFullFrame, SizeRule) {
    // The size is width × height / 8, rounded up, so 3 by 3 gives 2. A width of zero or less gives
    // 0.
    EXPECT_EQ(full_frame_size(128, 64), 1024);
    EXPECT_EQ(full_frame_size(128, 32), 512);
    EXPECT_EQ(full_frame_size(128, 60), 960);
    EXPECT_EQ(full_frame_size(3, 3), 2);
    EXPECT_EQ(full_frame_size(1024, 1024), 131072);
    EXPECT_EQ(full_frame_size(0, 64), 0);
    EXPECT_EQ(full_frame_size(-5, 64), 0);
}

}  // namespace
}  // namespace korvi
