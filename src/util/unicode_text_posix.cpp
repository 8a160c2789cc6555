#include <locale.h>
#include <wctype.h>

#include "util/unicode_text.h"

namespace korvi::util {
namespace {

// The case tables of a UTF-8 locale, whatever locale the process runs in.
locale_t utf8_ctype_locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

}  // namespace

char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (locale_t loc = utf8_ctype_locale()) return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), loc));
    return c;
}

}  // namespace korvi::util
