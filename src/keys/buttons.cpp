/*
 * Builds a binding's one-line text from its JSON record or its compiled form. Both forms join
 * button labels with " + " in record order, then hand the combo and key to describe_parts.
 */
#include "keys/buttons.h"

#include "keys/key_table.h"
#include "keys/text_form.h"

namespace korvi {

namespace {

// key_label returns an unknown key's name unchanged, so "(none)" stands only for an empty key.
// Buttons ["L","R"] with an empty key give "L + R  →  (none)".
std::string describe_parts(const std::string& combo, const std::string& key) {
    std::string key_text = key_label(key);
    return (combo.empty() ? std::string("(none)") : combo) + "  \u2192  " + (key_text.empty() ? "(none)" : key_text);
}

}  // namespace

std::string describe(const nlohmann::ordered_json& binding) {
    const std::string ctrl_type = json_member_text(binding, "ctrl_type");
    std::string combo;
    // A non-object binding, or a "buttons" member that is missing or not an array, leaves combo
    // empty.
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
