#pragma once
// The group that owns a device node, and its name, for hints that tell the
// user which group to join.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvi::util {

// The group's name; nothing when the system has no such group or no groups at all.
std::optional<std::string> group_name(std::uint32_t gid);

// The group id that owns the file at path; nothing when it cannot be examined or the system has no groups.
std::optional<std::uint32_t> node_group_id(const std::string& path);

// A group name that can stand in a shell command as it is: a letter or '_'
// first, then letters, digits, '_', '.' and '-', at most 64 of them.
bool plain_group_name(std::string_view name);

}  // namespace korvi::util
