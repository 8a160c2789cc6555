/*
 * A raw number is its literal bytes in a JSON binary value tagged with RAW_NUMBER_SUBTYPE. Binary
 * values with no subtype or another one are not raw numbers.
 */
#include "app/json_value.h"

#include <vector>

namespace korvi {

bool is_raw_number(const Json& value) {
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == RAW_NUMBER_SUBTYPE;
}

Json make_raw_number(std::string_view literal) {
    return Json::binary(std::vector<std::uint8_t>(literal.begin(), literal.end()), RAW_NUMBER_SUBTYPE);
}

std::string raw_number_text(const Json& value) {
    if (!is_raw_number(value)) return {};
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvi
