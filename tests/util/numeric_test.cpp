/*
 * Tests the integer and real helpers in util/numeric: half-to-even rounding, floor division and
 * modulo, integer parsing with and without underscores, saturating digit parsing, real parsing,
 * and checked truncation. Each test only calls free functions, so no state or call order links the
 * tests. The parsers and checked conversions return an empty optional on failure, and tests check
 * that with EXPECT_FALSE.
 */
#include "util/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace korvi::util {
namespace {

TEST(Numeric, RoundsHalfToEven) {
    // Only exact ties go to the even neighbour (0.5 to 0, 1.5 and 2.5 to 2); other values round to
    // the nearest, so 2.6 gives 3.
    const std::pair<double, double> cases[] = {{0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0},  {-0.5, -0.0},
                                               {-1.5, -2.0}, {2.4, 2.0}, {2.6, 3.0}, {-2.6, -3.0}};
    for (auto [in, out] : cases) EXPECT_EQ(round_half_even(in), out) << in;
    // The integer form fails instead of converting when the rounded value leaves the int64 range
    // (1e300) or is NaN.
    EXPECT_FALSE(round_half_even_int(1e300));
    EXPECT_FALSE(round_half_even_int(std::nan("")));
    EXPECT_EQ(round_half_even_int(3.5), 4);
}

// Quotients round toward negative infinity: -7/2 is -3.5 and becomes -4, where the built-in /
// gives -3. The remainder then takes the divisor's sign: -7 - 2*(-4) = 1, and 7 - (-2)(-4) = -1.
TEST(Numeric, FloorDivisionAndModuloFollowTheDivisorSign) {
    EXPECT_EQ(floor_div(7, 2), 3);
    EXPECT_EQ(floor_div(-7, 2), -4);
    EXPECT_EQ(floor_div(7, -2), -4);
    EXPECT_EQ(floor_mod(-7, 2), 1);
    EXPECT_EQ(floor_mod(7, -2), -1);
    EXPECT_EQ(floor_mod(-6, 3), 0);
    // The real form wraps the same way, so an angle of -1 lands on 359.
    EXPECT_DOUBLE_EQ(floor_mod_real(-1.0, 360.0), 359.0);
}

TEST(Numeric, ParsesSignedDigitsWithUnderscoresBetween) {
    EXPECT_EQ(parse_int(" 42 "), 42);
    EXPECT_EQ(parse_int("-17"), -17);
    EXPECT_EQ(parse_int("+1_000"), 1000);
    // INT64_MIN parses, yet its magnitude alone at the same width is refused below as overflow.
    EXPECT_EQ(parse_int("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    for (const char* bad : {"", " ", "1.0", "1e3", "0x10", "1__0", "_1", "1_", "9223372036854775808",
                            "1234567890123456789012345678901234567890", "--1", "12a"})
        EXPECT_FALSE(parse_int(bad)) << bad;
}

// The strict form under the settings, skin and device-count readers: each trims
// (or not) by its own rule first, so nothing around the digits is taken here.
TEST(Numeric, DecimalDigitsAreStrictAndSaturate) {
    struct C {
        const char* in;
        std::optional<std::int64_t> value;
        bool saturated;
    };
    // An empty value marks a rejected text. Saturated marks digits clamped to the nearer int64
    // bound.
    const C cases[] = {
        {"12", 12, false},
        {"-7", -7, false},
        {"+007", 7, false},
        {"-0", 0, false},
        {"9223372036854775807", INT64_MAX, false},
        {"-9223372036854775808", INT64_MIN, false},
        {"9223372036854775808", INT64_MAX, true},
        {"-1234567890123456789012345678901234567890", INT64_MIN, true},
        {" 1", std::nullopt, false},
        {"1 ", std::nullopt, false},
        {"5\t", std::nullopt, false},
        {"1_000", std::nullopt, false},
        {"+-5", std::nullopt, false},
        {"--1", std::nullopt, false},
        {"1.0", std::nullopt, false},
        {"0x10", std::nullopt, false},
        {"", std::nullopt, false},
        {"+", std::nullopt, false},
        {"\xD9\xA3", std::nullopt, false},  // an Arabic-Indic digit is no decimal digit here
    };
    for (const C& c : cases) {
        const auto r = parse_decimal_digits(c.in);
        // ASSERT rather than EXPECT, so a mismatch ends the test before *c.value is read.
        ASSERT_EQ(r.has_value(), c.value.has_value()) << c.in;
        if (!r) continue;
        EXPECT_EQ(r->value, *c.value) << c.in;
        EXPECT_EQ(r->saturated, c.saturated) << c.in;
        // The underscore form reads the same texts alike, and refuses what saturates.
        EXPECT_EQ(parse_int(c.in), c.saturated ? std::optional<std::int64_t>{} : c.value) << c.in;
    }
}

// Overflow gives infinity rather than failure, and inf/nan words are accepted, but hex floats and
// trailing junk are not.
TEST(Numeric, ParsesRealsWithExponentsAndInfinities) {
    EXPECT_EQ(parse_real("1.5"), 1.5);
    EXPECT_EQ(parse_real(" -2e3 "), -2000.0);
    EXPECT_EQ(parse_real(".5"), 0.5);
    EXPECT_EQ(parse_real("5."), 5.0);
    EXPECT_TRUE(std::isinf(*parse_real("1e400")));
    EXPECT_TRUE(std::isinf(*parse_real("-Infinity")));
    EXPECT_TRUE(std::isnan(*parse_real("nan")));
    for (const char* bad : {"", ".", "e5", "1e", "0x1p3", "1.2.3", "inf5", "abc"}) EXPECT_FALSE(parse_real(bad)) << bad;
    // Truncation goes toward zero, so 7.9 and -7.9 give 7 and -7.
    EXPECT_EQ(parse_int_or_real("7.9"), 7);
    EXPECT_EQ(parse_int_or_real("-7.9"), -7);
    EXPECT_FALSE(parse_int_or_real("1e300"));
}

TEST(Numeric, TruncationIsChecked) {
    EXPECT_EQ(trunc_to_int(-2.9), -2);
    // 9.3e18 exceeds INT64_MAX (about 9.22e18), so the result is empty.
    EXPECT_FALSE(trunc_to_int(9.3e18));
    EXPECT_FALSE(trunc_to_int(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace korvi::util
