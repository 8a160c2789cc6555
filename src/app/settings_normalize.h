#pragma once
// Per-key normalisation of settings values, and the loose value rules it rests
// on (text form, truth value, trimming). Pure functions: no state, no I/O, no
// failures; what cannot be used is replaced or dropped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/paths.h"
#include "app/json_value.h"
#include "util/json_truth.h"
#include "util/numeric.h"
#include "util/unicode_text.h"

namespace korvi {

// Settings texts are trimmed of Unicode white space and lower-cased by the shared rules.
using util::lower_text;
using util::trim_text;

// The value as a display text: "None" for null, "True"/"False", decimal
// digits, the shortest real that reads back ("3.0"), a text as it is, and lists
// and maps as [1, 'a'] and {'k': None}.
std::string display_text(const Json& value);

// "" for a false value (util::json_truth), else display_text.
std::string text_form(const Json& value);

// Whether the trimmed text form is empty.
bool is_blank(const Json& value);

// An optionally signed decimal integer text with Unicode white space around:
// util::parse_decimal_digits of the trimmed text, so "1_000", "1.0" and "0x10"
// are not integers and values beyond 64 bits saturate and say so.
using util::DecimalInt;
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
