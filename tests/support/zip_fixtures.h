#pragma once
// ZIP archives built by the tests: libarchive's writer for stored and deflate
// members, and byte patches for what no writer produces on purpose (a wrong
// CRC, a FIFO or device entry). LZMA members come from a small checked-in
// file (tests/support/data/lzma_member.zip, made by scripts/make_lzma_fixture.py).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvi::testing {

struct ZipMember {
    enum class Kind { file, folder, symlink };
    std::string name;
    std::string data;  // the content, or the link target of a symlink
    Kind kind = Kind::file;
    bool deflate = false;

    static ZipMember file(std::string name, std::string data, bool deflate = false) {
        return {std::move(name), std::move(data), Kind::file, deflate};
    }
    static ZipMember folder(std::string name) { return {std::move(name), {}, Kind::folder, false}; }
    static ZipMember symlink(std::string name, std::string target) {
        return {std::move(name), std::move(target), Kind::symlink, false};
    }
};

std::vector<std::uint8_t> build_zip(const std::vector<ZipMember>& members);

// Sets the Unix mode (file type included) of a member in the central directory.
void set_zip_unix_mode(std::vector<std::uint8_t>& zip, const std::string& name, std::uint32_t mode);
// Flips bits of a member's recorded CRC-32, in its local and central headers.
void corrupt_zip_crc(std::vector<std::uint8_t>& zip, const std::string& name);

// Marks a member's name as UTF-8 (general purpose flag bit 11), which the
// writer leaves out under a C locale.
void set_zip_utf8_flag(std::vector<std::uint8_t>& zip, const std::string& name);

// The checked-in archive with one LZMA member "lzma/readme.txt".
std::filesystem::path lzma_fixture_path();
// Its content.
std::string lzma_fixture_text();

}  // namespace korvi::testing
