#pragma once
// Per-key normalisation of settings values, and the Python-flavoured value
// helpers it rests on (text form, truth value, trimming). Pure functions: no
// state, no I/O, no failures; what cannot be used is replaced or dropped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/paths.h"
#include "app/settings.h"

namespace korvi {

// Removes Unicode white space (as str.strip() knows it) at both ends.
std::string trim_text(std::string_view text);
std::string lower_text(std::string_view text);

// false for null, false, zero, "", [] and {}; true for everything else.
bool truth_value(const Json& value);

// The value as str() shows it: None, True/False, digits, shortest real
// ("3.0"), the text itself, a display text for lists and maps.
std::string display_text(const Json& value);

// "" for a false value, else display_text.
std::string text_form(const Json& value);

// Whether the trimmed text form is empty.
bool is_blank(const Json& value);

// An optionally signed decimal integer text with white space around: a sign
// and ASCII digits only, so "1_000", "1.0" and "0x10" are not integers. Values
// beyond 64 bits saturate and say so, so callers can clamp or refuse without overflow.
struct DecimalInt {
    std::int64_t value = 0;
    bool saturated = false;
};
std::optional<DecimalInt> parse_decimal_int(std::string_view text);

std::string _canon_path_text(const Json& value, PathFlavor flavor = native_path_flavor());
std::string _canon_skin_combo_key(const Json& value, PathFlavor flavor = native_path_flavor());
Json _normalize_rgb_triplet(const Json& value);
Json _normalize_value(std::string_view key, const Json& value, PathFlavor flavor = native_path_flavor());

// Builds an ordered map where a repeated key keeps its first position and takes
// the last value, without the quadratic cost of ordered_json's own lookups.
class OrderedMapBuilder {
public:
    void put(std::string key, Json value);
    Json finish();

private:
    Json _object = Json::object();
    std::unordered_map<std::string, std::size_t> _index;
};

// Splits a "<rel_dir>:<background>" setting key at the longest rel_dir of
// `rel_dirs` it starts with; nothing when none fits.
std::optional<std::pair<std::string, std::string>> split_background_setting_key(const std::string& key,
                                                                               const std::vector<std::string>& rel_dirs);

}  // namespace korvi
