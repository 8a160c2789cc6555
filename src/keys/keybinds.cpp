/*
 * Compiles the configured binding list into per-controller-type tables and turns controller
 * packets into key presses. set_bindings lower-cases, validates and de-duplicates each entry,
 * groups entries by type, and records which bindings are strict supersets of others; the new
 * tables replace the old under _lock, after every held key has gone up. update tests each
 * binding's button positions against the packet, suppresses a satisfied binding when any of its
 * supersets is also satisfied, and moves keys through a per-key hold count. set_enabled opens the
 * backend before taking _lock and closes it afterwards, and _idle lets update return without
 * locking.
 */
#include "keys/keybinds.h"

#include <algorithm>

#include "keys/key_table.h"
#include "keys/log_tag.h"
#include "keys/text_form.h"
#include "util/debug.h"
#include "util/json_truth.h"

namespace korvi {

namespace {

// Compact, non-ASCII output kept as is, and invalid UTF-8 replaced rather than thrown on, so
// logging a malformed entry cannot throw.
std::string printed(const nlohmann::ordered_json& entry) {
    return entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

using Compiled = std::vector<std::pair<std::string, std::vector<Binding>>>;

// Returns the type's list, appending an empty one on first sight, and writes its index to *entry.
// The index stays valid because entries are only appended, but the returned reference must be used
// before the next call, since appending may reallocate.
std::vector<Binding>& list_of(Compiled& compiled, const std::string& ctrl_type, std::size_t* entry) {
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        if (compiled[i].first == ctrl_type) {
            *entry = i;
            return compiled[i].second;
        }
    }
    *entry = compiled.size();
    compiled.emplace_back(ctrl_type, std::vector<Binding>{});
    return compiled.back().second;
}

// std::includes needs both ranges sorted, which std::set gives; the size test excludes equal sets,
// so two bindings with the same buttons never suppress each other. {l,r} against {l,r,z} gives
// true.
bool strict_subset(const std::set<std::string>& a, const std::set<std::string>& b) {
    return a.size() < b.size() && std::includes(b.begin(), b.end(), a.begin(), a.end());
}

}  // namespace

KeybindEngine::KeybindEngine() : KeybindEngine(platform_injector()) {}

KeybindEngine::KeybindEngine(Injector& injector) : injector_(injector) {}

void KeybindEngine::set_bindings(const nlohmann::ordered_json& raw) {
    Compiled compiled;
    std::vector<std::pair<std::size_t, std::size_t>> ordered;

    if (raw.is_array()) {
        for (const auto& entry : raw) {
            if (!entry.is_object()) continue;
            // Only an "enabled" member that is present and false drops the entry; an entry without
            // one is kept.
            if (const auto it = entry.find("enabled"); it != entry.end() && !util::json_truth(*it)) continue;

            const std::string ctrl_type = ascii_lower(json_member_text(entry, "ctrl_type"));
            const std::string key = ascii_lower(json_member_text(entry, "key"));
            std::vector<std::string> buttons;
            if (const auto it = entry.find("buttons"); it != entry.end() && it->is_array()) {
                for (const auto& b : *it) buttons.push_back(ascii_lower(json_text(b)));
            }

            // An unknown controller type, an empty button list or a key outside the key table
            // drops the whole entry.
            if (!button_bits(ctrl_type) || buttons.empty() || !is_valid_key(key)) {
                _dbg("Dropping binding " + printed(entry));
                continue;
            }

            std::vector<std::string> order;
            std::vector<std::size_t> indices;
            for (const std::string& b : buttons) {
                const auto position = button_position(ctrl_type, b);
                // Names button_position does not know and repeats are skipped, the first
                // occurrence keeping its place: ["a","a","b"] with both known gives order
                // ["a","b"] and logs the drop.
                if (!position || std::find(order.begin(), order.end(), b) != order.end()) continue;
                order.push_back(b);
                indices.push_back(static_cast<std::size_t>(*position));
            }
            if (order.size() < buttons.size()) _dbg("Unknown/duplicate buttons in " + printed(entry));
            if (order.empty()) continue;

            std::size_t type_entry = 0;
            auto& list = list_of(compiled, ctrl_type, &type_entry);
            list.emplace_back(ctrl_type, std::move(indices), key, std::move(order), json_member_text(entry, "name"));
            // _compiled groups bindings by type, so this pair is what keeps the configured order
            // across types for active_bindings.
            ordered.emplace_back(type_entry, list.size() - 1);
        }
    }

    for (auto& [type, list] : compiled) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (std::size_t j = 0; j < list.size(); ++j) {
                // j indexes the same per-type list that update's satisfied vector is indexed by.
                if (j != i && strict_subset(list[i].names, list[j].names)) list[i].supersets.push_back(j);
            }
        }
    }

    std::lock_guard<std::mutex> hold(_lock);
    // Held flags and hold counts belong to the old tables; releasing first keeps a key pressed
    // under an old binding from staying down.
    _release_all_locked();
    _compiled = std::move(compiled);
    _ordered = std::move(ordered);
    _refresh_idle_locked();
}

