#pragma once
// Small text helpers several folders share.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvi::util {

inline constexpr char HEX_DIGITS[] = "0123456789abcdef";
inline constexpr char HEX_DIGITS_UPPER[] = "0123456789ABCDEF";
inline constexpr std::string_view REPLACEMENT_CHAR_UTF8 = "\xEF\xBF\xBD";  // U+FFFD

// ASCII lower-casing; bytes outside A-Z stay as they are.
std::string ascii_lower(std::string_view text);

// Two lower-case hex digits a byte.
std::string hex_text(std::span<const std::uint8_t> bytes);

// The bytes as ASCII, every byte above 0x7F shown as U+FFFD.
std::string ascii_or_replacement(std::span<const std::uint8_t> bytes);

// The bytes as a byte-string literal for the debug log: b'OK:GetDevice',
// b'\x01\r\n' (double quotes when only those are free).
std::string bytes_repr(std::string_view bytes);
std::string bytes_repr(std::span<const std::uint8_t> bytes);

}  // namespace korvi::util
