#pragma once
// What the window asks of the key bindings engine. A program started without
// one gets NoKeybinds, which shows no bindings, sends no keys and describes
// the platform's own backend, so no window code has to ask whether there is one.
#include <memory>
#include <vector>

#include "keys/injector.h"
#include "keys/keybinds.h"

namespace korvi::window {

class WindowKeybinds {
public:
    virtual ~WindowKeybinds() = default;
    // Whether there is an engine at all: the menu then offers the editor
    // instead of the "unavailable" note.
    virtual bool present() const = 0;
    virtual bool is_enabled() const = 0;
    virtual std::vector<ActiveBinding> active_bindings() = 0;
    // Whether the backend can send keys now (asks the system).
    virtual bool can_send_keys() = 0;
    // The backend the help dialogs describe.
    virtual Injector& injector() = 0;
    // The engine itself, for the binding store and switch, which take one or none.
    virtual KeybindEngine* engine() = 0;
};

class EngineKeybinds final : public WindowKeybinds {
public:
    explicit EngineKeybinds(KeybindEngine& engine) : _engine(engine) {}
    bool present() const override { return true; }
    bool is_enabled() const override { return _engine.is_enabled(); }
    std::vector<ActiveBinding> active_bindings() override { return _engine.active_bindings(); }
    bool can_send_keys() override { return _engine.injector().is_supported(); }
    Injector& injector() override { return _engine.injector(); }
    KeybindEngine* engine() override { return &_engine; }

private:
    KeybindEngine& _engine;
};

class NoKeybinds final : public WindowKeybinds {
public:
    bool present() const override { return false; }
    bool is_enabled() const override { return false; }
    std::vector<ActiveBinding> active_bindings() override { return {}; }
    bool can_send_keys() override { return false; }
    Injector& injector() override { return platform_injector(); }
    KeybindEngine* engine() override { return nullptr; }
};

inline std::unique_ptr<WindowKeybinds> window_keybinds(KeybindEngine* engine) {
    if (engine) return std::make_unique<EngineKeybinds>(*engine);
    return std::make_unique<NoKeybinds>();
}

}  // namespace korvi::window
