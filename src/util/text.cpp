/*
 * Byte and ASCII text helpers: case changes, stripping, hex digits and quoted literals. bytes_repr
 * and text_repr share one quoting routine that differs only in the prefix and whether bytes above
 * 0x7F are escaped.
 */
#include "util/text.h"

namespace korvi::util {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view ascii_strip(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // The high nibble comes first: 0xAB gives "a", then "b".
        out.push_back(HEX_DIGITS[b >> 4]);
        out.push_back(HEX_DIGITS[b & 0x0F]);
    }
    return out;
}

std::string ascii_or_replacement(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        // Each byte at or above 0x80 grows into three bytes, so the reserve is only a lower bound.
        if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            out.append(REPLACEMENT_CHAR_UTF8);
    }
    return out;
}

namespace {

// Quote choice and escapes shared by byte and text literals.
std::string quoted_literal(std::string_view bytes, std::string_view prefix, bool escape_high) {
    // Double quotes are picked only when the text has a single quote and no double one: "it's"
    // comes out in double quotes. With both present, single quotes are used and the inner single
    // quotes escaped.
    const bool dq = bytes.find('\'') != std::string_view::npos && bytes.find('"') == std::string_view::npos;
    const char q = dq ? '"' : '\'';
    std::string out(prefix);
    out += q;
    for (const unsigned char c : bytes) {
        if (c == '\\') out += "\\\\";
        else if (c == static_cast<unsigned char>(q)) (out += '\\') += q;
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if ((c >= 0x20 && c < 0x7f) || (c >= 0x80 && !escape_high)) out += static_cast<char>(c);
        else {
            out += "\\x";
            out += HEX_DIGITS[c >> 4];
            out += HEX_DIGITS[c & 15];
        }
    }
    out += q;
    return out;
}

}  // namespace

void append_u_escape(std::string& out, std::uint16_t unit) {
    out += "\\u";
    out += HEX_DIGITS[(unit >> 12) & 15];
    out += HEX_DIGITS[(unit >> 8) & 15];
    out += HEX_DIGITS[(unit >> 4) & 15];
    out += HEX_DIGITS[unit & 15];
}

std::string bytes_repr(std::string_view bytes) { return quoted_literal(bytes, "b", true); }

std::string text_repr(std::string_view text) { return quoted_literal(text, "", false); }

// Views the same memory as characters and forwards to the string_view overload.
std::string bytes_repr(std::span<const std::uint8_t> bytes) {
    return bytes_repr(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace korvi::util
