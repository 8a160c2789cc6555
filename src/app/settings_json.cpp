/*
 * Reads and writes the settings file's JSON by hand rather than through the JSON library's own
 * parser and dumper. Parser walks the text once with one cursor, keeps objects in file order
 * through OrderedMapBuilder, keeps integers beyond 64 bits and overflowing reals as raw number
 * text, and reports its first error with a line and column. dump_value writes the inverse form,
 * two spaces per level, pure ASCII, with the caller's line end. parse_settings_json checks UTF-8
 * before the parser runs, and dump_settings_file refuses output larger or deeper than
 * SETTINGS_MAX_BYTES and SETTINGS_MAX_DEPTH, the same depth the parser accepts.
 */
#include "app/settings_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "app/settings_normalize.h"
#include "util/text.h"
#include "util/utf8.h"

namespace korvi {

namespace {

// A one-shot recursive-descent reader: _s is the whole text, _i the cursor, _error the first
// failure; each parse_ method starts at _i and leaves it just past what it read.
class Parser {
public:
    explicit Parser(std::string_view text) : _s(text) {}

    // Exactly one value, then only whitespace, may remain; on any failure the message names where
    // _i stopped, which is the point the innermost failing step reached.
    std::optional<Json> run(std::string* error) {
        Json out;
        skip_ws();
        if (parse_value(out, 0)) {
            skip_ws();
            if (_i == _s.size()) return out;
            fail("extra data");
        }
        if (error) *error = _error + " at line " + std::to_string(line()) + " column " + std::to_string(column());
        return std::nullopt;
    }

private:
    // Only the first message is kept, so the innermost reason reaches the user; the result is
    // always false so callers can return it directly.
    bool fail(std::string what) {
        if (_error.empty()) _error = std::move(what);
        return false;
    }

    std::size_t line() const {
        std::size_t n = 1;
        for (std::size_t k = 0; k < _i && k < _s.size(); ++k)
            if (_s[k] == '\n') ++n;
        return n;
    }
    // One-based column after the last newline before _i. For "a\nbc" with _i at 3, rfind finds the
    // newline at 1 and the column is 3 - 1 = 2.
    std::size_t column() const {
        const std::size_t nl = _s.rfind('\n', _i == 0 ? 0 : _i - 1);
        return nl == std::string_view::npos || _i == 0 ? _i + 1 : _i - nl;
    }

