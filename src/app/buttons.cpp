/*
 * Scans the constant controller tables for the first row that matches the given type or name. A
 * miss gives back nothing, an empty span or the input text. button_position goes through
 * button_bits, so both reject the same unknown types.
 */
#include "app/buttons.h"

#include "util/text.h"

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
    // Lower-casing lets "A" and "a" both find the label "A", while an unknown name such as "Turbo"
    // comes back unchanged.
    const std::string lower = util::ascii_lower(name);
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

}  // namespace korvi
