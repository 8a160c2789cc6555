#include "util/groups.h"

namespace korvi::util {

// Windows grants device access without Unix groups.
std::optional<std::string> group_name(std::uint32_t) { return std::nullopt; }

std::optional<std::uint32_t> node_group_id(const std::string&) { return std::nullopt; }

}  // namespace korvi::util
