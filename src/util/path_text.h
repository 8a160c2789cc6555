#pragma once
// Paths and the UTF-8 text Korvi keeps them in. Every path made from a text
// and every text made from a path goes through these two: on Windows a
// std::filesystem::path built from a std::string reads its bytes in the
// ANSI code page, which loses or garbles every name outside it. Ill-formed
// UTF-8 comes out with U+FFFD where it was, never as an exception.
#include <filesystem>
#include <string>
#include <string_view>

namespace korvi::util {

std::filesystem::path u8_path(std::string_view utf8);
std::string u8_text(const std::filesystem::path& path);

}  // namespace korvi::util
