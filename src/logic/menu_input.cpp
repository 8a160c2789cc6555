/*
 * Carries out menu-related `cmd` events against the device while it streams, gated on capability
 * flags read from SharedState under its lock. Bursts of queued pointer moves or wheel steps are
 * pulled off the UI queue and merged into one command, which is sent with the short
 * MENU_MERGE_TIMEOUT wait. Other commands are sent once and counted as ACK or NACK. A menu-combo
 * save retries up to RETRIES_INIT times and publishes "ok" or "fail" in SharedState.
 */
#include "logic/menu_input.h"

#include <algorithm>
#include <string>

#include "app/constants.h"
#include "logic/device_text.h"
#include "logic/log_tag.h"
#include "logic/logic_context.h"
#include "util/debug.h"

namespace korvi {

namespace {

constexpr std::string_view MENU_PREFIX = "Menu";
constexpr std::string_view CURSOR_XY = "MenuCursorXY";
constexpr std::string_view SCROLL = "MenuScroll";

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The next queued event when it is a `cmd` for `name`; any other event goes
// back to the head of the queue, so nothing overtakes it.
const UiCmd* take_like(LogicContext& logic, std::string_view name, std::optional<UiEvent>& slot) {
    // The returned pointer aims into `slot`, so the caller must copy its params before the next
    // call refills it.
    slot = logic.ui_events().get_nowait();
    if (!slot) return nullptr;
    if (slot->kind == UiEventKind::cmd) {
        const auto* c = std::get_if<UiCmd>(&slot->payload);
        if (c && as_text(c->name) == name) return c;
    }
    logic.ui_events().put_front(std::move(*slot));
    slot.reset();
    return nullptr;
}

// Empty params count as no step, and the first byte is read as signed, so 0xFF is -1.
int first_step(const Bytes& params) { return params.empty() ? 0 : _to_signed(params.front()); }

}  // namespace

int _to_signed(int b_val) { return b_val < 128 ? b_val : b_val - 256; }

void handle_menu_cmd(LogicContext& logic, StreamLocals& locals, const UiCmd& cmd) {
    const std::string name = as_text(cmd.name);
    bool supports = false, has_menu = false;
    {
        std::lock_guard lk(logic.shared().lock);
        supports = logic.shared().device_supports_cmds;
        has_menu = logic.shared().cap_has_menu;
    }
    // The flags are copied under the lock and tested after it is released, so no send happens
    // while SharedState is locked.
    if (!supports || (name.starts_with(MENU_PREFIX) && !has_menu)) return;

    if (name == CURSOR_XY) {
        locals.pending_cursor = cmd.params;
        std::optional<UiEvent> slot;
        while (const UiCmd* next = take_like(logic, CURSOR_XY, slot)) locals.pending_cursor = next->params;
        logic.channel()._send_await(CURSOR_XY, *locals.pending_cursor, MENU_MERGE_TIMEOUT);
        locals.pending_cursor.reset();
        return;
    }
    if (name == SCROLL) {
        // Summed in 64 bits: a burst cannot overflow before the clamp.
        std::int64_t total = first_step(cmd.params);
        std::optional<UiEvent> slot;
        while (const UiCmd* next = take_like(logic, SCROLL, slot)) total += first_step(next->params);
        // Example: steps 0x01, 0x01, 0xFE sum to 1; 200 queued steps of 0x01 clamp to 127 and are
        // sent as the one byte 0x7F.
        total = std::clamp<std::int64_t>(total, -128, 127);
        logic.channel()._send_await(SCROLL, Bytes{static_cast<std::uint8_t>(total & 0xFF)}, MENU_MERGE_TIMEOUT);
        return;
    }
    const auto reply = logic.channel()._send_await(name, cmd.params);
    if (CommandChannel::_is_ack(reply, name))
        logic.channel()._record_ack();
    else
        logic.channel()._record_nack();
}

void handle_menu_combo_save(LogicContext& logic, const MenuCombo& new_combo_dict) {
    // An empty combination is dropped without touching menu_combo_save_result.
    if (new_combo_dict.entries.empty()) return;
    const std::string payload_str = _format_menu_combo_payload(new_combo_dict);
    const Bytes payload_bytes(payload_str.begin(), payload_str.end());
    const std::string of = "/" + std::to_string(RETRIES_INIT);
    for (int attempt = 1; attempt <= RETRIES_INIT; ++attempt) {
        const auto reply = logic.channel()._send_await(CMD_SET_MENU_COMBO, payload_bytes, logic.timing().cmd_timeout_s);
        if (CommandChannel::_is_ack(reply, CMD_SET_MENU_COMBO)) {
            {
                std::lock_guard lk(logic.shared().lock);
                // The shared combo changes only once the device has ACKed it.
                logic.shared().menu_combo = new_combo_dict;
                logic.shared().menu_combo_save_result = "ok";
            }
            _dbg("SetMenuCombo: ACKed");
            return;
        }
        if (!reply)
            _dbg("SetMenuCombo attempt " + std::to_string(attempt) + of + ": no response (timeout)");
        else
            _dbg("SetMenuCombo attempt " + std::to_string(attempt) + of +
                 ": unexpected response type=" + std::to_string(reply->pkt_type) +
                 " payload=" + bytes_repr(as_text(reply->payload)));
    }
    {
        std::lock_guard lk(logic.shared().lock);
        logic.shared().menu_combo_save_result = "fail";
    }
    _dbg("SetMenuCombo: all retries failed");
}

}  // namespace korvi
