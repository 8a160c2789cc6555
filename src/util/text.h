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
std::string ascii_upper(std::string_view text);
// Blank, tab, newline, vertical tab, form feed, carriage return.
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without ASCII white space (space, tab, line feed, vertical tab,
// form feed, carriage return) at either end.
std::string_view ascii_strip(std::string_view text);

// Two lower-case hex digits a byte.
std::string hex_text(std::span<const std::uint8_t> bytes);

// The value of one hex digit of either case; -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the JSON escape of one UTF-16 code unit: backslash, u, four lower-case hex digits.
void append_u_escape(std::string& out, std::uint16_t unit);

// The bytes as ASCII, every byte above 0x7F shown as U+FFFD.
std::string ascii_or_replacement(std::span<const std::uint8_t> bytes);

// The bytes as a byte-string literal for the debug log: b'OK:GetDevice',
// b'\x01\r\n' (double quotes when only those are free).
std::string bytes_repr(std::string_view bytes);
std::string bytes_repr(std::span<const std::uint8_t> bytes);

// A text as a quoted literal for display: the same quoting and escapes as
// bytes_repr, without the b, and bytes above 0x7F (UTF-8) kept as they are.
std::string text_repr(std::string_view text);

}  // namespace korvi::util
