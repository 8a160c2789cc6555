#pragma once
// A file the device takes whole (a firmware release, a MemPak image) must be a
// regular file of one exact size; its size is checked before it is read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvi {

struct SizedFile {
    std::optional<std::vector<std::uint8_t>> data;  // set when the file is usable
    std::string open_error;                          // why it could not be opened or read
    std::optional<std::uintmax_t> wrong_size;        // the size found instead of the one asked for
};

SizedFile read_file_of_size(const std::string& path, std::uintmax_t size);

}  // namespace korvi
