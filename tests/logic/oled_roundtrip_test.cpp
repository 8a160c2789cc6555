// Round trips: every codec's device-side encoding decodes back to the picture
// it was made from, over structured and random pictures and along delta chains.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "logic/oled_codecs.h"
#include "support/oled_decode.h"
#include "support/oled_encoders.h"

namespace korvi {
namespace {

using test::Frame;
using test::OledCodec;


// Takes the frame by value, so the caller's picture is left alone, and flips every bit of every
// byte; applying it twice gives back the input.
Frame inverted(Frame f) {
    for (auto& b : f) b = static_cast<std::uint8_t>(~b);
    return f;
}

// Pictures that stress different paths: all-equal runs, alternating bytes,
// glyph rows, noise, and an inverted copy (the inverting codecs' best case).
std::vector<std::pair<std::string, Frame>> pictures() {
    // Seven structured pictures plus six random ones make 13 entries, so EveryPairOfPictures
    // checks 13 × 13 = 169 transitions per codec, each picture to itself included. The flipped
    // pixels sit at (127, 63) and (0, 0), the extremes of the x below 128 and y below 64 that the
    // delta chain draws from.
    std::vector<std::pair<std::string, Frame>> p = {
        {"blank", test::blank_picture()},
        {"full", test::full_picture()},
        {"checkerboard", test::checkerboard_picture()},
        {"text", test::text_like_picture()},
        {"text_inverted", inverted(test::text_like_picture())},
        {"text_one_pixel", test::with_pixel_flipped(test::text_like_picture(), 127, 63)},
        {"blank_one_pixel", test::with_pixel_flipped(test::blank_picture(), 0, 0)},
    };
    // Fixed seeds 1 to 6 give the same random pictures, named random1 to random6, on every run.
    for (std::uint32_t seed = 1; seed <= 6; ++seed)
        p.emplace_back("random" + std::to_string(seed), test::random_picture(seed));
    return p;
}

class RoundTrip : public ::testing::TestWithParam<OledCodec> {};

// Each pair is encoded from → to and then decoded with `from` as the receiver's shadow. The copy
// in `before` shows that neither encode nor decode changed the source frame they were given.
TEST_P(RoundTrip, EveryPairOfPictures) {
    const OledCodec codec = GetParam();
    const auto pics = pictures();
    for (const auto& [from_name, from] : pics)
        for (const auto& [to_name, to] : pics) {
            const Frame before = from;
            const Frame payload = test::encode_oled(codec, from, to);
            auto out = test::decode_oled(codec, payload, from);
            ASSERT_TRUE(out) << test::oled_name(codec) << " " << from_name << " -> " << to_name;
            EXPECT_EQ(*out, to) << test::oled_name(codec) << " " << from_name << " -> " << to_name;
            EXPECT_EQ(from, before);
        }
}

TEST_P(RoundTrip, DeltaChainFollowsEveryStep) {
    // A picture that changes a little at a time, as a menu being scrolled does,
    // with the occasional full change and inversion; each decode builds on the last.
    const OledCodec codec = GetParam();
    // The fixed seed replays the same 200-step sequence on every run. rng() % 5 picks the step: 0
    // brings a fresh random picture, 1 inverts it, and 2 to 4 flip a few pixels.
    std::mt19937 rng(99);
    Frame truth = test::text_like_picture();
    Frame shadow = truth;
    for (int step = 0; step < 200; ++step) {
        switch (rng() % 5) {
            case 0:
                truth = test::random_picture(static_cast<std::uint32_t>(rng()));
                break;
            case 1:
                truth = inverted(truth);
                break;
            default:
                // n counts down from rng() % 12 to 0 inclusive, so a step flips 1 to 12 pixels;
                // even rng() % 12 == 0 flips one.
                for (int n = static_cast<int>(rng() % 12); n >= 0; --n)
                    truth =
                        test::with_pixel_flipped(truth, static_cast<int>(rng() % 128), static_cast<int>(rng() % 64));
        }
        const Frame payload = test::encode_oled(codec, shadow, truth);
        auto out = test::decode_oled(codec, payload, shadow);
        ASSERT_TRUE(out) << "step " << step;
        ASSERT_EQ(*out, truth) << "step " << step;
        // The next step encodes against what was decoded, not against the truth. Because the
        // ASSERT above stopped on any mismatch, the two are equal here.
        shadow = *out;
    }
}

// Runs both parameterised tests once per codec in ALL_OLED_CODECS, each instance named by
// oled_name.
INSTANTIATE_TEST_SUITE_P(AllCodecs, RoundTrip, ::testing::ValuesIn(test::ALL_OLED_CODECS),
                         [](const auto& info) { return test::oled_name(info.param); });

// An inverted copy should cost each inverting codec only its fixed-size header. The expected size
// differs per codec and is checked exactly, so any data byte beyond the header fails.
TEST(RoundTripSize, InvertingCodecsSendNoDataForAnInvertedPicture) {
    const Frame pic = test::text_like_picture();
    const std::pair<OledCodec, std::size_t> headers[] = {{OledCodec::D8I, 32},    {OledCodec::D16I, 8},
                                                         {OledCodec::D4I, 128},   {OledCodec::D8x4I, 64},
                                                         {OledCodec::D16x4I, 32}, {OledCodec::RowI, 16}};
    for (auto [codec, header] : headers)
        EXPECT_EQ(test::encode_oled(codec, pic, inverted(pic)).size(), header) << test::oled_name(codec);
}

// With a 128×32 screen the frame is 512 bytes, and byte 300 lies in page 2 (bytes 256 to 383), the
// only changed page. 129 is therefore one leading byte plus that one 128-byte page. The decode is
// called directly with the same size.
TEST(RoundTripSize, PageDeltaOnHalfHeightScreen) {
    Frame from(512, 0x00), to(512, 0x00);
    to[300] = 0x42;
    const Frame payload = test::encode_oled(OledCodec::PageDelta, from, to, 128, 32);
    auto out = _px_page_delta_decode(payload, from, 128, 32);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, to);
    EXPECT_EQ(payload.size(), 129u);
}

}  // namespace
}  // namespace korvi