std::vector<ActiveBinding> KeybindEngine::active_bindings() {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<ActiveBinding> out;
    out.reserve(_ordered.size());
    for (const auto& [type_entry, position] : _ordered) {
        const Binding& b = _compiled[type_entry].second[position];
        out.push_back(ActiveBinding{b.ctrl_type, b.order, b.key, b.name});
    }
    return out;
}

std::vector<Binding>* KeybindEngine::compiled_for_locked(std::string_view ctrl_type) {
    for (auto& [type, list] : _compiled) {
        if (type == ctrl_type) return &list;
    }
    return nullptr;
}

void KeybindEngine::update(std::string_view ctrl_type, const PacketList& packet) {
    // Lock-free fast path while disarmed or without bindings; the acquire pairs with the release
    // stores in _refresh_idle_locked.
    if (_idle.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(_lock);
    // Covers a disarm that lands between the idle check and taking _lock.
    if (!_enabled.load(std::memory_order_relaxed)) {
        _release_all_locked();
        return;
    }
    // Only the current type's list is evaluated below, so keys held by another type's bindings
    // would never be released otherwise.
    if (ctrl_type != _last_type) {
        _release_all_locked();
        _last_type = std::string(ctrl_type);
    }
    std::vector<Binding>* list = compiled_for_locked(ctrl_type);
    if (list == nullptr || list->empty()) return;

    // Every binding is decided before any key moves, so suppression sees this packet whole.
    std::vector<char> satisfied(list->size(), 0);
    for (std::size_t i = 0; i < list->size(); ++i) {
        bool all = true;
        for (std::size_t index : (*list)[i].indices) {
            // A position past the end of a short packet counts as not pressed; only the character
            // '1' counts as pressed.
            if (index >= packet.size() || packet[index] != '1') {
                all = false;
                break;
            }
        }
        satisfied[i] = all ? 1 : 0;
    }

    for (std::size_t i = 0; i < list->size(); ++i) {
        Binding& b = (*list)[i];
        bool active = satisfied[i] != 0;
        if (active) {
            // Suppression reads satisfied, not active, so a superset that is itself suppressed
            // still suppresses. With L, R and Z all down, L+R is satisfied but L+R+Z is too, so
            // L+R stays up.
            for (std::size_t j : b.supersets) {
                if (satisfied[j]) {
                    active = false;
                    break;
                }
            }
        }
        // The injector is called only on a change of state, not on every packet.
        if (active && !b.held) {
            b.held = true;
            _key_down_locked(b.key);
        } else if (b.held && !active) {
            b.held = false;
            _key_up_locked(b.key);
        }
    }
}

void KeybindEngine::release_all() {
    std::lock_guard<std::mutex> hold(_lock);
    _release_all_locked();
}

void KeybindEngine::set_enabled(bool on) {
    std::lock_guard<std::mutex> serial(enable_lock_);
    // The backend comes up without _lock: on Linux that takes a settle wait no producer may sit through.
    const bool want = on && injector_.is_supported() && injector_.open_backend();
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(_lock);
        // A request that matches the current state changes nothing and closes nothing.
        if (want != _enabled.load(std::memory_order_relaxed)) {
            _enabled.store(want, std::memory_order_release);
            if (!want) _release_all_locked();
            _refresh_idle_locked();
            changed = true;
        }
    }
    // Every key is up by now, so closing cannot strand a held key.
    if (changed && !want) injector_.close_backend();
}

void KeybindEngine::_refresh_idle_locked() {
    // Idle when disarmed or when no type has a binding.
    _idle.store(!(_enabled.load(std::memory_order_relaxed) && !_compiled.empty()), std::memory_order_release);
}

void KeybindEngine::_key_down_locked(const std::string& key) {
    // A key already down only gains a count; the injector is called only for the first holder.
    for (auto& [k, count] : _key_refs) {
        if (k == key) {
            ++count;
            return;
        }
    }
    _key_refs.emplace_back(key, 1);
    injector_.press(key);
}

void KeybindEngine::_key_up_locked(const std::string& key) {
    for (auto it = _key_refs.begin(); it != _key_refs.end(); ++it) {
        if (it->first != key) continue;
        // The key goes up only when its last holder lets go.
        if (--it->second > 0) return;
        _key_refs.erase(it);
        injector_.release(key);
        return;
    }
    // Not held at all: the count would drop to 0 or below, so the key goes up.
    injector_.release(key);
}

void KeybindEngine::_release_all_locked() {
    // Each key goes up once, whatever its hold count.
    for (const auto& [key, count] : _key_refs) injector_.release(key);
    _key_refs.clear();
    for (auto& [type, list] : _compiled) {
        for (Binding& b : list) b.held = false;
    }
}

}  // namespace korvi
