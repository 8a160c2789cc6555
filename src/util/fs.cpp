#include "util/fs.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <system_error>

#include "util/path_text.h"

namespace korvi::util {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t RANDOM_CHARS = 12;
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The kernel's own bound on symlinks followed in one lookup.
constexpr int MAX_SYMLINK_HOPS = 40;

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_of(std::string_view s, bool (*pred)(char)) {
    for (const char c : s)
        if (!pred(c)) return false;
    return true;
}

std::uint64_t random_word() {
    static std::atomic<std::uint64_t> counter{0};
    // The counter keeps two names of one process apart even if the device source is weak.
    std::uint64_t mix = counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    try {
        std::random_device rd;
        mix ^= (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    } catch (...) {
        mix ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return mix;
}

}  // namespace

std::string errno_text(int err) { return std::strerror(err); }

StreamingFileWriter::StreamingFileWriter(StreamingFileWriter&& other) noexcept
    : _fd(other._fd), _tmp(std::move(other._tmp)), _target(std::move(other._target)) {
    other._fd = -1;
}

StreamingFileWriter& StreamingFileWriter::operator=(StreamingFileWriter&& other) noexcept {
    if (this != &other) {
        abort();
        _fd = other._fd;
        _tmp = std::move(other._tmp);
        _target = std::move(other._target);
        other._fd = -1;
    }
    return *this;
}

FileResult write_file_atomic(const fs::path& path, std::string_view text) {
    return write_file_atomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<fs::path> write_target(const fs::path& path) {
    fs::path p = path;
    for (int hop = 0; hop <= MAX_SYMLINK_HOPS; ++hop) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(st)) return p;  // a regular file, something else, or nothing yet
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return std::nullopt;
}

fs::path temporary_name_for(const fs::path& target) {
    std::string name = u8_text(target.filename()) + ".tmp";
    std::uint64_t bits = random_word();
    for (std::size_t i = 0; i < RANDOM_CHARS; ++i) {
        if (i == RANDOM_CHARS / 2) bits = random_word();
        name += ALPHABET[bits % ALPHABET.size()];
        bits /= ALPHABET.size();
    }
    return target.parent_path() / u8_path(name);
}

bool is_random_temporary_name_for(const fs::path& target, std::string_view file_name) {
    const std::string prefix = u8_text(target.filename()) + ".tmp";
    if (file_name.size() != prefix.size() + RANDOM_CHARS || file_name.substr(0, prefix.size()) != prefix) return false;
    return all_of(file_name.substr(prefix.size()), is_alnum);
}

bool is_temporary_name_for(const fs::path& target, std::string_view file_name) {
    if (is_random_temporary_name_for(target, file_name)) return true;
    const std::string prefix = u8_text(target.filename()) + ".tmp";
    if (file_name.size() <= prefix.size() || file_name.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = file_name.substr(prefix.size());
    const std::size_t cut = rest.find('_');
    return cut != std::string_view::npos && cut > 0 && cut + 1 < rest.size() && all_of(rest.substr(0, cut), is_digit) &&
           all_of(rest.substr(cut + 1), is_digit);
}

int remove_stale_temporaries(const fs::path& path) {
    const std::optional<fs::path> target = write_target(path);
    if (!target) return 0;
    const fs::path dir = target->parent_path().empty() ? fs::path(".") : target->parent_path();
    int removed = 0;
    try {
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (!is_temporary_name_for(*target, u8_text(it->path().filename()))) continue;
            std::error_code st_ec;
            if (!fs::is_regular_file(it->symlink_status(st_ec))) continue;  // never a directory or a link
            if (fs::remove(it->path(), st_ec)) ++removed;
        }
    } catch (...) {
        // A name that does not convert: what is left stays for the next start.
    }
    return removed;
}

std::error_code copy_entry(const fs::path& existing, const fs::path& copy) { return copy_entry(existing, copy, {}); }

bool FolderHold::remove_folder() {
    if (!held()) return false;
    const fs::path dir = _dir;
    bool ok = true;
    try {
        // Names first, removal after: the listing is not changed under the iterator.
        std::vector<fs::path> entries;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() != fs::path(LOCK_FILE)) entries.push_back(it->path());
        if (ec) ok = false;
        for (const fs::path& p : entries) {
            std::error_code rm;
            fs::remove_all(p, rm);  // a link is removed, never followed
            if (rm) ok = false;
        }
    } catch (...) {
        ok = false;
    }
    if (!unlink_lock_and_release()) ok = false;
    // Fails when someone made a new lock file here meanwhile: the folder is theirs now.
    std::error_code ec;
    if (!fs::remove(dir, ec) || ec) ok = false;
    return ok;
}

}  // namespace korvi::util
