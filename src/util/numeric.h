#pragma once
// Numeric helpers with the semantics the rest of Korvi expects (Python-like
// rounding and division), and checked parsing of numbers from files and the wire.
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvi::util {

// Round half to even ("banker's rounding"): 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
double round_half_even(double x);

// round_half_even as an integer; nothing for non-finite or out-of-range values.
std::optional<std::int64_t> round_half_even_int(double x);

// Truncation toward zero (Python's int(x) on a float); nothing for non-finite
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

// Integer text as Python's int(text) reads it: surrounding white space, an
// optional sign, decimal digits with single underscores between them.
// Nothing when the text is not such a number or does not fit 64 bits.
std::optional<std::int64_t> parse_int(std::string_view text);

// Real text as Python's float(text) reads it: surrounding white space, sign,
// digits with optional fraction and exponent, "inf", "infinity", "nan" in any
// case. A finite text too large for a double gives infinity, as in Python.
std::optional<double> parse_real(std::string_view text);

// Either parse: an integer text, else a real text (the real truncated toward zero).
std::optional<std::int64_t> parse_int_or_real(std::string_view text);

}  // namespace korvi::util
