/*
 * Checked conversions between reals and 64-bit integers, and parsing of integer and real text
 * without exceptions or overflow. Each parser returns an empty optional on refusal rather than a
 * partial value. parse_int strips ASCII white space, removes digit-separating underscores and
 * hands the rest to parse_decimal_digits, refusing any saturated result. parse_real applies its
 * own grammar before strtod. parse_int_or_real tries the integer form first, then truncates a
 * real.
 */
#include "util/numeric.h"
#include "util/text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace korvi::util {
namespace {

// Removes single underscores that stand between two digits; nothing when an
// underscore stands anywhere else.
std::optional<std::string> drop_underscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            const bool ok = i > 0 && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i - 1])) &&
                            std::isdigit(static_cast<unsigned char>(s[i + 1]));
            if (!ok) return std::nullopt;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

// ASCII case-insensitive comparison; texts of different length never match, so the loop can index
// both by the same position.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

// Infinities and NaN are returned unchanged. For finite input, compares the distance above floor
// with one half: 2.5 gives floor 2, an exact tie, and fmod(2, 2) is 0, so 2; 3.5 gives 4; -2.5 has
// floor -3 with fmod -1, so -2.
double round_half_even(double x) {
    if (!std::isfinite(x)) return x;
    // Explicit, so no caller depends on the floating-point rounding mode.
    const double fl = std::floor(x);
    const double diff = x - fl;
    if (diff < 0.5) return fl;
    if (diff > 0.5) return fl + 1.0;
    return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

// Both infinities and NaN are refused before the range test, which could not reject NaN by itself.
// -2^63 itself passes and converts exactly.
std::optional<std::int64_t> trunc_to_int(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> round_half_even_int(double x) { return trunc_to_int(round_half_even(x)); }

// Shifts fmod's result, which takes the sign of a, to the sign of b: fmod(-7, 3) is -1, signs
// differ, so the result is 2.
double floor_mod_real(double a, double b) {
    double r = std::fmod(a, b);
    if (r != 0.0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

std::optional<DecimalInt> parse_decimal_digits(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A lone sign or empty text is refused.
    if (i >= text.size()) return std::nullopt;
    // Magnitude accumulates toward the sign's limit, so INT64_MIN fits exactly.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t mag = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests whether mag*10+d stays at or under limit without computing it. Positive limit with
        // "9223372036854775808": before the last digit mag is 922337203685477580, and (limit-8)/10
        // is 922337203685477579, so it saturates; a final 7 would fit exactly. Once saturated, mag
        // stays at limit, but every later character is still checked for being a digit.
        if (!saturated && mag <= (limit - d) / 10) {
            mag = mag * 10 + d;
        } else {
            saturated = true;
            mag = limit;
        }
    }
    DecimalInt out;
    out.saturated = saturated;
    // 2^63 cannot be negated as int64, so that magnitude maps to INT64_MIN directly.
    out.value = negative ? (mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag))
                         : static_cast<std::int64_t>(mag);
    return out;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    // An underscore next to the sign or at an end is refused here, not read as a digit.
    const auto digits = drop_underscores(ascii_strip(text));
    if (!digits) return std::nullopt;
    const auto n = parse_decimal_digits(*digits);
    // A value that saturated is refused, so "9223372036854775808" gives nothing, not INT64_MAX.
    if (!n || n->saturated) return std::nullopt;
    return n->value;
}

std::optional<double> parse_real(std::string_view text) {
    std::string_view s = ascii_strip(text);
    if (s.empty()) return std::nullopt;
    std::string_view body = s;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The special words are matched after the sign, so "-Infinity" gives negative infinity; they
    // take no underscores.
    if (iequals(body, "inf") || iequals(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    const auto cleaned = drop_underscores(body);
    // A body that was only underscores-and-digits with a bad underscore, or nothing after the
    // sign, is refused here.
    if (!cleaned || cleaned->empty()) return std::nullopt;
    // Grammar check before strtod, which would also take hex floats and "infinity" prefixes.
    const std::string& b = *cleaned;
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) ++i, ++int_digits;
    if (i < b.size() && b[i] == '.') {
        ++i;
        while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) ++i, ++frac_digits;
    }
    // At least one digit on either side of the point is needed: ".5" and "5." pass, "." does not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < b.size() && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < b.size() && (b[i] == '+' || b[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != b.size()) return std::nullopt;
    errno = 0;
    double v = std::strtod(b.c_str(), nullptr);  // overflow gives HUGE_VAL: infinity
    // The sign was removed before strtod saw the text, so it is applied here.
    return negative ? -v : v;
}

// "42" comes from parse_int; "1e3" fails there and parses as the real 1000; "2.9" gives 2; "nan"
// and "1e400" end in trunc_to_int and give nothing.
std::optional<std::int64_t> parse_int_or_real(std::string_view text) {
    if (auto i = parse_int(text)) return i;
    if (auto r = parse_real(text)) return trunc_to_int(*r);
    return std::nullopt;
}

}  // namespace korvi::util
