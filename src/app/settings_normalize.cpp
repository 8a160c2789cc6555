/*
 * Normalises settings values by key: _normalize_value picks a rule from the setting's name (path
 * canonicalisation, map rebuilding, colour triplets, keybinding records) and returns the value of
 * any other key unchanged. Every rule rests on the loose text rules display_text, text_form and
 * is_blank, so a value util::json_truth finds false reads as empty text and is then dropped or
 * replaced. Maps are rebuilt through OrderedMapBuilder, which merges keys that come out equal.
 */
#include "app/settings_normalize.h"

#include <cmath>
#include <functional>
#include <limits>

#include "util/numeric.h"
#include "util/text.h"
#include "util/utf8.h"

namespace korvi {
namespace {

// NaN and the infinities are spelled out here, before the JSON dump is reached, since they have no
// JSON number text.
std::string format_real(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return Json(d).dump();  // shortest text that reads back, "3.0" for whole values
}

// Strings are quoted by util::text_repr, lists and maps recurse with ", " between items, and every
// other value goes through display_text; ["a", 1] becomes "[" + text_repr("a") + ", 1]".
void append_repr(const Json& v, std::string& out) {
    if (v.is_string()) {
        out += util::text_repr(v.get_ref<const std::string&>());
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
            out += util::text_repr(k);
            out += ": ";
            append_repr(e, out);
        }
        out += '}';
    } else {
        out += display_text(v);
    }
}

// The text form is trimmed, then lower-cased; a false value gives "".
std::string lower_trim(const Json& v) { return lower_text(trim_text(text_form(v))); }

// The integer value of one colour component, clamped to 0..255 before any
// conversion so that huge numbers never reach a cast.
std::int64_t rgb_component(const Json& e) {
    // The clamp is used for signed integers and for parsed strings; unsigned and real values are
    // bounded before any cast.
    auto clamp = [](std::int64_t x) -> std::int64_t { return x < 0 ? 0 : (x > 255 ? 255 : x); };
    // Booleans count as 1 or 0.
    if (e.is_boolean()) return e.get<bool>() ? 1 : 0;
    // An unsigned value above 255 saturates before the cast, so a value above the int64_t range
    // can never wrap to a negative number.
    if (e.is_number_unsigned()) return e.get<std::uint64_t>() > 255 ? 255 : static_cast<std::int64_t>(e.get<std::uint64_t>());
    if (e.is_number_integer()) return clamp(e.get<std::int64_t>());
    if (e.is_number_float()) {
        const double d = e.get<double>();
        if (std::isnan(d)) return 0;
        // This also covers -0.0; 254.9 then truncates to 254.
        if (d <= 0) return 0;
        if (d >= 255) return 255;
        return static_cast<std::int64_t>(d);  // toward zero, in range by now
    }
    // A number literal kept as text is not converted at all: only its sign is looked at, so a
    // negative literal gives 0 and any other gives 255.
    if (is_raw_number(e)) {
        const std::string lit = raw_number_text(e);
        return (!lit.empty() && lit[0] == '-') ? 0 : 255;
    }
    if (e.is_string()) {
        // "300" gives 255 and "-4" gives 0; text that is not a decimal integer, such as "12.5",
        // gives 0.
        if (auto n = parse_decimal_int(e.get_ref<const std::string&>())) return clamp(n->value);
        return 0;
    }
    return 0;
}

using MapTransform = std::string (*)(const Json&, PathFlavor);

// The flavor is ignored; the parameter exists only to fit MapTransform.
std::string text_form_key(const Json& v, PathFlavor) { return text_form(v); }

// Keys are always texts in our JSON; the transforms still see them as values.
Json map_rule(const Json& value, MapTransform key_fn, const std::function<Json(const Json&)>& value_fn,
              PathFlavor flavor) {
    // Any non-object becomes an empty object, not an error.
    if (!value.is_object()) return Json::object();
    OrderedMapBuilder out;
    for (const auto& [k, v] : value.items()) {
        const Json key(k);
        if (is_blank(key)) continue;
        // A key that normalises to nothing ("./ /") is dropped now, not at the next start.
        std::string canon = key_fn(key, flavor);
        if (canon.empty()) continue;
        // Two keys that canonicalise to the same text merge: the first one's position is kept, and
        // the last one's value.
        out.put(std::move(canon), value_fn(v));
    }
    return out.finish();
}

Json normalize_keybindings(const Json& value) {
    if (!value.is_array()) return Json::array();
    Json out = Json::array();
    for (const Json& e : value) {
        if (!e.is_object()) continue;
        // A missing field reads as "", which every later text rule treats as empty.
        auto field = [&](const char* name) -> Json {
            auto it = e.find(name);
            return it == e.end() ? Json("") : *it;
        };
        const std::string ctrl_type = lower_trim(field("ctrl_type"));
        const std::string key = lower_trim(field("key"));
        auto bit = e.find("buttons");
        // An entry without a buttons array is skipped whole.
        if (bit == e.end() || !bit->is_array()) continue;
        Json buttons = Json::array();
        for (const Json& b : *bit) {
            std::string name = lower_trim(b);
            if (!name.empty()) buttons.push_back(std::move(name));
        }
        // Checked only after trimming and lower-casing, so "  " as a key or a list of blank
        // buttons drops the entry.
        if (ctrl_type.empty() || key.empty() || buttons.empty()) continue;
        const std::string name = util::utf8_cut(trim_text(text_form(field("name"))), 32);
        auto en = e.find("enabled");
        // A missing enabled field means true; a present one counts by util::json_truth, so null
        // disables the binding.
        const bool enabled = en == e.end() ? true : util::json_truth(*en);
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

// _index maps each key to its slot in the object's vector; try_emplace inserts only for a new key,
// so a repeated key keeps its slot and only its value is replaced.
void OrderedMapBuilder::put(std::string key, Json value) {
    auto& vec = _object.get_ref<Json::object_t&>();
    auto [it, fresh] = _index.try_emplace(key, vec.size());
    if (fresh) {
        vec.emplace_back(std::move(key), std::move(value));
    } else {
        (vec.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(value);
    }
}

// The index is cleared and _object reset, so the builder can be reused for another map.
Json OrderedMapBuilder::finish() {
    _index.clear();
    Json out = std::move(_object);
    _object = Json::object();
    return out;
}

std::string display_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "None";
        case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        case Json::value_t::number_float: return format_real(v.get<double>());
        case Json::value_t::string: return v.get<std::string>();
        // The binary type carries a number literal kept as text, which is shown as that literal.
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

std::string text_form(const Json& v) { return util::json_truth(v) ? display_text(v) : std::string(); }

bool is_blank(const Json& v) { return trim_text(text_form(v)).empty(); }

std::optional<DecimalInt> parse_decimal_int(std::string_view text) {
    return util::parse_decimal_digits(trim_text(text));
}

std::string _canon_path_text(const Json& value, PathFlavor flavor) {
    std::string t = trim_text(text_form(value));
    // One pass can expose more to normalise: on POSIX skins\NES\ becomes skins/NES/,
    // and a trailing component of spaces, once bare, is trimmed. Going on until
    // nothing changes makes the stored text read back as itself after a restart.
    // A pass never lengthens the text, and only the first can keep its length
    // (turning backslashes), so the loop ends within the text's length.
    for (std::size_t pass = 0, passes = t.size() + 2; pass < passes && !t.empty(); ++pass) {
        std::string norm = lexical_normpath(t, flavor);
        // Backslashes become '/' after each pass on either flavour, so stored paths use one
        // separator.
        for (char& c : norm)
            if (c == '\\') c = '/';
        norm = trim_text(norm);
        // Stable text has been reached; no later pass would change it.
        if (norm == t) break;
        t = std::move(norm);
    }
    return t;
}

std::string _canon_skin_combo_key(const Json& value, PathFlavor flavor) { return _canon_path_text(value, flavor); }

Json _normalize_rgb_triplet(const Json& value) {
    // Anything but a three-element array becomes black, [0, 0, 0].
    if (!value.is_array() || value.size() != 3) return Json::array({0, 0, 0});
    Json out = Json::array();
    for (const Json& e : value) out.push_back(rgb_component(e));
    return out;
}

Json _normalize_value(std::string_view key, const Json& value, PathFlavor flavor) {
    if (key == "skin_nes" || key == "skin_snes" || key == "skin_n64" || key == "skin_gamecube" ||
        key == "skin_classiccontroller")
        return Json(_canon_path_text(value, flavor));
    // Both the keys and the values of this map are canonicalised as paths.
    if (key == "skin_backgrounds")
        return map_rule(value, _canon_path_text, [flavor](const Json& v) { return Json(_canon_path_text(v, flavor)); },
                        flavor);
    if (key == "skins_dirs") {
        if (!value.is_array()) return Json::array();
        Json out = Json::array();
        for (const Json& e : value) {
            // Blank entries, and those that normalise to nothing, are dropped.
            std::string dir = _canon_path_text(e, flavor);
            if (!dir.empty()) out.push_back(std::move(dir));
        }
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
        // The key must be longer than the prefix and have ':' right after it; with rel_dirs {"a",
        // "a:b"}, "a:b:c.png" matches both and the longer one wins, giving ("a:b", "c.png"), while
        // "a:" gives ("a", "").
        if (key.size() > r.size() && key.compare(0, r.size(), r) == 0 && key[r.size()] == ':')
            if (!best || r.size() > best->size()) best = &r;
    }
    if (!best) return std::nullopt;
    return std::make_pair(*best, key.substr(best->size() + 1));
}

}  // namespace korvi
