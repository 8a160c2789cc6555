/*
 * Makes a unique scratch directory under the system temp directory that is removed recursively
 * when the object is destroyed, plus helpers that write, read and snapshot file trees as byte
 * strings for comparison in tests.
 */
#include "support/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace korvi::testing {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp there: a random name, made only when it is not taken.
    std::random_device random;
    // create_directory returns false for an existing name, so a taken name is skipped rather than
    // shared; the constructor gives up after 100 tries.
    for (int tries = 0; tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof(name), "korvi-test-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec) && !ec) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch directory could be made");
#else
    std::string templ = (std::filesystem::temp_directory_path() / "korvi-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in templ's own buffer and creates the directory.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(path_, ec);
}

void write_text_file(const std::filesystem::path& path, std::string_view content) {
    // Parents are created first so the stream can open; create_directories throws if that fails.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // trunc replaces any old content, and binary stops newline translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_text_file(const std::filesystem::path& path) {
    // A missing file gives an empty string, because reading from a failed stream yields nothing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> tree_contents(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    // The iterator does not descend through symlinks by default, and is_symlink is tested before
    // is_directory because is_directory follows links.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // generic_string uses '/' separators, so root/a/b.txt gives the key "a/b.txt" on every
        // platform.
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink())
            out[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[name] = "folder";
        else
            out[name] = read_text_file(it->path());
    }
    return out;
}

}  // namespace korvi::testing
