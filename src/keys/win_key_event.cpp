/*
 * Builds the keyboard event record for one key-down or key-up from the key table, taking the scan
 * code from a caller-supplied mapping.
 */
#include "keys/win_key_event.h"

#include "keys/key_table.h"

namespace korvi {

std::optional<WinKeyEvent> win_key_event(std::string_view name, bool key_up,
                                         const std::function<unsigned(unsigned vk)>& map_vk_to_vsc) {
    const auto key = win_key(name);
    if (!key) return std::nullopt;
    WinKeyEvent event;
    event.type = WIN_INPUT_KEYBOARD;
    event.wVk = key->vk;
    // wScan holds 16 bits, so only the mapping's low half is kept.
    event.wScan = static_cast<std::uint16_t>(map_vk_to_vsc(key->vk) & 0xFFFFu);
    event.dwFlags = (key->extended ? WIN_KEYEVENTF_EXTENDEDKEY : 0u) | (key_up ? WIN_KEYEVENTF_KEYUP : 0u);
    return event;
}

}  // namespace korvi