    void skip_ws() {
        while (_i < _s.size() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r')) ++_i;
    }

    // The caller has already stored the value; a short or wrong word such as "tru" at the end of
    // the text fails here and the value is never used.
    bool literal(std::string_view word) {
        if (_s.substr(_i, word.size()) != word) return fail("expecting value");
        _i += word.size();
        return true;
    }

    // depth counts containers only: a top-level object is read at depth 1, and each nested object
    // or array adds one, checked against SETTINGS_MAX_DEPTH in parse_object and parse_array.
    bool parse_value(Json& out, int depth) {
        if (_i >= _s.size()) return fail("expecting value");
        switch (_s[_i]) {
            case '{': return parse_object(out, depth + 1);
            case '[': return parse_array(out, depth + 1);
            case '"': {
                std::string text;
                if (!parse_string(text)) return false;
                out = std::move(text);
                return true;
            }
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = nullptr; return literal("null");
            default:
                if (_s[_i] == '-' || (_s[_i] >= '0' && _s[_i] <= '9')) return parse_number(out);
                // Only a clearer message: the byte-order mark fails either way.
                if (_s.substr(_i, 3) == "\xEF\xBB\xBF") return fail("unexpected UTF-8 byte-order mark");
                return fail("expecting value");
        }
    }

    // The members of an array or object up to `close`, read one by one by
    // `member` with ',' between them; the opening bracket is at _i.
    template <class Member>
    bool parse_members(char close, Member&& member) {
        // Skips the opening bracket. An empty container closes at once; otherwise a trailing
        // comma, as in "[1,]", fails in the next member with "expecting value".
        ++_i;
        skip_ws();
        if (_i < _s.size() && _s[_i] == close) {
            ++_i;
            return true;
        }
        for (;;) {
            skip_ws();
            if (!member()) return false;
            skip_ws();
            if (_i < _s.size() && _s[_i] == ',') {
                ++_i;
                continue;
            }
            if (_i < _s.size() && _s[_i] == close) {
                ++_i;
                return true;
            }
            return fail("expecting ',' delimiter");
        }
    }

    // Objects pass through OrderedMapBuilder so members stay in file order.
    bool parse_object(Json& out, int depth) {
        if (depth > SETTINGS_MAX_DEPTH) return fail("nesting too deep");
        OrderedMapBuilder members;
        const bool ok = parse_members('}', [&] {
            if (_i >= _s.size() || _s[_i] != '"') return fail("expecting property name in double quotes");
            std::string key;
            if (!parse_string(key)) return false;
            skip_ws();
            if (_i >= _s.size() || _s[_i] != ':') return fail("expecting ':' delimiter");
            ++_i;
            skip_ws();
            Json value;
            if (!parse_value(value, depth)) return false;
            members.put(std::move(key), std::move(value));
            return true;
        });
        if (ok) out = members.finish();
        return ok;
    }

    bool parse_array(Json& out, int depth) {
        if (depth > SETTINGS_MAX_DEPTH) return fail("nesting too deep");
        Json arr = Json::array();
        const bool ok = parse_members(']', [&] {
            Json value;
            if (!parse_value(value, depth)) return false;
            arr.push_back(std::move(value));
            return true;
        });
        if (ok) out = std::move(arr);
        return ok;
    }

    // Exactly four hex digits, most significant first: "00e9" gives 0xE9. Fewer than four
    // characters left fails before any is read.
    bool hex4(std::uint32_t& cp) {
        if (_i + 4 > _s.size()) return fail("invalid \\uXXXX escape");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = util::hex_digit_value(_s[_i + k]);
            if (d < 0) return fail("invalid \\uXXXX escape");
            cp = (cp << 4) | static_cast<std::uint32_t>(d);
        }
        _i += 4;
        return true;
    }

