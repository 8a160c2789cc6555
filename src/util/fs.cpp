#include "util/fs.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <system_error>

#include "util/fs_sys.h"
#include "util/path_text.h"

namespace korvi::util {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t RANDOM_CHARS = 12;
// Random names make a clash rare; a few retries make it harmless.
constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr std::size_t BLOCK = 1 << 16;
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

std::error_code errno_error(int err) { return {err, std::generic_category()}; }

// A test's table in place of the system's (ScopedFsCalls), else nothing.
std::atomic<const FsCalls*> g_fs_calls_override{nullptr};

// The operating system's text for a failure, as errno_text gives it where errno has it.
std::string reason(const std::error_code& ec) {
    return ec.category() == std::generic_category() ? errno_text(ec.value()) : ec.message();
}

// An exclusively created temporary beside target, named in tmp: its descriptor,
// or -1 with errno set.
int create_temporary(const FsCalls& sys, const fs::path& target, fs::path& tmp) {
    int fd = -1;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS && fd < 0; ++attempt) {
        tmp = temporary_name_for(target);
        fd = sys.create_new(tmp, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

// Every byte of data to fd, a short write taking the rest in the next one:
// 0 once all is written, else errno's value. A full disk shows as a short
// write first and ENOSPC on the next one.
int write_all(const FsCalls& sys, int fd, std::span<const std::uint8_t> data, const CopyCalls& calls = {}) {
    for (std::size_t off = 0; off < data.size();) {
        const std::size_t size = data.size() - off;
        const std::ptrdiff_t n = calls.write ? calls.write(fd, data.data() + off, size) : sys.write(fd, data.data() + off, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;  // nothing taken: retrying would only spin
        off += static_cast<std::size_t>(n);
    }
    return 0;
}

// The folder that holds path: the one a rename to path writes.
fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// sync_folder through the given table: 0, else errno's value.
int sync_folder_with(const FsCalls& sys, const fs::path& dir) {
    if (!sys.sync_folder || sys.sync_folder(dir) == 0) return 0;
    return errno;
}

// Like read(2), retried when interrupted.
std::ptrdiff_t read_some(const FsCalls& sys, int fd, void* data, std::size_t size) {
    for (;;) {
        const std::ptrdiff_t n = sys.read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace

std::string errno_text(int err) { return std::strerror(err); }

const FsCalls& fs_calls() {
    const FsCalls* calls = g_fs_calls_override.load();
    return calls ? *calls : system_fs_calls();
}

ScopedFsCalls::ScopedFsCalls(const FsCalls& calls) : _previous(g_fs_calls_override.exchange(&calls)) {}

ScopedFsCalls::~ScopedFsCalls() { g_fs_calls_override.store(_previous); }

FileResult write_file_atomic(const fs::path& path, std::span<const std::uint8_t> data) {
    const FsCalls& sys = fs_calls();
    const std::optional<fs::path> target = write_target(path);
    if (!target) return {false, sys.symlink_loop_reason};
    // A file the user keeps private stays private.
    std::optional<unsigned> kept_mode;
    if (sys.fchmod) {
        std::error_code ec;
        const fs::file_status old = fs::status(*target, ec);
        if (!ec && fs::is_regular_file(old)) kept_mode = static_cast<unsigned>(old.permissions() & fs::perms::mask);
    }
    fs::path tmp;
    const int fd = create_temporary(sys, *target, tmp);
    if (fd < 0) return {false, errno_text(errno)};
    auto fail = [&](std::string why) {
        sys.unlink(tmp);
        return FileResult{false, std::move(why)};
    };
    auto close_and_fail = [&](int err) {
        sys.close(fd);
        return fail(errno_text(err));
    };
    if (kept_mode && sys.fchmod(fd, *kept_mode) != 0) return close_and_fail(errno);
    if (const int err = write_all(sys, fd, data)) return close_and_fail(err);
    if (sys.fsync(fd) != 0) return close_and_fail(errno);
    if (sys.close(fd) != 0) return fail(errno_text(errno));
    if (const std::error_code ec = sys.rename_over(tmp, *target)) return fail(reason(ec));
    // Until its folder is on disk a power cut can take the rename back; the
    // new file stays either way, there is no old one left to put back.
    if (const int err = sync_folder_with(sys, folder_of(*target))) return {false, errno_text(err)};
    return {true, {}};
}

std::error_code sync_folder(const fs::path& dir) {
    if (const int err = sync_folder_with(fs_calls(), dir)) return errno_error(err);
    return {};
}

std::error_code copy_entry(const fs::path& existing, const fs::path& copy, const CopyCalls& calls) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(existing, ec);
    if (ec) return ec;
    if (fs::is_symlink(st)) {
        fs::copy_symlink(existing, copy, ec);
        return ec;
    }
    if (!fs::is_regular_file(st)) return std::make_error_code(std::errc::operation_not_supported);

    const FsCalls& sys = fs_calls();
    // Never waiting: something put there since that is a FIFO does not hang us.
    const int in = sys.open_to_read(existing, false);
    if (in < 0) return errno_error(errno);
    OpenFileStatus in_st;
    const int stat_err = sys.fstat(in, in_st) != 0 ? errno : in_st.regular ? 0 : EOPNOTSUPP;
    if (stat_err != 0) {
        sys.close(in);
        return errno_error(stat_err);
    }
    // The exclusive create refuses an existing copy, so what is removed on failure is ours.
    const int out = sys.create_new(copy, in_st.mode & 0777);
    if (out < 0) {
        const int err = errno;
        sys.close(in);
        return errno_error(err);
    }
    auto fail = [&](int err) {
        sys.close(out);
        sys.close(in);
        sys.unlink(copy);
        return errno_error(err);
    };

    std::vector<std::uint8_t> block(BLOCK);
    for (;;) {
        const std::ptrdiff_t got = read_some(sys, in, block.data(), block.size());
        if (got < 0) return fail(errno);
        if (got == 0) break;
        if (const int err = write_all(sys, out, std::span(block.data(), static_cast<std::size_t>(got)), calls))
            return fail(err);
    }
    // After the bytes, so no write clears a set-id bit. A file system that keeps
    // no bits (FAT through FUSE) answers ENOSYS or EPERM: the bytes are what counts.
    const unsigned mode = in_st.mode & 07777;
    if (sys.fchmod && (calls.fchmod ? calls.fchmod(out, mode) : sys.fchmod(out, mode)) != 0 && errno != ENOSYS &&
        errno != EPERM)
        return fail(errno);
    if (sys.fsync(out) != 0) return fail(errno);
    sys.close(in);
    if (sys.close(out) != 0) {
        const int err = errno;
        sys.unlink(copy);
        return errno_error(err);
    }
    if (sys.keep_mode_closed && sys.keep_mode_closed(copy, mode) != 0) {
        const int err = errno;
        sys.unlink(copy);
        return errno_error(err);
    }
    return {};
}

std::optional<std::vector<std::uint8_t>> read_file_capped(const fs::path& path, std::uintmax_t max_bytes,
                                                          std::string* error) {
    auto set_error = [&](std::string e) {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    const FsCalls& sys = fs_calls();
    const int fd = sys.open_to_read(path, true);
    if (fd < 0) {
        const int err = errno;
        // A folder that refuses to open as a file ("Permission denied"): say what it is.
        std::error_code ec;
        if (sys.folders_refuse_to_open && err == EACCES && fs::is_directory(path, ec))
            return set_error("not a regular file");
        return set_error(errno_text(err));
    }
    auto close_with = [&](std::string e) {
        sys.close(fd);
        return set_error(std::move(e));
    };
    OpenFileStatus st;
    if (sys.fstat(fd, st) != 0) return close_with(errno_text(errno));
    if (!st.regular) return close_with("not a regular file");
    if (st.size > max_bytes) return close_with("file too large");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.size));
    std::vector<std::uint8_t> block(BLOCK);
    for (;;) {
        const std::ptrdiff_t n = read_some(sys, fd, block.data(), block.size());
        if (n < 0) return close_with(errno_text(errno));
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return close_with("file too large");
        out.insert(out.end(), block.begin(), block.begin() + n);
    }
    sys.close(fd);
    return out;
}

FileResult StreamingFileWriter::open(const fs::path& target) {
    abort();
    _target = target;
    _fd = create_temporary(fs_calls(), target, _tmp);
    if (_fd < 0) {
        const int err = errno;
        _tmp.clear();
        return {false, errno_text(err)};
    }
    return {true, {}};
}

FileResult StreamingFileWriter::write(std::span<const std::uint8_t> data) {
    if (_fd < 0) return {false, errno_text(EBADF)};
    if (const int err = write_all(fs_calls(), _fd, data)) {
        abort();
        return {false, errno_text(err)};
    }
    return {true, {}};
}

FileResult StreamingFileWriter::commit(FolderSync folder) {
    if (_fd < 0) return {false, errno_text(EBADF)};
    const FsCalls& sys = fs_calls();
    std::string why;
    if (sys.fsync(_fd) != 0) why = errno_text(errno);
    if (sys.close(_fd) != 0 && why.empty()) why = errno_text(errno);
    _fd = -1;
    if (why.empty())
        if (const std::error_code ec = sys.rename_over(_tmp, _target)) why = reason(ec);
    if (!why.empty()) {
        sys.unlink(_tmp);
        _tmp.clear();
        return {false, why};
    }
    _tmp.clear();
    if (folder == FolderSync::now)
        if (const int err = sync_folder_with(sys, folder_of(_target))) return {false, errno_text(err)};
    return {true, {}};
}

void StreamingFileWriter::abort() {
    const FsCalls& sys = fs_calls();
    if (_fd >= 0) sys.close(_fd);
    _fd = -1;
    if (!_tmp.empty()) sys.unlink(_tmp);
    _tmp.clear();
}

void FolderHold::release() {
    if (_fd >= 0) fs_calls().close(_fd);  // closing drops the lock
    _fd = -1;
    _dir.clear();
}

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
    const fs::path dir = folder_of(*target);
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
            if (it->path().filename() != u8_path(LOCK_FILE)) entries.push_back(it->path());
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
