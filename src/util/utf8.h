#pragma once
// UTF-8 text helpers. A "character" is a code point everywhere in Korvi;
// nothing else cuts or counts UTF-8 by bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvi::util {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool utf8_valid(std::string_view bytes);

// Decodes bytes, turning each maximal invalid subsequence into U+FFFD.
std::u32string utf8_decode(std::string_view bytes);

// Re-encodes the bytes as valid UTF-8 with U+FFFD replacement.
std::string utf8_sanitize(std::string_view bytes);

void utf8_append(std::string& out, char32_t cp);
std::string utf8_encode(std::u32string_view cps);

// Code points in the text (invalid sequences count as one U+FFFD each).
std::size_t utf8_length(std::string_view text);

// The first n code points of the text.
std::string utf8_cut(std::string_view text, std::size_t n);

// The text when it has at most max_chars code points; otherwise its first
// max_chars - len(ellipsis) code points followed by the ellipsis.
std::string utf8_ellipsize(std::string_view text, std::size_t max_chars, std::string_view ellipsis = "\u2026");

}  // namespace korvi::util
