#pragma once
// Checks on wrapped text for the tests of texts shown whole.
#include <string>
#include <string_view>
#include <vector>

namespace korvi::testing {

// True when the lines, in order, are the text itself, with a run of spaces (or
// nothing, inside a broken word) between one line and the next: every word read.
inline bool reads_back(const std::vector<std::string>& lines, std::string_view text) {
    std::size_t pos = 0;
    for (const std::string& line : lines) {
        if (text.compare(pos, line.size(), line) != 0) return false;
        pos += line.size();
        while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    return pos == text.size();
}

}  // namespace korvi::testing
