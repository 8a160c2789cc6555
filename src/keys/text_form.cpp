#include "keys/text_form.h"

namespace korvi {

bool json_truthy(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::null:
            return false;
        case nlohmann::ordered_json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::ordered_json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case nlohmann::ordered_json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case nlohmann::ordered_json::value_t::number_float:
            return value.get<double>() != 0.0;
        case nlohmann::ordered_json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case nlohmann::ordered_json::value_t::array:
        case nlohmann::ordered_json::value_t::object:
        case nlohmann::ordered_json::value_t::binary:
            return !value.empty();
        case nlohmann::ordered_json::value_t::discarded:
            return false;
    }
    return false;
}

std::string json_text(const nlohmann::ordered_json& value) {
    if (!json_truthy(value)) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return "True";
    // Replace invalid UTF-8 rather than throw: the text only feeds look-ups and debug lines.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_member_text(const nlohmann::ordered_json& object, std::string_view key) {
    if (!object.is_object()) return {};
    const auto it = object.find(std::string(key));
    if (it == object.end()) return {};
    return json_text(*it);
}

}  // namespace korvi
