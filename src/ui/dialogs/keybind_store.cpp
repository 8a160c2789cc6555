/*
 * Reads and writes the `keybindings` list in the settings store, and runs the master switch.
 * stored_keybinds is the reader used throughout and turns a missing or non-array value into an
 * empty array. apply_keybinds writes the list first and then feeds the engine from the store.
 * KeybindSwitch passes one pending request from the render thread to a lazily started worker. The
 * worker calls the engine without holding the lock and leaves an answer that poll takes on the
 * render thread. Sequence numbers discard answers to superseded requests.
 */
#include "ui/dialogs/keybind_store.h"

#include <chrono>

#include "app/settings.h"
#include "keys/buttons.h"
#include "keys/keybinds.h"
#include "keys/text_form.h"
#include "util/debug.h"
#include "util/json_truth.h"
#include "skins/skin.h"
#include "ui/kit/host.h"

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
    // The engine is given the list re-read from settings, so it sees whatever the store kept after
    // normalising.
    if (engine) engine->set_bindings(stored_keybinds(settings));
}

namespace {

constexpr util::DebugTag _dbg{"[Keybinds] "};

void show_arming_failed(Services& services, const std::string& note) {
    std::string text = "Keybindings are on, but no keys can be sent.";
    if (!note.empty()) text += " " + note;
    services.show_toast(text, {220, 140, 80}, 5.0);
}

}  // namespace

void KeybindSwitch::request(Services& services, KeybindEngine* engine, bool on) {
    // Without an engine, the setting is stored at once and there is never a toast.
    if (!engine) {
        services.settings().set("keybinds_enabled", on);
        return;
    }
    std::lock_guard lk(lock_);
    // A request not yet taken by the worker is overwritten. The new sequence number makes poll
    // drop the answer to any older request.
    pending_ = Request{engine, on, ++requested_};
    // The worker is started on the first request, or again after stop joined it. stopping_ is
    // reset so the new worker does not exit at once.
    if (!worker_.joinable()) {
        stopping_ = false;
        worker_ = std::thread([this] { run(); });
    }
    cv_.notify_all();
}

void KeybindSwitch::run() {
    std::unique_lock lk(lock_);
    for (;;) {
        cv_.wait(lk, [this] { return pending_ || stopping_; });
        // pending_ is tested before stopping_, so stop() still carries out a request that was
        // already queued.
        if (!pending_) return;  // stopping, and nothing left to do
        const Request req = *pending_;
        pending_.reset();
        working_ = true;
        // The engine call runs unlocked, so request, poll and wait_idle are not held up by the
        // system wait.
        lk.unlock();
        Answer answer{req.on, false, {}, req.seq};
        try {
            req.engine->set_enabled(req.on);
            answer.armed = req.engine->is_enabled();
            if (req.on && !answer.armed) answer.note = req.engine->platform_note();
        } catch (...) {
            _dbg("switching key bindings failed: " + util::current_exception_text());
        }
        lk.lock();
        answer_ = std::move(answer);
        working_ = false;
        cv_.notify_all();
    }
}

bool KeybindSwitch::poll(Services& services) {
    std::optional<Answer> answer;
    {
        std::lock_guard lk(lock_);
        if (!answer_) return false;
        answer = std::move(answer_);
        answer_.reset();
        // A newer request is on its way; its answer is the one to show.
        if (answer->seq != requested_) return false;
    }
    services.settings().set("keybinds_enabled", answer->on);
    if (answer->on && !answer->armed) show_arming_failed(services, answer->note);
    return true;
}

bool KeybindSwitch::wait_idle(double seconds) {
    std::unique_lock lk(lock_);
    // Waits until there is no pending request and the worker is idle. An answer may still be
    // waiting for poll.
    return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [this] { return !pending_ && !working_; });
}

void KeybindSwitch::stop() {
    {
        std::lock_guard lk(lock_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::string _active_ctrl_type(const SkinHost& skins) {
    std::string type = skins.last_ctrl_type();
    if (!type.empty()) return type;
    if (const SkinPtr skin = skins.shown_skin()) return skin->type;
    return {};
}

bool binding_enabled(const BindingJson& record) {
    // A record that is not an object counts as enabled, and so does one without an `enabled`
    // member.
    if (!record.is_object()) return true;
    const auto it = record.find("enabled");
    return it == record.end() || util::json_truth(*it);
}

bool is_ctrl_type(std::string_view ctrl_type) {
    return button_bits(ctrl_type).has_value();
}

}  // namespace korvi::ui
