#include "app/settings_normalize.h"

#include <cmath>
#include <cwctype>
#include <functional>
#include <limits>

#ifndef _WIN32
#include <locale.h>
#endif

#include "util/numeric.h"
#include "util/utf8.h"

namespace korvi {
namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string format_real(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return Json(d).dump();  // shortest text that reads back, "3.0" for whole values
}

std::string repr_string(const std::string& s) {
    const bool use_double = s.find('\'') != std::string::npos && s.find('"') == std::string::npos;
    const char quote = use_double ? '"' : '\'';
    std::string out(1, quote);
    static const char* hex = "0123456789abcdef";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == quote || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

void append_repr(const Json& v, std::string& out) {
    if (v.is_string()) {
        out += repr_string(v.get_ref<const std::string&>());
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& e : v) {
            if (!first) out += ", ";
            first = false;
            append_repr(e, out);
        }
        out += ']';
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.items()) {
            if (!first) out += ", ";
            first = false;
            out += repr_string(k);
            out += ": ";
            append_repr(e, out);
        }
        out += '}';
    } else {
        out += display_text(v);
    }
}

#ifndef _WIN32
locale_t utf8_ctype_locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}
#endif

char32_t lower_char(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
#ifdef _WIN32
    if (c <= 0xFFFF) return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
    return c;
#else
    if (locale_t loc = utf8_ctype_locale()) return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), loc));
    return c;
#endif
}

std::string lower_trim(const Json& v) { return lower_text(trim_text(text_form(v))); }

// The integer value of one colour component, clamped to 0..255 before any
// conversion so that huge numbers never reach a cast.
std::int64_t rgb_component(const Json& e) {
    auto clamp = [](std::int64_t x) -> std::int64_t { return x < 0 ? 0 : (x > 255 ? 255 : x); };
    if (e.is_boolean()) return e.get<bool>() ? 1 : 0;
    if (e.is_number_unsigned()) return e.get<std::uint64_t>() > 255 ? 255 : static_cast<std::int64_t>(e.get<std::uint64_t>());
    if (e.is_number_integer()) return clamp(e.get<std::int64_t>());
    if (e.is_number_float()) {
        const double d = e.get<double>();
        if (std::isnan(d)) return 0;
        if (d <= 0) return 0;
        if (d >= 255) return 255;
        return static_cast<std::int64_t>(d);  // toward zero, in range by now
    }
    if (is_raw_number(e)) {
        const std::string lit = raw_number_text(e);
        return (!lit.empty() && lit[0] == '-') ? 0 : 255;
    }
    if (e.is_string()) {
        if (auto n = parse_decimal_int(e.get_ref<const std::string&>())) return clamp(n->value);
        return 0;
    }
    return 0;
}

using MapTransform = std::string (*)(const Json&, PathFlavor);

std::string text_form_key(const Json& v, PathFlavor) { return text_form(v); }

// Keys are always texts in our JSON; the transforms still see them as values.
Json map_rule(const Json& value, MapTransform key_fn, const std::function<Json(const Json&)>& value_fn,
              PathFlavor flavor) {
    if (!value.is_object()) return Json::object();
    OrderedMapBuilder out;
    for (const auto& [k, v] : value.items()) {
        const Json key(k);
        if (is_blank(key)) continue;
        out.put(key_fn(key, flavor), value_fn(v));
    }
    return out.finish();
}

Json normalize_keybindings(const Json& value) {
    if (!value.is_array()) return Json::array();
    Json out = Json::array();
    for (const Json& e : value) {
        if (!e.is_object()) continue;
        auto field = [&](const char* name) -> Json {
            auto it = e.find(name);
            return it == e.end() ? Json("") : *it;
        };
        const std::string ctrl_type = lower_trim(field("ctrl_type"));
        const std::string key = lower_trim(field("key"));
        auto bit = e.find("buttons");
        if (bit == e.end() || !bit->is_array()) continue;
        Json buttons = Json::array();
        for (const Json& b : *bit) {
            std::string name = lower_trim(b);
            if (!name.empty()) buttons.push_back(std::move(name));
        }
        if (ctrl_type.empty() || key.empty() || buttons.empty()) continue;
        const std::string name = util::utf8_cut(trim_text(text_form(field("name"))), 32);
        auto en = e.find("enabled");
        const bool enabled = en == e.end() ? true : truth_value(*en);
        Json rec = Json::object();
        rec["ctrl_type"] = ctrl_type;
        rec["buttons"] = std::move(buttons);
        rec["key"] = key;
        rec["name"] = name;
        rec["enabled"] = enabled;
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace

void OrderedMapBuilder::put(std::string key, Json value) {
    auto& vec = _object.get_ref<Json::object_t&>();
    auto [it, fresh] = _index.try_emplace(key, vec.size());
    if (fresh) {
        vec.emplace_back(std::move(key), std::move(value));
    } else {
        (vec.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(value);
    }
}

Json OrderedMapBuilder::finish() {
    _index.clear();
    Json out = std::move(_object);
    _object = Json::object();
    return out;
}

std::string trim_text(std::string_view text) {
    std::u32string cps = util::utf8_decode(text);
    std::size_t b = 0, e = cps.size();
    while (b < e && is_unicode_space(cps[b])) ++b;
    while (e > b && is_unicode_space(cps[e - 1])) --e;
    if (b == 0 && e == cps.size() && util::utf8_valid(text)) return std::string(text);
    return util::utf8_encode(std::u32string_view(cps).substr(b, e - b));
}

std::string lower_text(std::string_view text) {
    std::u32string cps = util::utf8_decode(text);
    for (char32_t& c : cps) c = lower_char(c);
    return util::utf8_encode(cps);
}

bool truth_value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return v.get<double>() != 0.0;  // NaN is true, as in Python
        case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !v.empty();
        case Json::value_t::binary: return is_raw_number(v) || !v.get_binary().empty();
        default: return false;
    }
}

std::string display_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "None";
        case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        case Json::value_t::number_float: return format_real(v.get<double>());
        case Json::value_t::string: return v.get<std::string>();
        case Json::value_t::binary: return raw_number_text(v);
        case Json::value_t::array:
        case Json::value_t::object: {
            std::string out;
            append_repr(v, out);
            return out;
        }
        default: return "";
    }
}

