#pragma once
// Bindings described in the controller vocabulary (app/buttons.h) and the
// key names of the key table.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/buttons.h"

namespace korvi {

// A binding as the engine compiled it (KeybindEngine::active_bindings).
struct ActiveBinding {
    std::string ctrl_type;
    std::vector<std::string> buttons;
    std::string key;
    std::string name;
    bool operator==(const ActiveBinding&) const = default;
};

// "L + R  →  Home": button labels in record order, the key's label;
// "(none)" stands in for an empty side.
std::string describe(const nlohmann::ordered_json& binding);
std::string describe(const ActiveBinding& binding);

}  // namespace korvi
