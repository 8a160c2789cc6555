#include "util/path_text.h"

namespace korvi::util {

// A POSIX path is bytes, and Korvi's texts are those bytes.
std::filesystem::path u8_path(std::string_view utf8) { return std::filesystem::path(utf8.begin(), utf8.end()); }

std::string u8_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace korvi::util
