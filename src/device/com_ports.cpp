#include "device/com_ports.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace korvi {
namespace {

// The number of "COM<digits>" (letter case ignored), or nothing.
bool com_number(const std::string& name, std::uint64_t& number) {
    // At most nine digits can follow COM, so number cannot overflow.
    if (name.size() < 4 || name.size() > 12) return false;
    auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
    if (up(name[0]) != 'C' || up(name[1]) != 'O' || up(name[2]) != 'M') return false;
    number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    // COM0 and COM00 are rejected.
    return number > 0;
}

}  // namespace

std::vector<std::string> com_port_names(const std::vector<std::string>& names) {
    std::vector<std::pair<std::uint64_t, std::string>> ports;
    for (const std::string& name : names) {
        std::uint64_t n = 0;
        // Rebuilt from the number, so "com07" becomes "COM7" and then merges with any "COM7" in
        // unique.
        if (com_number(name, n)) ports.emplace_back(n, "COM" + std::to_string(n));
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    std::vector<std::string> out;
    for (auto& p : ports) out.push_back(std::move(p.second));
    return out;
}

std::string com_port_path(const std::string& name) {
    if (name.rfind("\\\\.\\", 0) == 0) return name;
    return "\\\\.\\" + name;
}

}  // namespace korvi
