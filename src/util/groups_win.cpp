#include "util/groups.h"

namespace korvi::util {

// Windows grants device access without Unix groups.
std::optional<std::string> group_name(std::uint32_t) { return std::nullopt; }

}  // namespace korvi::util
