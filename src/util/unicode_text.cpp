/*
 * Trims Unicode white space and lower-cases UTF-8 text. Text that is all ASCII is handled byte by
 * byte. Other text is decoded to code points, changed and encoded again, which turns each invalid
 * sequence into U+FFFD.
 */
#include "util/unicode_text.h"

#include <algorithm>

#include "util/utf8.h"

namespace korvi::util {
namespace {

bool all_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string trim_text(std::string_view text) {
    if (all_ascii(text)) {
        // Every ASCII byte goes through is_unicode_space, so 0x1C to 0x1F are stripped here as on
        // the decoded path.
        auto space = [](char c) { return is_unicode_space(static_cast<unsigned char>(c)); };
        while (!text.empty() && space(text.front())) text.remove_prefix(1);
        while (!text.empty() && space(text.back())) text.remove_suffix(1);
        return std::string(text);
    }
    std::u32string cps = utf8_decode(text);
    std::size_t b = 0, e = cps.size();
    while (b < e && is_unicode_space(cps[b])) ++b;
    while (e > b && is_unicode_space(cps[e - 1])) --e;
    // Nothing trimmed and valid input: the original bytes are returned without re-encoding.
    if (b == 0 && e == cps.size() && utf8_valid(text)) return std::string(text);
    return utf8_encode(std::u32string_view(cps).substr(b, e - b));
}

std::string lower_text(std::string_view text) {
    if (all_ascii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::u32string cps = utf8_decode(text);
    // The non-ASCII path always re-encodes, even when no code point changes case.
    for (char32_t& c : cps) c = lower_code_point(c);
    return utf8_encode(cps);
}

}  // namespace korvi::util