std::string text_form(const Json& v) { return truth_value(v) ? display_text(v) : std::string(); }

bool is_blank(const Json& v) { return trim_text(text_form(v)).empty(); }

std::optional<DecimalInt> parse_decimal_int(std::string_view text) {
    const std::string t = trim_text(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size()) return std::nullopt;
    // Magnitude accumulates toward the sign's limit, so INT64_MIN fits exactly.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX);
    std::uint64_t mag = 0;
    bool saturated = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (!saturated && mag <= (limit - d) / 10) {
            mag = mag * 10 + d;
        } else {
            saturated = true;
            mag = limit;
        }
    }
    DecimalInt out;
    out.saturated = saturated;
    out.value = negative ? (mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag))
                         : static_cast<std::int64_t>(mag);
    return out;
}

std::string _canon_path_text(const Json& value, PathFlavor flavor) {
    std::string t = trim_text(text_form(value));
    // One pass can expose more to normalise: on POSIX skins\NES\ becomes skins/NES/,
    // and a trailing component of spaces, once bare, is trimmed. Going on until
    // nothing changes makes the stored text read back as itself after a restart.
    // Each pass shortens the text or ends the loop; the bound is only a backstop.
    for (int pass = 0; pass < 64 && !t.empty(); ++pass) {
        std::string norm = lexical_normpath(t, flavor);
        for (char& c : norm)
            if (c == '\\') c = '/';
        norm = trim_text(norm);
        if (norm == t) break;
        t = std::move(norm);
    }
    return t;
}

std::string _canon_skin_combo_key(const Json& value, PathFlavor flavor) { return _canon_path_text(value, flavor); }

Json _normalize_rgb_triplet(const Json& value) {
    if (!value.is_array() || value.size() != 3) return Json::array({0, 0, 0});
    Json out = Json::array();
    for (const Json& e : value) out.push_back(rgb_component(e));
    return out;
}

Json _normalize_value(std::string_view key, const Json& value, PathFlavor flavor) {
    if (key == "skin_nes" || key == "skin_snes" || key == "skin_n64" || key == "skin_gamecube" ||
        key == "skin_classiccontroller")
        return Json(_canon_path_text(value, flavor));
    if (key == "skin_backgrounds")
        return map_rule(value, _canon_path_text, [flavor](const Json& v) { return Json(_canon_path_text(v, flavor)); },
                        flavor);
    if (key == "skins_dirs") {
        if (!value.is_array()) return Json::array();
        Json out = Json::array();
        for (const Json& e : value)
            if (!is_blank(e)) out.push_back(_canon_path_text(e, flavor));
        return out;
    }
    if (key == "skip_fw_update_versions")
        return map_rule(value, text_form_key, [](const Json& v) { return Json(text_form(v)); }, flavor);
    if (key == "skin_window_sizes")
        return map_rule(value, _canon_skin_combo_key, [](const Json& v) { return v; }, flavor);
    if (key == "skin_bg_colors") return map_rule(value, _canon_skin_combo_key, _normalize_rgb_triplet, flavor);
    if (key == "keybindings") return normalize_keybindings(value);
    return value;
}

std::optional<std::pair<std::string, std::string>> split_background_setting_key(const std::string& key,
                                                                               const std::vector<std::string>& rel_dirs) {
    const std::string* best = nullptr;
    for (const std::string& r : rel_dirs) {
        if (key.size() > r.size() && key.compare(0, r.size(), r) == 0 && key[r.size()] == ':')
            if (!best || r.size() > best->size()) best = &r;
    }
    if (!best) return std::nullopt;
    return std::make_pair(*best, key.substr(best->size() + 1));
}

}  // namespace korvi
