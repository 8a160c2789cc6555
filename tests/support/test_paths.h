#pragma once
// Scratch directories for tests: each is new and removed when the object dies.
#include <filesystem>
#include <map>
#include <string>

#include "util/path_text.h"

namespace korvi::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / util::u8_path(rel); }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating parent directories.
void write_text_file(const std::filesystem::path& path, std::string_view content);
std::string read_text_file(const std::filesystem::path& path);

// Every path below root, links not followed, with what it holds: a file's
// bytes, a link's target ("link to ..."), or "folder".
std::map<std::string, std::string> tree_contents(const std::filesystem::path& root);

}  // namespace korvi::testing
