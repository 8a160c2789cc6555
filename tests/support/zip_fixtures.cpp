/*
 * Builds ZIP archives in memory with libarchive, then patches bytes of the result. build_zip
 * writes into a fixed buffer and restarts with a buffer four times larger when the archive does
 * not fit. The patch functions find local and central headers by scanning every byte offset for a
 * signature followed by a matching name, then rewrite fields at fixed header offsets in each
 * match.
 */
#include "support/zip_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace korvi::testing {

namespace {

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The top byte is widened to uint32 first, so shifting a value of 128 or more by 24 does not
    // overflow int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets of the headers (signature `sig`) whose name, `name_at` bytes in, is `name`.
std::vector<std::size_t> headers_named(const std::vector<std::uint8_t>& b, std::uint32_t sig, std::size_t len_at,
                                       std::size_t name_at, const std::string& name) {
    std::vector<std::size_t> out;
    // Any offset is tried, not only header boundaries; the bound keeps the signature and length
    // reads in range, since len_at is below name_at.
    for (std::size_t i = 0; i + name_at <= b.size(); ++i) {
        if (le32(b, i) != sig) continue;
        const std::size_t n = le16(b, i + len_at);
        // The second bound stops a name length that would run past the end of the buffer.
        if (n == name.size() && i + name_at + n <= b.size() &&
            std::memcmp(b.data() + i + name_at, name.data(), n) == 0)
            out.push_back(i);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> build_zip(const std::vector<ZipMember>& members) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // The first attempt uses 1 MiB.
    std::vector<std::uint8_t> out(1 << 20);
    std::size_t used = 0;
    // Grow until the archive fits.
    for (;;) {
        // One byte per block stops libarchive padding the output to its block size, so used ends
        // up as the exact archive length.
        archive_write_set_bytes_in_last_block(a, 1);
        if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(a));
        bool fits = true;
        for (const auto& m : members) {
            // Compression is chosen per member, before that member's header is written.
            const int set = m.deflate ? archive_write_zip_set_compression_deflate(a)
                                      : archive_write_zip_set_compression_store(a);
            if (set != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, m.name.c_str());
            // A fixed mtime makes the bytes identical on every run.
            archive_entry_set_mtime(e, 1700000000, 0);
            if (m.kind == ZipMember::Kind::folder) {
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
            } else if (m.kind == ZipMember::Kind::symlink) {
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_perm(e, 0777);
                archive_entry_set_symlink(e, m.data.c_str());
            } else {
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
            }
            if (archive_write_header(a, e) != ARCHIVE_OK) fits = false;
            // Empty files write no data; folders and links never do.
            if (fits && m.kind == ZipMember::Kind::file && !m.data.empty() &&
                archive_write_data(a, m.data.data(), m.data.size()) < 0)
                fits = false;
            archive_entry_free(e);
            if (!fits) break;
        }
        if (fits && archive_write_close(a) == ARCHIVE_OK) break;
        // A failure in a buffer less than half full is not a space problem, so it throws: failing
        // at 300 KiB of 1 MiB throws, while failing at 900 KiB retries with 4 MiB.
        if (fits || used < out.size() / 2) throw std::runtime_error(archive_error_string(a));
        // The failed writer is discarded and every member is written again into the larger buffer.
        archive_write_free(a);
        a = archive_write_new();
        archive_write_set_format_zip(a);
        out.resize(out.size() * 4);
        // The growth goes 1, 4, 16, 64 and 256 MiB; the next step to 1 GiB throws.
        if (out.size() > (256u << 20)) throw std::runtime_error("zip fixture too large");
    }
    archive_write_free(a);
    // Trims the buffer to the archive's length.
    out.resize(used);
    return out;
}

void set_zip_unix_mode(std::vector<std::uint8_t>& zip, const std::string& name, std::uint32_t mode) {
    // Central header: name length at 28, external attributes at 38, name at 46.
    const auto at = headers_named(zip, 0x02014b50, 28, 46, name);
    if (at.empty()) throw std::runtime_error("no central header for " + name);
    for (const std::size_t i : at) {
        zip[i + 5] = 3;  // made on Unix: the high half of the attributes is the mode
        // The mode fills the high 16 bits, and the low DOS attribute half is zero.
        put32(zip, i + 38, mode << 16);
    }
}

void corrupt_zip_crc(std::vector<std::uint8_t>& zip, const std::string& name) {
    const auto local = headers_named(zip, 0x04034b50, 26, 30, name);
    const auto central = headers_named(zip, 0x02014b50, 28, 46, name);
    if (local.empty() || central.empty()) throw std::runtime_error("no headers for " + name);
    // XOR with one mask changes every CRC byte and keeps the local and central copies equal to
    // each other.
    for (const std::size_t i : local) put32(zip, i + 14, le32(zip, i + 14) ^ 0x5A5A5A5Au);
    for (const std::size_t i : central) put32(zip, i + 16, le32(zip, i + 16) ^ 0x5A5A5A5Au);
}

void set_zip_utf8_flag(std::vector<std::uint8_t>& zip, const std::string& name) {
    const auto local = headers_named(zip, 0x04034b50, 26, 30, name);
    const auto central = headers_named(zip, 0x02014b50, 28, 46, name);
    if (local.empty() || central.empty()) throw std::runtime_error("no headers for " + name);
    for (const std::size_t i : local) zip[i + 7] |= 0x08;    // flag bit 11, high byte of the flags at 6
    for (const std::size_t i : central) zip[i + 9] |= 0x08;  // the flags at 8
}

std::filesystem::path lzma_fixture_path() {
    // KORVI_TEST_DATA_DIR is supplied at compile time.
    return std::filesystem::path(KORVI_TEST_DATA_DIR) / "lzma_member.zip";
}

// Must match the content of the member stored in the checked-in archive.
std::string lzma_fixture_text() { return "An LZMA member of the skins archive tests.\n"; }

}  // namespace korvi::testing
