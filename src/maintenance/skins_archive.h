#pragma once
// Unpacking a skins archive (ZIP) into a folder. Archives come from the
// network, so nothing in one may write outside the folder: only regular files
// with plain relative names are written, each existing folder on the way must
// be a real folder (never a link). Members are unpacked into a staging folder
// beside the target and moved into place only once the extraction has ended
// without a failure, and a failure while moving them puts back what was moved,
// so a refused archive leaves the target as it was. Staging folders that a
// killed extraction left are removed by the next one, unless someone holds them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvi {

struct ExtractLimits {
    std::size_t max_entries = 20000;          // entries of the archive, folders included
    std::uint64_t max_bytes = 1ull << 30;     // bytes actually unpacked, all members together
};

struct ExtractHooks {
    // Asked before each member and between the blocks of one; false stops the
    // extraction (cancelled): the members finished before it are kept, the one
    // in progress is dropped.
    std::function<bool()> keep_going;
    // After each member, written or not: members done and the member count.
    std::function<void(std::size_t done, std::size_t count)> progress;
    // The file operations of the move into place: making a folder for a member,
    // and moving one file (a member into place, or a file it replaces aside).
    // The file system's own when empty; tests make one fail.
    std::function<std::error_code(const std::filesystem::path& dir)> make_folder;
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

struct ExtractOutcome {
    enum class End { complete, failed, cancelled };
    End end = End::complete;
    std::string error;         // when failed
    std::size_t members = 0;   // entries that are not folder entries
    std::size_t written = 0;
    std::size_t skipped = 0;   // refused names, links, devices, FIFOs, paths through links
};

// The components of a member name when it may be written below the target:
// split on both "/" and "\", "." parts dropped; nothing for an empty name or
// component, a NUL, an absolute, drive or UNC name, a ".." part, and (on
// Windows) reserved device names, colons and trailing dots or blanks.
std::optional<std::vector<std::string>> member_path_components(std::string_view name);

// A folder entry: a name that ends with "/".
bool is_folder_entry(std::string_view name);

// The target folder must exist, and its parent must take the staging folder.
// Member names are read as UTF-8 whatever the program's locale. Never throws.
ExtractOutcome extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& target,
                           const ExtractLimits& limits = {}, const ExtractHooks& hooks = {});

}  // namespace korvi
