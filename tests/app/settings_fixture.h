#pragma once
// What the settings tests share: the debug lines written while a test runs,
// and the names in a folder.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "util/debug.h"

namespace korvi {
namespace {

// Captures the debug lines written while it lives.
class DebugCapture {
public:
    DebugCapture() {
        util::set_debug(true);
        util::set_debug_sink([this](const std::string& line) { lines.push_back(line); });
    }
    ~DebugCapture() {
        util::set_debug_sink({});
        util::set_debug(false);
    }
    bool has_prefix(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> lines;
};

inline std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace
}  // namespace korvi