    bool parse_string(std::string& out) {
        ++_i;  // opening quote
        for (;;) {
            if (_i >= _s.size()) return fail("unterminated string");
            const char c = _s[_i];
            if (c == '"') {
                ++_i;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return fail("invalid control character");
            if (c != '\\') {
                // Raw bytes are copied as they are, relying on parse_settings_json's UTF-8 check.
                out += c;  // the whole text was checked as UTF-8 already
                ++_i;
                continue;
            }
            ++_i;
            if (_i >= _s.size()) return fail("unterminated string");
            const char e = _s[_i++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && _s.substr(_i, 2) == "\\u") {
                        const std::size_t save = _i;
                        _i += 2;
                        std::uint32_t lo = 0;
                        if (!hex4(lo)) return false;
                        if (lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            // Rewinding lets the loop read the second escape again as its own
                            // character, since it may be a valid one.
                            _i = save;  // the next escape stands on its own
                        }
                    }
                    // A lone surrogate cannot live in UTF-8 text.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = util::kReplacementChar;
                    util::utf8_append(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return fail("invalid \\escape");
            }
        }
    }

    // Follows the JSON number grammar: no '+' sign, no leading zeros, and a '.' or exponent needs
    // at least one digit after it.
    bool parse_number(Json& out) {
        const std::size_t start = _i;
        if (_s[_i] == '-') ++_i;
        if (_i >= _s.size() || _s[_i] < '0' || _s[_i] > '9') return fail("expecting value");
        // A leading zero is a whole integer part; in "01" the '1' is left over and fails as extra
        // data or a missing ','.
        if (_s[_i] == '0') {
            ++_i;
        } else {
            while (_i < _s.size() && _s[_i] >= '0' && _s[_i] <= '9') ++_i;
        }
        bool is_real = false;
        if (_i < _s.size() && _s[_i] == '.') {
            is_real = true;
            ++_i;
            if (_i >= _s.size() || _s[_i] < '0' || _s[_i] > '9') return fail("invalid number");
            while (_i < _s.size() && _s[_i] >= '0' && _s[_i] <= '9') ++_i;
        }
        if (_i < _s.size() && (_s[_i] == 'e' || _s[_i] == 'E')) {
            is_real = true;
            ++_i;
            if (_i < _s.size() && (_s[_i] == '+' || _s[_i] == '-')) ++_i;
            if (_i >= _s.size() || _s[_i] < '0' || _s[_i] > '9') return fail("invalid number");
            while (_i < _s.size() && _s[_i] >= '0' && _s[_i] <= '9') ++_i;
        }
        const std::string_view lit = _s.substr(start, _i - start);
        // Integers go to int64; one from_chars rejects as too large, such as 9223372036854775808,
        // is kept as its text, so it is written back unchanged.
        if (!is_real) {
            std::int64_t v = 0;
            const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), v);
            if (r.ec == std::errc() && r.ptr == lit.data() + lit.size()) {
                out = v;
            } else {
                out = make_raw_number(lit);  // beyond 64 bits: kept as written
            }
            return true;
        }
        double d = 0;
        const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
        // from_chars refuses a real too large or too small for a double; overflows() then tells
        // which it was.
        if (r.ec == std::errc() && std::isfinite(d)) {
            out = d;
            return true;
        }
        // Out of range: an underflow reads as zero, an overflow is kept as written.
        if (overflows(lit)) {
            out = make_raw_number(lit);
        } else {
            out = lit.front() == '-' ? -0.0 : 0.0;
        }
        return true;
    }

    // Whether a real literal's magnitude is at least 1 (so out of range means too big).
    static bool overflows(std::string_view lit) {
        std::size_t k = lit.front() == '-' ? 1 : 0;
        long long int_digits = 0;
        bool seen_nonzero = false;
        long long lead_zeros_after_point = 0;
        for (; k < lit.size() && lit[k] >= '0' && lit[k] <= '9'; ++k) {
            if (lit[k] != '0') seen_nonzero = true;
            if (seen_nonzero) ++int_digits;
        }
        if (k < lit.size() && lit[k] == '.') {
            ++k;
            for (; k < lit.size() && lit[k] >= '0' && lit[k] <= '9'; ++k) {
                if (!seen_nonzero) {
                    if (lit[k] == '0') ++lead_zeros_after_point;
                    else seen_nonzero = true;
                }
            }
        }
        long long exp = 0;
        if (k < lit.size() && (lit[k] == 'e' || lit[k] == 'E')) {
            ++k;
            bool neg = false;
            if (k < lit.size() && (lit[k] == '+' || lit[k] == '-')) neg = lit[k++] == '-';
            for (; k < lit.size(); ++k) {
                // Stopping growth near 10^8 keeps the long long from overflowing while still
                // leaving any huge exponent huge.
                if (exp < 100000000) exp = exp * 10 + (lit[k] - '0');
            }
            if (neg) exp = -exp;
        }
        const long long magnitude = int_digits > 0 ? int_digits + exp : exp - lead_zeros_after_point;
        return magnitude > 0;
    }

