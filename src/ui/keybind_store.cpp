/*
 * Reads and writes the key bindings in settings and keeps the engine in step with them.
 * stored_keybinds is the common reader that turns a missing or non-array value into an empty
 * array. The per-type listing and the engine refresh in apply_keybinds both go through it. The
 * remaining helpers store the master switch and tell which controller is shown and whether a
 * record or type name is enabled or known.
 */
#include "ui/keybind_store.h"

#include "app/settings.h"
#include "keys/buttons.h"
#include "keys/keybinds.h"
#include "keys/text_form.h"
#include "util/json_truth.h"
#include "skins/skin.h"
#include "ui/host.h"

namespace korvi::ui {

BindingJson stored_keybinds(const Settings& settings) {
    BindingJson binds = settings.get("keybindings");
    if (!binds.is_array()) return BindingJson::array();
    return binds;
}

std::vector<std::pair<std::int64_t, BindingJson>> _keybinds_for_type(const Settings& settings,
                                                                     std::string_view ctrl_type) {
    std::vector<std::pair<std::int64_t, BindingJson>> rows;
    const BindingJson binds = stored_keybinds(settings);
    for (std::size_t i = 0; i < binds.size(); ++i)
        if (json_member_text(binds[i], "ctrl_type") == ctrl_type)
            rows.emplace_back(static_cast<std::int64_t>(i), binds[i]);
    return rows;
}

void apply_keybinds(Settings& settings, KeybindEngine* engine, const BindingJson& binds) {
    settings.set("keybindings", binds);
    // Without an engine, only the store changes.
    if (engine) engine->set_bindings(stored_keybinds(settings));
}

void set_keybinds_enabled(Host& host, KeybindEngine* engine, bool on) {
    host.settings().set("keybinds_enabled", on);
    if (!engine) return;
    engine->set_enabled(on);
    // is_enabled is read after set_enabled, so an engine that declined to arm is caught here.
    if (on && !engine->is_enabled()) {
        const std::string note = engine->platform_note();
        std::string text = "Keybindings are on, but no keys can be sent.";
        if (!note.empty()) text += " " + note;
        host.show_toast(text, {220, 140, 80}, 5.0);
    }
}

std::string _active_ctrl_type(const Host& host) {
    std::string type = host.last_ctrl_type();
    if (!type.empty()) return type;
    // Falls back to the shown skin's type only when no controller data type is known.
    if (const SkinPtr skin = host.shown_skin()) return skin->type;
    return {};
}

bool binding_enabled(const BindingJson& record) {
    // A record that is not an object counts as enabled. A present "enabled" value goes through
    // util::json_truth.
    if (!record.is_object()) return true;
    const auto it = record.find("enabled");
    return it == record.end() || util::json_truth(*it);
}

bool is_ctrl_type(std::string_view ctrl_type) {
    // A type is known exactly when button_bits has bits for it.
    return button_bits(ctrl_type).has_value();
}

}  // namespace korvi::ui
