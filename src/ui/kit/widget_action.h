#pragma once
// What a click on a dialog widget asks for: a name from the action vocabulary
// and a small payload. The dispatcher reads payloads with std::get_if, so a
// payload of an unexpected shape is "no action", never a crash.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvi::ui {

// A payload element inside a tuple: a text or an integer.
using ActionItem = std::variant<std::string, std::int64_t>;

// A tuple payload: a settings key with step and bounds, a tab with a button.
struct ActionTuple {
    std::vector<ActionItem> items;
    friend bool operator==(const ActionTuple&, const ActionTuple&) = default;
};

using ActionPayload = std::variant<std::monostate, std::string, std::int64_t, ActionTuple>;

struct WidgetAction {
    std::string name;
    ActionPayload payload;

    WidgetAction() = default;
    explicit WidgetAction(std::string action_name, ActionPayload action_payload = {})
        : name(std::move(action_name)), payload(std::move(action_payload)) {}

    friend bool operator==(const WidgetAction&, const WidgetAction&) = default;
};

}  // namespace korvi::ui
