#include <windows.h>

#include "util/unicode_text.h"

namespace korvi::util {

// The C runtime's towlower knows only ASCII under some runtimes; the system's
// own case mapping (invariant, as for file names) knows every script, and
// code points beyond the BMP as their surrogate pair.
char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return c;
    wchar_t in[2];
    int n = 1;
    if (c <= 0xFFFF) {
        in[0] = static_cast<wchar_t>(c);
    } else {
        const char32_t v = c - 0x10000;
        in[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
        n = 2;
    }
    wchar_t out[4] = {};
    const int got = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, out, 4, nullptr, nullptr, 0);
    if (got == 1 && n == 1) return static_cast<char32_t>(out[0]);
    if (got == 2 && n == 2 && out[0] >= 0xD800 && out[0] < 0xDC00 && out[1] >= 0xDC00 && out[1] < 0xE000)
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
    return c;
}

}  // namespace korvi::util
