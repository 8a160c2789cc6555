#pragma once
// UTF-8 text and the UTF-16 that Windows' wide calls take and give. Windows
// only; ill-formed input comes out with U+FFFD where it was.
#include <string>
#include <string_view>

namespace korvi::util {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace korvi::util
