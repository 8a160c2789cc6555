#pragma once
// Application-wide constants. Names are the ones used across the program,
// minus the leading underscore that C++ reserves before an upper-case letter.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvi {

inline constexpr std::string_view VERSION = "V2.1.1";

inline constexpr bool PRINT_STREAM_SUMMARY = true;
inline constexpr bool ENABLE_BAUD_NEGOTIATION = false;

// Button names of the device's menu-combination text, in parsing order
// ("Zl" and "Zr" before "Z").
inline constexpr std::array<std::string_view, 21> ALL_BUTTON_NAMES = {
    "C-left", "C-down", "C-right", "C-up", "D-left", "D-down", "D-right", "D-up", "Minus", "Home", "Start",
    "Zl",     "Zr",     "A",       "B",    "X",      "Y",      "Z",       "L",    "R",     "Plus"};

inline constexpr double TIMEOUT_CMD = 0.3;  // s
inline constexpr int RETRIES_INIT = 3;
inline constexpr int RETRIES_SETBAUD = 3;
inline constexpr int MEMPAK_RETRIES = 3;
inline constexpr int MEMPAK_CHUNK = 32;      // bytes per command
inline constexpr int MEMPAK_TOTAL = 32768;   // bytes per image
inline constexpr int FW_RETRIES = 5;

// FWFN replies of devices in bridge-firmware recovery. No values are known
// for this build, so the set is empty and no device is treated as migrated.
inline const std::vector<std::array<std::uint8_t, 8>>& migration_fwfns() {
    static const std::vector<std::array<std::uint8_t, 8>> values;
    return values;
}
// Version 1.10.0, family "ZQGCN".
inline constexpr std::array<std::uint8_t, 8> MIGRATION_PRETEND_FWFN = {0x01, 0x0A, 0x00, 'Z', 'Q', 'G', 'C', 'N'};

inline constexpr std::size_t STREAM_SUMMARY_MAX_SAMPLES = 65536;

// The maker's web site. Its real host is not known to this build; the reserved
// .example domain keeps every derived address well-formed and unreachable.
inline constexpr std::string_view MAKER_SITE = "https://www.bramblecroft.example";
inline constexpr std::string_view LATEST_JSON_PATH = "/korvi_latest.json";

}  // namespace korvi
