/*
 * Runs the engine's start-up from stored settings and its shutdown: bindings are installed before
 * the engine is armed, and shutdown swallows every exception, logging its message only when
 * logging does not throw too.
 */
#include "keys/keybind_settings.h"

#include <exception>

#include "keys/log_tag.h"
#include "util/debug.h"

namespace korvi {

void load_keybind_settings(KeybindEngine& engine, const Settings& settings) {
    const Json bindings = settings.get("keybindings");
    engine.set_bindings(bindings.is_array() ? bindings : Json::array());
    engine.set_enabled(settings.get_bool("keybinds_enabled", false));
}

void shutdown_keybinds(KeybindEngine& engine) noexcept {
    try {
        engine.set_enabled(false);
    } catch (const std::exception& e) {
        try {
            _dbg(std::string("shutdown failed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace korvi
