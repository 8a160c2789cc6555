#pragma once
// How the key-binding code reads loosely typed values of binding records:
// their text form and truth value, as the settings file may hold anything.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/json_truth.h"
#include "util/text.h"

namespace korvi {

// ASCII lower-casing; every table these texts are matched against is ASCII.
using util::ascii_lower;

// The text form of a value: a string as it is; null, false, 0, "" and empty
// containers give ""; true gives "True"; other values their JSON form.
std::string json_text(const nlohmann::ordered_json& value);

// The text form of member `key` of an object, "" when absent.
std::string json_member_text(const nlohmann::ordered_json& object, std::string_view key);

}  // namespace korvi
