/*
 * Tells whether a group name may stand unquoted in a shell command.
 */
#include "util/groups.h"

#include <algorithm>

namespace korvi::util {

bool plain_group_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    const auto head = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    // Only the first character excludes digits, '.' and '-': "9x" fails here, "x9" passes.
    if (!head(name.front())) return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return head(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

}  // namespace korvi::util
