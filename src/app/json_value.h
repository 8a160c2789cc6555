#pragma once
// The JSON value the settings are made of, and the raw numbers it may carry.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvi {

using Json = nlohmann::ordered_json;

// A number in the file that neither a signed 64-bit integer nor a finite double
// can carry (a 40-digit integer, 1e400) is kept as its literal text inside a
// binary value of this subtype and written back verbatim. Such values only ever
// appear under unknown keys and as values of `skin_window_sizes`.
inline constexpr std::uint64_t RAW_NUMBER_SUBTYPE = 0x4B52;
bool is_raw_number(const Json& value);
Json make_raw_number(std::string_view literal);
std::string raw_number_text(const Json& value);  // "" when not a raw number

}  // namespace korvi
