#include "util/path_text.h"

#include "util/wide_text.h"

namespace korvi::util {

// Through the system's own UTF-8 conversion: the library's would throw on a
// byte that is no UTF-8, and its narrow constructor takes the ANSI code page.
std::filesystem::path u8_path(std::string_view utf8) { return std::filesystem::path(widen(utf8)); }

std::string u8_text(const std::filesystem::path& path) { return narrow(path.native()); }

}  // namespace korvi::util
