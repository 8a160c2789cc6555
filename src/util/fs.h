#pragma once
// File helpers for what Korvi writes and reads: whole-file replacement through
// a flushed temporary file in the same folder, and size-capped reads. The
// platform parts live in fs_posix.cpp and fs_win.cpp.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvi::util {

struct FileResult {
    bool ok = false;
    std::string error;  // the operating system's reason when !ok
};

// Replaces the file that path names: a symlink is followed to its target, so the
// link stays a link. Writes an exclusively created temporary file with a random
// name beside the target, gives it the replaced file's permission bits, fsyncs,
// closes (checked) and renames it over the target. On failure the old file is
// untouched and the temporary removed.
FileResult write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);
FileResult write_file_atomic(const std::filesystem::path& path, std::string_view text);

// The file a write to path replaces: path with the symlinks of its last component
// followed (a missing target included). Nothing for a symlink loop.
std::optional<std::filesystem::path> write_target(const std::filesystem::path& path);

// A new random name for a temporary beside target: "<name>.tmp" and 12 letters or digits.
std::filesystem::path temporary_name_for(const std::filesystem::path& target);

// Whether file_name is a temporary of a write to target: the random form above,
// or "<name>.tmp<pid>_<n>" as older versions named them.
bool is_temporary_name_for(const std::filesystem::path& target, std::string_view file_name);

// Removes the temporaries that killed writes to path left beside its target.
// Call it only where no write to path can be in progress. Returns how many went.
int remove_stale_temporaries(const std::filesystem::path& path);

// Reads a regular file of at most max_bytes; nothing (with error) otherwise.
std::optional<std::vector<std::uint8_t>> read_file_capped(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                          std::string* error = nullptr);

// The text of errno as strerror gives it, for messages that carry the OS reason.
std::string errno_text(int err);

}  // namespace korvi::util
