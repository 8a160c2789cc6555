/*
 * Copies the render thread's inputs out of SharedState in one hold of its lock, and empties the
 * mailbox fields in that same hold, so each value a producer posts is delivered to the reader
 * once. Plain fields are copied as they stand and stay in place for the next intake.
 */
#include "app/shared_state.h"

namespace korvi {

SharedSnapshot take_intake(SharedState& s) {
    SharedSnapshot out;
    std::lock_guard lk(s.lock);
    out.ctrl_type = s.ctrl_type;
    out.ctrl_packet = s.ctrl_packet;
    out.ctrl_timestamp = s.ctrl_timestamp;
    // Copying the shared pointer shares the same page buffer, which is never changed once shared.
    out.menu_pixels = s.menu_pixels;
    out.legacy_ascii_live = s.legacy_ascii_live;
    out.connected = s.connected;
    out.port_open = s.port_open;
    // Mailboxes: moved out, so each value is delivered once.
    auto take = [](auto& field) {
        auto v = std::move(field);
        field.reset();
        return v;
    };
    out.legacy_ascii_pending = take(s.legacy_ascii_pending);
    out.status = take(s.status);
    out.update_info = take(s.update_info);
    out.fw_update_info = take(s.fw_update_info);
    out.manual_update_result = take(s.manual_update_result);
    out.fw_manual_check_result = take(s.fw_manual_check_result);
    out.port_open_error = take(s.port_open_error);
    out.menu_combo_save_result = take(s.menu_combo_save_result);
    out.keybind_name_result = take(s.keybind_name_result);
    return out;
}

}  // namespace korvi