    std::string_view _s;
    std::size_t _i = 0;
    std::string _error;
};

void append_escaped(std::string& out, const std::string& s) {
    out += '"';
    const std::u32string cps = util::utf8_decode(s);  // stray bytes become U+FFFD
    for (const char32_t c : cps) {
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (c >= 0x20 && c <= 0x7E) {
                    out += static_cast<char>(c);
                } else if (c > 0xFFFF) {
                    const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
                    util::append_u_escape(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
                    util::append_u_escape(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
                } else {
                    util::append_u_escape(out, static_cast<std::uint16_t>(c));
                }
        }
    }
    out += '"';
}

// Bounds of a checked dump; a dump stops at the first one it passes.
struct DumpLimits {
    std::size_t max_bytes;
    std::size_t max_depth;
    std::string exceeded;  // empty while within
};

// Checks the size after each appended piece, so output can pass max_bytes by one piece before it
// is noticed; once exceeded the reason stays set, and a null lim never limits.
bool within(const std::string& out, DumpLimits* lim) {
    if (!lim) return true;
    if (lim->exceeded.empty() && out.size() > lim->max_bytes)
        lim->exceeded = "the settings would take more than " + std::to_string(lim->max_bytes) + " bytes";
    return lim->exceeded.empty();
}

void dump_value(const Json& v, std::string& out, std::size_t level, std::string_view nl, DumpLimits* lim) {
    if (!within(out, lim)) return;
    // A container at level L sits at depth L + 1, so the top-level object is depth 1, matching the
    // parser's count; anything the parser would refuse as too deep is refused here too.
    if (lim && (v.is_array() || v.is_object()) && level + 1 > lim->max_depth) {
        lim->exceeded = "the settings nest deeper than " + std::to_string(lim->max_depth) + " levels";
        return;
    }
    auto indent = [&](std::size_t n) { out.append(n * 2, ' '); };
    switch (v.type()) {
        case Json::value_t::null: out += "null"; return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        // Non-finite reals come out as null, so the file stays valid JSON.
        case Json::value_t::number_float: out += v.dump(); return;  // shortest round-trip; non-finite as null
        case Json::value_t::string: append_escaped(out, v.get_ref<const std::string&>()); return;
        // The parser stores out-of-range numbers as binary values; those are written back as their
        // original text, and other binary values as null.
        case Json::value_t::binary: {
            if (is_raw_number(v)) {
                out += raw_number_text(v);
            } else {
                out += "null";
            }
            return;
        }
        case Json::value_t::array:
        case Json::value_t::object: {
            const bool object = v.is_object();
            if (v.empty()) {
                out += object ? "{}" : "[]";
                return;
            }
            out += object ? '{' : '[';
            bool first = true;
            // For {"a": [1]} with "\n" this writes "{", then "  \"a\": [", "    1", "  ]", "}" on
            // separate lines.
            for (const auto& item : v.items()) {
                if (!first) out += ',';
                first = false;
                out += nl;
                indent(level + 1);
                if (object) {
                    append_escaped(out, item.key());
                    out += ": ";
                }
                dump_value(item.value(), out, level + 1, nl, lim);
                // Stops at the first passed limit; the partial text is thrown away by
                // dump_settings_file.
                if (!within(out, lim)) return;
            }
            out += nl;
            indent(level);
            out += object ? '}' : ']';
            return;
        }
        default: out += "null"; return;
    }
}

}  // namespace

// Checking UTF-8 here is what lets parse_string copy bytes unchecked.
std::optional<Json> parse_settings_json(std::string_view text, std::string* error) {
    if (!util::utf8_valid(text)) {
        if (error) *error = "not valid UTF-8";
        return std::nullopt;
    }
    return Parser(text).run(error);
}

// No limits: the text may be larger or deeper than parse_settings_json accepts.
std::string dump_settings_json(const Json& value, std::string_view line_end) {
    std::string out;
    dump_value(value, out, 0, line_end, nullptr);
    return out;
}

// Returns the text only when it stays within both bounds; otherwise error gets the first bound
// passed.
std::optional<std::string> dump_settings_file(const Json& value, std::string_view line_end, std::string* error) {
    DumpLimits lim{SETTINGS_MAX_BYTES, static_cast<std::size_t>(SETTINGS_MAX_DEPTH), {}};
    std::string out;
    dump_value(value, out, 0, line_end, &lim);
    if (within(out, &lim)) return out;
    if (error) *error = lim.exceeded;
    return std::nullopt;
}

}  // namespace korvi
