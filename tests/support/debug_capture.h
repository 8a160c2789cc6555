#pragma once
// The debug lines written while a test runs: debug output is switched on and
// its lines collected while a capture lives, then switched off again.
#include <string>
#include <vector>

#include "util/debug.h"

namespace korvi::testing {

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
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    bool has_prefix(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> lines;
};

}  // namespace korvi::testing
