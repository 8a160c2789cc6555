#pragma once
// The keyboard event the Windows backend hands to SendInput, as a plain
// record, so that the mapping from key name to event is testable anywhere.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace korvi {

// Windows' own values; prefixed because windows.h defines the bare names as macros.
inline constexpr std::uint32_t WIN_INPUT_KEYBOARD = 1;
inline constexpr std::uint32_t WIN_KEYEVENTF_EXTENDEDKEY = 1;
inline constexpr std::uint32_t WIN_KEYEVENTF_KEYUP = 2;
inline constexpr unsigned WIN_MAPVK_VK_TO_VSC = 0;

// The fields of one INPUT record of type keyboard (its KEYBDINPUT).
struct WinKeyEvent {
    std::uint32_t type = WIN_INPUT_KEYBOARD;
    std::uint16_t wVk = 0;
    std::uint16_t wScan = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t time = 0;
    std::uint64_t dwExtraInfo = 0;
    bool operator==(const WinKeyEvent&) const = default;
};

// The event for a key-down (key_up false) or key-up of a canonical key name
// (any case); nothing for a name outside the key table. map_vk_to_vsc is
// MapVirtualKeyW(vk, MAPVK_VK_TO_VSC): the hardware scan code, which is what
// low-level keyboard hooks of hotkey listeners look at.
std::optional<WinKeyEvent> win_key_event(std::string_view name, bool key_up,
                                         const std::function<unsigned(unsigned vk)>& map_vk_to_vsc);

}  // namespace korvi
