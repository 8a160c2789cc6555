#pragma once
// Firmware flashing: file checks, the device family check, the bootloader
// request and the 122 pages, page 121 down to 1 and page 0 last.
#include <optional>
#include <string>

#include "logic/device_channel.h"
#include "logic/logic_seams.h"

namespace korvi {

inline constexpr double FW_FWFN_TIMEOUT = 1.0;        // s
inline constexpr double FW_BOOT_DEADLINE = 5.0;       // s of bootloader requests
inline constexpr double FW_BOOT_WINDOW = 0.02;        // s between two requests
inline constexpr double FW_BOOT_POLL = 0.001;         // s between two looks at the replies
inline constexpr double FW_BOOT_SETTLE = 0.1;         // s after the rate switch
inline constexpr double FW_PAGE_TIMEOUT = 0.5;        // s per attempt, pages 121..1
inline constexpr double FW_PAGE0_TIMEOUT = 3.0;       // s per attempt, page 0
inline constexpr double FW_ERROR_HOLD = 2.0;          // s the failed progress stays up
inline constexpr std::int64_t FW_BOOTLOADER_BAUD = 115200;

// "Flashing …" labels make the render thread refuse to close the window.
std::string fw_name_of(std::string_view path);

// True for 8 bytes whose bytes 3..7 are ASCII upper-case letters or digits.
bool _fwfn_tag_ok(const std::optional<Bytes>& fwfn);

// GetFWFN: the device's 8 bytes, or nothing (no reply, a NACK, another length).
std::optional<Bytes> _query_device_fwfn(DeviceChannel& channel);

// The whole flash on the calling (logic) thread; every outcome is also posted
// as a status. Never throws.
FwUpdateOutcome flash_firmware_file(DeviceChannel& channel, const std::string& path);

}  // namespace korvi
