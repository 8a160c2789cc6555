#pragma once
// Unpacking a skins archive (ZIP) into a folder. Archives come from the
// network, so nothing in one may write outside the folder: only regular files
// with plain relative names are written, each existing folder on the way must
// be a real folder (never a link). Members are unpacked into a staging folder
// beside the target and moved into place only once the extraction has ended
// without a failure, and a failure while moving them puts back what was moved,
// so a refused archive leaves the target as it was. No step of the move, and
// no kill between two steps, leaves a name of the target missing: a member
// replaces a name in one rename over it. The staging folder is flushed once
// before the move and each folder that got names once after it, so that no
// power cut takes a name back once the extraction is done; a flush that fails
// fails the extraction and puts the target back. Staging folders that a
// killed extraction left are removed by the next one, unless someone holds
// them, once what they saved for a name that is missing is back.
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

#include "app/paths.h"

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
    // The file operations of the move into place, the file system's own when
    // empty; tests make them fail. Making a folder (for a member, or in the
    // staging folder for a saved copy); giving the file or link that a member
    // replaces a second name in the staging folder, a link never followed
    // (util::link_or_copy); and moving a file or link over a name in one step:
    // a member into place, a saved one back, a member back out (util::rename_over).
    std::function<std::error_code(const std::filesystem::path& dir)> make_folder;
    std::function<std::error_code(const std::filesystem::path& existing, const std::filesystem::path& copy)> keep_copy;
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

struct ExtractOutcome {
    enum class End { complete, failed, cancelled };
    End end = End::complete;
    std::string error;         // when failed; and what its undo could not put back
    std::size_t members = 0;   // entries that are not folder entries
    std::size_t written = 0;
    std::size_t skipped = 0;   // refused names, links, devices, FIFOs, paths through links
};

// The components of a member name when it may be written below the target:
// split on both "/" and "\", "." parts dropped; nothing for an empty name or
// component, a NUL, an absolute, drive or UNC name, a ".." part, and (on
// Windows) reserved device names, colons and trailing dots or blanks.
std::optional<std::vector<std::string>> member_path_components(std::string_view name);

// Whether the flavour's file systems refuse a path component as a name of its
// own: never on POSIX; on Windows a colon anywhere, a trailing dot or blank, and
// the device names (CON, PRN, AUX, NUL, COM0-9, LPT0-9), also with an extension
// or blanks after them, in any letter case.
bool reserved_file_name(std::string_view component, PathFlavor flavor);

// A folder entry: a name that ends with "/".
bool is_folder_entry(std::string_view name);

// The target folder must exist, and its parent must take the staging folder.
// Member names are read as UTF-8 whatever the program's locale. Never throws.
ExtractOutcome extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& target,
                           const ExtractLimits& limits = {}, const ExtractHooks& hooks = {});

}  // namespace korvi
