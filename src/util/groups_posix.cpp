/*
 * Looks up a group's name with the reentrant getgrgid_r, growing its buffer as needed, and reads
 * the group id owning a file with stat, which follows links.
 */
#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "util/groups.h"

namespace korvi::util {

std::optional<std::string> group_name(std::uint32_t gid) {
    std::vector<char> buf(4096);
    for (;;) {
        struct group entry {};
        struct group* found = nullptr;
        const int r = ::getgrgid_r(static_cast<gid_t>(gid), &entry, buf.data(), buf.size(), &found);
        // A group with many members needs a larger buffer; a megabyte is plenty.
        if (r == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // A missing group gives r == 0 with found null; any error, ERANGE at the one-megabyte cap
        // included, gives nothing.
        if (r != 0 || found == nullptr || found->gr_name == nullptr) return std::nullopt;
        return std::string(found->gr_name);
    }
}

std::optional<std::uint32_t> node_group_id(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(st.st_gid);
}

}  // namespace korvi::util
