#pragma once
// The engine's start-up and shutdown, as the application shell runs them.
#include "app/settings.h"
#include "keys/keybinds.h"

namespace korvi {

// Loads the stored `keybindings` (an empty list when absent) and then arms or
// disarms by the truth value of `keybinds_enabled` (false when absent).
void load_keybind_settings(KeybindEngine& engine, const Settings& settings);

// Disarms at exit: every key goes up and the backend closes. Never throws;
// a failure this late has nobody left to tell.
void shutdown_keybinds(KeybindEngine& engine) noexcept;

}  // namespace korvi
