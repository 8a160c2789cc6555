/*
 * Decodes, validates, measures, cuts and encodes UTF-8 text. Every reader goes through decode_one,
 * so one invalid subsequence always counts as one U+FFFD code point, whether it is being decoded,
 * counted or cut. utf8_append writes code points back and replaces surrogates and values past
 * 0x10FFFF. Sanitizing is decoding followed by encoding. Cutting and ellipsizing count code
 * points, never bytes.
 */
#include "util/utf8.h"

namespace korvi::util {
namespace {

// Decodes one code point at bytes[i]; returns the number of bytes consumed
// (at least 1). Invalid input yields U+FFFD and consumes the maximal invalid
// prefix, as the Unicode "substitution of maximal subparts" practice says.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int need = 0;
    char32_t value = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0, C1 and F5 to FF never start a sequence. A lone continuation byte (80 to BF) falls to the
    // else branch and uses one byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        // Narrowing the second byte's range refuses overlong forms after E0 and F0. It also
        // refuses surrogates after ED and values past 0x10FFFF after F4.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        cp = kReplacementChar;
        return 1;
    }
    std::size_t used = 1;
    for (int k = 0; k < need; ++k) {
        if (i + used >= s.size()) {
            cp = kReplacementChar;
            return used;
        }
        const auto b = static_cast<unsigned char>(s[i + used]);
        // A bad byte is not consumed: E0 80 gives U+FFFD for E0 alone, and 80 then decodes as its
        // own replacement.
        if (b < lo || b > hi) {
            cp = kReplacementChar;
            return used;
        }
        lo = 0x80;
        hi = 0xBF;
        // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (b & 0x3F);
        ++used;
    }
    cp = value;
    return used;
}

}  // namespace

bool utf8_valid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const std::size_t n = decode_one(bytes, i, cp);
        if (cp == kReplacementChar) {
            // A literal U+FFFD is three bytes; a replacement from bad input is not.
            if (n != 3 || static_cast<unsigned char>(bytes[i]) != 0xEF) return false;
        }
        i += n;
    }
    return true;
}

std::u32string utf8_decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        i += decode_one(bytes, i, cp);
        out.push_back(cp);
    }
    return out;
}

void utf8_append(std::string& out, char32_t cp) {
    // Surrogates and values past 0x10FFFF become U+FFFD before choosing a length.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // 0xE9 becomes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_encode(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) utf8_append(out, cp);
    return out;
}

std::string utf8_sanitize(std::string_view bytes) { return utf8_encode(utf8_decode(bytes)); }

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    // Each invalid subsequence counts as one character, as it would after sanitizing.
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t cp;
        i += decode_one(text, i, cp);
    }
    return count;
}

std::string utf8_cut(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) {
        char32_t cp;
        i += decode_one(text, i, cp);
    }
    // Sanitizing the kept prefix makes the cut's length in code points equal to n (or less, if the
    // text is shorter).
    return utf8_sanitize(text.substr(0, i));
}

std::string utf8_ellipsize(std::string_view text, std::size_t max_chars, std::string_view ellipsis) {
    if (utf8_length(text) <= max_chars) return utf8_sanitize(text);
    const std::size_t e = utf8_length(ellipsis);
    // With max_chars 5 and "..." the text "abcdefg" becomes "ab..."; when max_chars is at most the
    // ellipsis length, only part of the ellipsis is returned.
    if (max_chars <= e) return utf8_cut(ellipsis, max_chars);
    return utf8_cut(text, max_chars - e) + std::string(ellipsis);
}

}  // namespace korvi::util
