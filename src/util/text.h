#pragma once
// Small text helpers several folders share.
#include <string>
#include <string_view>

namespace korvi::util {

// ASCII lower-casing; bytes outside A-Z stay as they are.
std::string ascii_lower(std::string_view text);

}  // namespace korvi::util
