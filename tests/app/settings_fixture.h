#pragma once
// What the settings tests share: the debug lines written while a test runs,
// and the names in a folder.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/debug_capture.h"

namespace korvi {
namespace {

using DebugCapture = testing::DebugCapture;

inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace
}  // namespace korvi
