#pragma once
// The name of a system group, for hints that tell the user which group to join.
#include <cstdint>
#include <optional>
#include <string>

namespace korvi::util {

// The group's name; nothing when the system has no such group or no groups at all.
std::optional<std::string> group_name(std::uint32_t gid);

}  // namespace korvi::util
