#pragma once
// Unicode-aware trimming and lower-casing of UTF-8 text, for texts users and
// skin makers write: setting values, names, file names. Invalid UTF-8 comes
// out with each bad sequence as U+FFFD.
#include <string>
#include <string_view>

namespace korvi::util {

// Unicode white space: tab to carriage return, the separators 0x1C-0x1F, space,
// NEL, no-break space and the Unicode space separators, line and paragraph separators.
bool is_unicode_space(char32_t c);

// The text without Unicode white space at either end.
std::string trim_text(std::string_view text);

// Every code point lower-cased by the Unicode simple case mapping (one code
// point to one); ASCII text takes a fast path.
std::string lower_text(std::string_view text);

// One code point lower-cased; the platform's part of lower_text.
char32_t lower_code_point(char32_t c);

}  // namespace korvi::util
