#pragma once
// Numeric helpers the rest of Korvi shares (rounding half to even, floor
// division), and checked parsing of numbers from files and the wire.
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvi::util {

// Round half to even ("banker's rounding"): 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
double round_half_even(double x);

// round_half_even as an integer; nothing for non-finite or out-of-range values.
std::optional<std::int64_t> round_half_even_int(double x);

// Truncation toward zero (8.9 gives 8, -8.9 gives -8); nothing for non-finite
// or out-of-range values.
std::optional<std::int64_t> trunc_to_int(double x);

// Floor division and modulo: the result of mod has the sign of the divisor.
// b must not be 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}
double floor_mod_real(double a, double b);

// An optional sign and ASCII decimal digits, nothing else (no white space, no
// underscores, no other digits). A value beyond 64 bits saturates at the limit
// of its sign and says so, so callers can clamp or refuse without overflow.
struct DecimalInt {
    std::int64_t value = 0;
    bool saturated = false;
};
std::optional<DecimalInt> parse_decimal_digits(std::string_view text);

// Integer text: surrounding ASCII white space, an optional sign, decimal digits
// with single underscores between them ("+1_000").
// Nothing when the text is not such a number or does not fit 64 bits.
std::optional<std::int64_t> parse_int(std::string_view text);

// Real text: surrounding ASCII white space, an optional sign, digits (single
// underscores between them) with optional fraction and exponent, or "inf",
// "infinity", "nan" in any case. A finite text too large for a double gives
// infinity of its sign.
std::optional<double> parse_real(std::string_view text);

// Either parse: an integer text, else a real text (the real truncated toward zero).
std::optional<std::int64_t> parse_int_or_real(std::string_view text);

}  // namespace korvi::util
