#pragma once
// The key bindings as the binding editors keep them: one `keybindings` list in
// the settings store for every controller type, where a binding's position in
// that whole list is its identity, and the engine fed from what the store holds.
// Render thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvi {
class KeybindEngine;
class Settings;
}  // namespace korvi

namespace korvi::ui {

class Host;

using BindingJson = nlohmann::ordered_json;

// The stored list (an empty array when missing or not a list).
BindingJson stored_keybinds(const Settings& settings);

// (position in the whole list, record) for every record of that type, in list order.
std::vector<std::pair<std::int64_t, BindingJson>> _keybinds_for_type(const Settings& settings,
                                                                     std::string_view ctrl_type);

// Stores binds (the store normalises them), then gives the engine the list as the
// store now holds it, not binds itself.
void apply_keybinds(Settings& settings, KeybindEngine* engine, const BindingJson& binds);

// Stores the master switch whether or not the engine arms. Switching on an
// engine that cannot arm tells the user why with a toast, so a switch showing
// "on" is not taken for working keys.
void set_keybinds_enabled(Host& host, KeybindEngine* engine, bool on);

// The controller the window shows: the latest controller data's type, else the
// shown skin's type, else "".
std::string _active_ctrl_type(const Host& host);

// The record's `enabled`, true when missing.
bool binding_enabled(const BindingJson& record);

// Whether the text is one of the five controller types.
bool is_ctrl_type(std::string_view ctrl_type);

}  // namespace korvi::ui
