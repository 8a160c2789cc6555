#pragma once
// What a click on a dialog widget asks for: an action of a kind's own enum and
// a small payload. Each dialog kind declares its actions as an enum class
// beside its drawer, so a misspelt action does not compile. The dispatcher
// reads payloads with std::get_if, so a payload of an unexpected shape is
// "no action", never a crash.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace korvi::ui {

// The actions any dialog may carry: a link, the close button, a copy button.
enum class CommonAction { open_url, close_modal, copy_command };

namespace detail {
// One object per action enum: its address tells the enums apart.
template <class E>
inline constexpr char action_enum_tag = 0;
}  // namespace detail

// An action of some kind's enum: which enum, and which of its values.
class ActionId {
public:
    ActionId() = default;
    template <class E>
    requires std::is_enum_v<E> ActionId(E value)  // NOLINT(google-explicit-constructor): an enum value is an action
        : _enum(&detail::action_enum_tag<E>), _value(static_cast<int>(value)) {}

    // The value when it is one of E's, else none.
    template <class E>
    requires std::is_enum_v<E> std::optional<E> as()
    const {
        if (_enum != &detail::action_enum_tag<E>) return std::nullopt;
        return static_cast<E>(_value);
    }
    bool empty() const { return _enum == nullptr; }
    // The value within its enum, for traces.
    int value() const { return _value; }

    friend bool operator==(const ActionId&, const ActionId&) = default;

private:
    const char* _enum = nullptr;
    int _value = 0;
};

// A payload element inside a tuple: a text or an integer.
using ActionItem = std::variant<std::string, std::int64_t>;

// A tuple payload: a settings key with step and bounds, a tab with a button.
struct ActionTuple {
    std::vector<ActionItem> items;
    friend bool operator==(const ActionTuple&, const ActionTuple&) = default;
};

using ActionPayload = std::variant<std::monostate, std::string, std::int64_t, ActionTuple>;

struct WidgetAction {
    ActionId id;
    ActionPayload payload;

    WidgetAction() = default;
    explicit WidgetAction(ActionId action_id, ActionPayload action_payload = {})
        : id(action_id), payload(std::move(action_payload)) {}

    // The action as one of E's values; none when it belongs to another enum.
    template <class E>
    std::optional<E> as() const {
        return id.as<E>();
    }

    friend bool operator==(const WidgetAction&, const WidgetAction&) = default;
};

}  // namespace korvi::ui
