#include "keys/buttons.h"

#include "keys/key_table.h"
#include "keys/text_form.h"

namespace korvi {

std::optional<std::span<const ButtonBit>> button_bits(std::string_view ctrl_type) {
    for (const auto& entry : BUTTON_BITS) {
        if (entry.ctrl_type == ctrl_type) return entry.bits;
    }
    return std::nullopt;
}

std::optional<int> button_position(std::string_view ctrl_type, std::string_view name) {
    const auto bits = button_bits(ctrl_type);
    if (!bits) return std::nullopt;
    for (const auto& bit : *bits) {
        if (bit.name == name) return bit.position;
    }
    return std::nullopt;
}

std::span<const std::string_view> button_order(std::string_view ctrl_type) {
    for (const auto& entry : BUTTON_ORDER) {
        if (entry.ctrl_type == ctrl_type) return entry.buttons;
    }
    return {};
}

std::string button_label(std::string_view /*ctrl_type*/, std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (const auto& entry : BUTTON_LABELS) {
        if (entry.name == lower) return std::string(entry.label);
    }
    return std::string(name);
}

std::string ctrl_label(std::string_view ctrl_type) {
    for (const auto& entry : CTRL_LABELS) {
        if (entry.ctrl_type == ctrl_type) return std::string(entry.label);
    }
    return std::string(ctrl_type);
}

namespace {

std::string describe_parts(const std::string& combo, const std::string& key) {
    std::string key_text = key_label(key);
    return (combo.empty() ? std::string("(none)") : combo) + "  \u2192  " + (key_text.empty() ? "(none)" : key_text);
}

}  // namespace

std::string describe(const nlohmann::ordered_json& binding) {
    const std::string ctrl_type = json_member_text(binding, "ctrl_type");
    std::string combo;
    if (binding.is_object()) {
        const auto it = binding.find("buttons");
        if (it != binding.end() && it->is_array()) {
            bool first = true;
            for (const auto& button : *it) {
                if (!first) combo += " + ";
                first = false;
                combo += button_label(ctrl_type, json_text(button));
            }
        }
    }
    return describe_parts(combo, json_member_text(binding, "key"));
}

std::string describe(const ActiveBinding& binding) {
    std::string combo;
    for (std::size_t i = 0; i < binding.buttons.size(); ++i) {
        if (i > 0) combo += " + ";
        combo += button_label(binding.ctrl_type, binding.buttons[i]);
    }
    return describe_parts(combo, binding.key);
}

}  // namespace korvi
