#include <cwctype>

#include "util/unicode_text.h"

namespace korvi::util {

// wint_t is 16 bits wide here: code points beyond the BMP stay as they are.
char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c <= 0xFFFF) return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
    return c;
}

}  // namespace korvi::util
