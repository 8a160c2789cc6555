#pragma once
// MemPak (N64 Controller Pak) images: the physical pak's type check, and the
// read or write of a whole 32768-byte image in 32-byte blocks with a CRC-8 on
// each.
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "logic/device_channel.h"

namespace korvi {

inline constexpr double MEMPAK_TIMEOUT = 0.5;          // s per command
inline constexpr int MEMPAK_TYPE_TRIES = 3;
inline constexpr double MEMPAK_TYPE_PAUSE = 0.1;       // s after an "Unknown"
inline constexpr double MEMPAK_ERROR_HOLD = 2.0;       // s the failed progress stays up

// (true, "") lets the operation go on; (false, reason) refuses it.
std::pair<bool, std::string> _check_physical_mempak(DeviceChannel& channel);

// "Wrong file size: N bytes" when `path` is a regular file that is not one
// whole image; nothing otherwise (a file that cannot be looked at is left to
// the transfer, which says why). The write checks with this before it sends,
// and the file chooser before it asks to overwrite.
std::optional<std::string> _check_mempak_file_size(const std::string& path);

// The transfer itself, on its worker thread. `cancel` (the program is ending)
// stops it between blocks: a read then writes no file. Clears the progress
// however it ends. Never throws.
void run_pak_op(DeviceChannel& channel, const std::string& path, const Bytes& cmd_prefix, const std::string& mode,
                const std::atomic<bool>& cancel);

}  // namespace korvi
