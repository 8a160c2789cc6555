#include "keys/text_form.h"

namespace korvi {

std::string json_text(const nlohmann::ordered_json& value) {
    if (!util::json_truth(value)) return {};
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
