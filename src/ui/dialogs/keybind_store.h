#pragma once
// The key bindings as the binding editors keep them: one `keybindings` list in
// the settings store for every controller type, where a binding's position in
// that whole list is its identity, and the engine fed from what the store holds.
// Render thread only (KeybindSwitch's worker aside).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvi {
class KeybindEngine;
class Settings;
}  // namespace korvi

namespace korvi::ui {

class Services;
class SkinHost;

using BindingJson = nlohmann::ordered_json;

// The stored list (an empty array when missing or not a list).
BindingJson stored_keybinds(const Settings& settings);

// (position in the whole list, record) for every record of that type, in list order.
std::vector<std::pair<std::int64_t, BindingJson>> _keybinds_for_type(const Settings& settings,
                                                                     std::string_view ctrl_type);

// Stores binds (the store normalises them), then gives the engine the list as the
// store now holds it, not binds itself.
void apply_keybinds(Settings& settings, KeybindEngine* engine, const BindingJson& binds);

// The master switch. Bringing the key backend up or down waits on the system
// (uinput's settle wait), so the engine is armed and disarmed on a worker of
// its own and the window never sits through it; the switch is stored, and shown,
// once the engine has answered. It is stored whether or not the engine arms.
// Switching on an engine that cannot arm tells the user why with a toast, so a
// switch showing "on" is not taken for working keys.
class KeybindSwitch {
public:
    KeybindSwitch() = default;
    ~KeybindSwitch() { stop(); }
    KeybindSwitch(const KeybindSwitch&) = delete;
    KeybindSwitch& operator=(const KeybindSwitch&) = delete;

    // Without an engine the switch is stored at once; with one, the engine is
    // asked on the worker (a later request replaces one not yet started).
    void request(Services& services, KeybindEngine* engine, bool on);
    // Once a pass: stores the engine's answer to the latest request and toasts a
    // failed arming. True when an answer was taken (what is shown changed).
    bool poll(Services& services);
    // Waits until every request has been carried out; false after the time-out.
    bool wait_idle(double seconds);
    // Carries out what is still asked, then ends the worker.
    void stop();

private:
    struct Request {
        KeybindEngine* engine = nullptr;
        bool on = false;
        std::uint64_t seq = 0;
    };
    struct Answer {
        bool on = false;
        bool armed = false;
        std::string note;  // the platform's reason when arming failed
        std::uint64_t seq = 0;
    };
    void run();

    std::mutex lock_;
    std::condition_variable cv_;
    std::optional<Request> pending_;
    std::optional<Answer> answer_;
    std::uint64_t requested_ = 0;  // seq of the latest request
    bool working_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

// The controller the window shows: the latest controller data's type, else the
// shown skin's type, else "".
std::string _active_ctrl_type(const SkinHost& skins);

// The record's `enabled`, true when missing.
bool binding_enabled(const BindingJson& record);

// Whether the text is one of the five controller types.
bool is_ctrl_type(std::string_view ctrl_type);

}  // namespace korvi::ui
