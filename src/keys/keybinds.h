#pragma once
// The key-binding engine: while every button of a binding is held, its key is
// down in the operating system. A binding whose buttons are a strict subset of
// another satisfied binding of the same type is suppressed (L+R gives way to
// L+R+Z), and a key that several active bindings share goes down once.
//
// Fed by the packet producers (logic and serial threads) rather than the
// render thread, so that a combination held for a packet or two is not lost.
//
// Locking: _lock guards the tables and the key state, and every press and
// release runs under it, so a press and a release of one key never interleave.
// Bringing the backend up or down (slow on Linux) happens outside _lock, under
// enable_lock_, which only serialises set_enabled callers.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "device/keybind_sink.h"
#include "keys/buttons.h"
#include "keys/injector.h"

namespace korvi {

// One accepted binding, compiled.
struct Binding {
    Binding(std::string ctrl_type_, std::vector<std::size_t> indices_, std::string key_, std::vector<std::string> order_,
            std::string name_)
        : ctrl_type(std::move(ctrl_type_)),
          indices(std::move(indices_)),
          key(std::move(key_)),
          order(std::move(order_)),
          name(std::move(name_)),
          names(order.begin(), order.end()) {}

    std::string ctrl_type;             // lower case
    std::vector<std::size_t> indices;  // packet_list positions of `order`
    std::string key;                   // canonical key name, lower case
    std::vector<std::string> order;    // accepted button names, as listed, without repeats
    std::string name;
    std::set<std::string> names;         // `order` as a set
    std::vector<std::size_t> supersets;  // positions (in its type's list) of strict supersets
    bool held = false;                   // this binding holds its key down
};

class KeybindEngine final : public KeybindSink {
public:
    // Sends through the platform's backend.
    KeybindEngine();
    // Sends through `injector`, which must outlive the engine.
    explicit KeybindEngine(Injector& injector);
    KeybindEngine(const KeybindEngine&) = delete;
    KeybindEngine& operator=(const KeybindEngine&) = delete;

    // Arms (bringing the backend up) or disarms (releasing every key, then closing the backend).
    void set_enabled(bool on);
    bool is_enabled() const { return _enabled.load(std::memory_order_acquire); }
    // Replaces the table with the accepted entries of `raw` (a list of binding records; null gives none).
    // Keys held under the old table go up at once.
    void set_bindings(const nlohmann::ordered_json& raw);
    // The compiled bindings, in configured order.
    std::vector<ActiveBinding> active_bindings();

    // One controller packet of a type (compared exactly with the bound types).
    void update(std::string_view ctrl_type, const PacketList& packet) override;
    // Releases every key the engine holds.
    void release_all() override;

    // Why this engine's backend cannot send keys; empty when it can.
    std::string platform_note() { return injector_.platform_note(); }
    // The backend the engine sends through (the help dialogs describe it).
    Injector& injector() { return injector_; }

private:
    void _refresh_idle_locked();
    void _key_down_locked(const std::string& key);
    void _key_up_locked(const std::string& key);
    void _release_all_locked();
    std::vector<Binding>* compiled_for_locked(std::string_view ctrl_type);

    Injector& injector_;
    std::mutex enable_lock_;  // serialises set_enabled; never taken under _lock
    std::mutex _lock;
    std::atomic<bool> _enabled{false};
    // Per controller type, in the order types first appear; a type without bindings has no entry.
    std::vector<std::pair<std::string, std::vector<Binding>>> _compiled;
    // (entry in _compiled, position in its list) of every binding, in configured order.
    std::vector<std::pair<std::size_t, std::size_t>> _ordered;
    // Keys that are down with their hold counts, in the order they went down.
    std::vector<std::pair<std::string, int>> _key_refs;
    std::string _last_type;
    std::atomic<bool> _idle{true};
};

}  // namespace korvi
