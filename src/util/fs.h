#pragma once
// File helpers for what Korvi writes and reads: whole-file replacement through
// a flushed temporary file in the same folder, and size-capped reads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvi::util {

struct FileResult {
    bool ok = false;
    std::string error;  // the operating system's reason when !ok
};

// Writes to "<path>.tmp<unique>" beside path, fsyncs, closes (checked), renames
// over path. On failure the old file is untouched and the temporary removed.
FileResult write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);
FileResult write_file_atomic(const std::filesystem::path& path, std::string_view text);

// Reads a regular file of at most max_bytes; nothing (with error) otherwise.
std::optional<std::vector<std::uint8_t>> read_file_capped(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                          std::string* error = nullptr);

// The text of errno as strerror gives it, for messages that carry the OS reason.
std::string errno_text(int err);

}  // namespace korvi::util
