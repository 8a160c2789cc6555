/*
 * Turns the texts of skin.xml into values: names, numbers, booleans, controller types, colours and
 * pixel coordinates. Most converters drop blanks first, so "1 000" reads as 1000. The to-number
 * functions throw SkinError on bad or out-of-range text; the is-checks and the colour and type
 * parsers answer false, nothing or an empty result instead. Controller types are matched through
 * the alias table after being reduced to lower-case letters and digits.
 */
#include "skins/values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ctrl_types.h"
#include "skins/color_names.h"
#include "util/numeric.h"
#include "util/text.h"
#include "util/unicode_text.h"

namespace korvi::skins {
namespace {

std::string without_spaces(std::string_view x) {
    std::string out;
    out.reserve(x.size());
    for (char c : x)
        if (c != ' ') out.push_back(c);
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// Maps a normalised token to its controller type through the alias table; an empty view means the
// alias is unknown.
std::string_view alias_type(std::string_view token) {
    const CtrlTypeRow* row = ctrl_type_by_alias(token, true);
    return row ? row->type : std::string_view{};
}

// Pieces between separator runs; empty pieces are of no use to callers and are left out.
template <class IsSep>
std::vector<std::string_view> split_runs(std::string_view text, IsSep is_sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Running i one past the end treats the end of the text as a final separator, so the last
    // piece is emitted too. For example, ";a;;b" gives "a" and "b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || is_sep(text[i])) {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Reads pairs of hex digits into red, green, blue and, with 8 digits, alpha; with 6 digits alpha
// stays 255. For example, "ff8000" gives (255,128,0,255).
std::optional<Rgba> parse_hex_digits(std::string_view digits) {
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    int v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = util::hex_digit_value(digits[i]), lo = util::hex_digit_value(digits[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i / 2] = hi * 16 + lo;
    }
    return Rgba{v[0], v[1], v[2], v[3]};
}

}  // namespace

// Trims, removes every blank and lower-cases, so " Font Size " and "fontsize" compare equal.
std::string _norm_name(std::string_view name) {
    std::string out;
    for (char c : util::trim_text(name))
        if (c != ' ') out.push_back(c);
    return util::lower_text(out);
}

// Once blanks are removed, accepts any number of leading minus signs followed by at least one
// digit and nothing else; a plus sign fails.
bool _isint(std::string_view x) {
    std::string s = without_spaces(x);
    std::string_view v = s;
    while (!v.empty() && v.front() == '-') v.remove_prefix(1);
    return all_digits(v);
}

// The value must fit the 32-bit range even though it is returned as 64 bits; a saturated parse
// counts as out of range. Error texts quote the original input, blanks included.
std::int64_t _toint(std::string_view x) {
    const auto parsed = util::parse_decimal_digits(without_spaces(x));
    if (!parsed) throw SkinError("invalid literal for int(): '" + std::string(x) + "'");
    if (parsed->saturated || parsed->value > std::numeric_limits<std::int32_t>::max() ||
        parsed->value < std::numeric_limits<std::int32_t>::min())
        throw SkinError("integer out of range: '" + std::string(x) + "'");
    return parsed->value;
}

// Accepts optional signs, then digits, then optionally a '.' or ',' followed by at least one more
// digit. So "3", "-2,5" and "1.0" pass, while ".5", "5." and "1e3" fail.
bool _isfloat(std::string_view x) {
    std::string s = without_spaces(x);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t d = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == d) return false;
    if (i == s.size()) return true;
    if (s[i] != '.' && s[i] != ',') return false;
    ++i;
    std::size_t f = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > f && i == s.size();
}

double _tofloat(std::string_view x) {
    std::string s = without_spaces(x);
    // A decimal comma becomes a point before parsing, matching the comma that _isfloat accepts.
    std::replace(s.begin(), s.end(), ',', '.');
    auto parsed = util::parse_real(s);
    if (!parsed) throw SkinError("could not convert string to float: '" + std::string(x) + "'");
    // Results the parser gives as infinite or NaN are refused as well, so callers get only finite
    // numbers.
    if (!std::isfinite(*parsed)) throw SkinError("number out of range: '" + std::string(x) + "'");
    return *parsed;
}

// Lower-cases the text and looks it up in TRUE_VALUES as it is, without trimming; any other text
// is false.
bool _tobool(std::string_view x) {
    const std::string s = util::ascii_lower(x);
    return std::find(std::begin(TRUE_VALUES), std::end(TRUE_VALUES), s) != std::end(TRUE_VALUES);
}

std::string _norm_type_token(std::string_view text) {
    std::string out;
    // Only letters and digits stay, so surrounding white space needs no trimming.
    for (char c : util::ascii_lower(text)) {
        if ((c >= 'a' && c <= 'z') || is_digit(c)) out.push_back(c);
    }
    return out;
}

// Splits on ';' and ',' and keeps each known type once, in the order first seen; unknown tokens
// are dropped. Only when no piece is known is the whole text tried as one token, with its
// separators removed by normalisation.
std::vector<std::string> parse_skin_types(std::string_view raw_type) {
    std::vector<std::string> out;
    for (std::string_view piece : split_runs(raw_type, [](char c) { return c == ';' || c == ','; })) {
        std::string token = _norm_type_token(piece);
        if (token.empty()) continue;
        std::string_view type = alias_type(token);
        if (type.empty()) continue;
        if (std::find(out.begin(), out.end(), type) == out.end()) out.emplace_back(type);
    }
    if (!out.empty()) return out;
    std::string_view whole = alias_type(_norm_type_token(raw_type));
    if (!whole.empty()) out.emplace_back(whole);
    return out;
}

// Unlike parse_skin_types, '|' and '/' also separate pieces, and only the first known type is
// returned; the result is "" when none is known.
std::string canonical_skin_type(std::string_view raw_type) {
    auto sep = [](char c) { return c == ';' || c == ',' || c == '|' || c == '/'; };
    for (std::string_view piece : split_runs(raw_type, sep)) {
        std::string token = _norm_type_token(piece);
        if (token.empty()) continue;
        std::string_view type = alias_type(token);
        if (!type.empty()) return std::string(type);
    }
    return std::string(alias_type(_norm_type_token(raw_type)));
}

// Colour names are looked up after removing blanks and lower-casing. The hex forms use the text as
// given, so "#ff 00 00" and "0X…" give nothing.
std::optional<Rgba> parse_color_text(std::string_view text) {
    const std::string key = util::ascii_lower(without_spaces(text));
    if (auto named = color_by_name(key)) return named;
    if (text.size() > 1 && text[0] == '#') return parse_hex_digits(text.substr(1));
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') return parse_hex_digits(text.substr(2));
    return std::nullopt;
}

// Tries colour text first, then "(r,g,b)" with exactly three parts of 1 to 3 digits, each at most
// 255. For example, "(255, 0, 10)" gives opaque (255,0,10), while "(1,2)" and "(1,2,3,4)" give
// nothing.
std::optional<Rgba> parse_counter_color(std::string_view text) {
    if (auto c = parse_color_text(text)) return c;
    std::string s = without_spaces(text);
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return std::nullopt;
    std::string_view inner = std::string_view(s).substr(1, s.size() - 2);
    int v[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t comma = inner.find(',');
        std::string_view part = inner.substr(0, comma);
        if (part.empty() || part.size() > 3 || !all_digits(part)) return std::nullopt;
        int n = 0;
        for (char c : part) n = n * 10 + (c - '0');
        if (n > 255) return std::nullopt;
        v[i] = n;
        // The first two parts must each be followed by a comma, and the third by none.
        if (i < 2) {
            if (comma == std::string_view::npos) return std::nullopt;
            inner.remove_prefix(comma + 1);
        } else if (comma != std::string_view::npos) {
            return std::nullopt;
        }
    }
    return Rgba{v[0], v[1], v[2], 255};
}

// NaN gives 0, since it is the only value unequal to itself. Beyond ±2^29 the value is clamped;
// for example, 1e12 gives 536870912, so adding a few such coordinates still fits in an int.
int to_px(double v) {
    constexpr double LIMIT = 1 << 29;
    if (!(v == v)) return 0;
    if (v > LIMIT) return static_cast<int>(LIMIT);
    if (v < -LIMIT) return -static_cast<int>(LIMIT);
    return static_cast<int>(std::trunc(v));
}

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace korvi::skins
