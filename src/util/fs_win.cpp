// The Windows side of util/fs.h: wide-character CRT calls, _commit, MoveFileExW, CreateHardLinkW and LockFileEx.
#include "util/fs.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <system_error>

namespace korvi::util {
namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr std::size_t MAX_CHUNK = INT_MAX;
constexpr unsigned COPY_BLOCK = 1 << 16;

std::error_code crt_error(int err) { return {err, std::generic_category()}; }

std::string last_error_text() { return std::system_category().message(static_cast<int>(::GetLastError())); }

}  // namespace

FileResult write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    const std::optional<std::filesystem::path> target = write_target(path);
    if (!target) return {false, "too many levels of symbolic links"};
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS && fd < 0; ++attempt) {
        tmp = temporary_name_for(*target);
        fd = ::_wopen(tmp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {false, errno_text(errno)};
    auto fail = [&](std::string why) {
        ::_wunlink(tmp.c_str());
        return FileResult{false, std::move(why)};
    };
    auto close_and_fail = [&](int err) {
        ::_close(fd);
        return fail(errno_text(err));
    };
    std::size_t off = 0;
    while (off < data.size()) {
        const std::size_t chunk = std::min(data.size() - off, MAX_CHUNK);
        const int n = ::_write(fd, data.data() + off, static_cast<unsigned>(chunk));
        if (n < 0) return close_and_fail(errno);
        off += static_cast<std::size_t>(n);
    }
    if (::_commit(fd) != 0) return close_and_fail(errno);
    if (::_close(fd) != 0) return fail(errno_text(errno));
    if (!::MoveFileExW(tmp.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(last_error_text());
    return {true, {}};
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_COPY_ALLOWED: a copy across volumes would leave to half written.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {static_cast<int>(::GetLastError()), std::system_category()};
    return {};
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is taken.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD err = ::GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(err), std::system_category()};
}

std::error_code link_or_copy(const std::filesystem::path& existing, const std::filesystem::path& copy) {
    // CreateHardLinkW follows a link; a link gets a new link with its target instead.
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(existing, ec))) return copy_entry(existing, copy);
    if (::CreateHardLinkW(copy.c_str(), existing.c_str(), nullptr)) return {};
    const DWORD err = ::GetLastError();
    // FAT and network shares have no hard links, or refuse one here: the bytes then.
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION || err == ERROR_NOT_SAME_DEVICE ||
        err == ERROR_TOO_MANY_LINKS || err == ERROR_ACCESS_DENIED)
        return copy_entry(existing, copy);
    return {static_cast<int>(err), std::system_category()};
}

std::error_code copy_entry(const std::filesystem::path& existing, const std::filesystem::path& copy,
                           const CopyCalls& calls) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(existing, ec);
    if (ec) return ec;
    if (std::filesystem::is_symlink(st)) {
        std::filesystem::copy_symlink(existing, copy, ec);
        return ec;
    }
    if (!std::filesystem::is_regular_file(st)) return std::make_error_code(std::errc::operation_not_supported);

    const int in = ::_wopen(existing.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (in < 0) return crt_error(errno);
    struct _stat64 in_st {};
    if (::_fstat64(in, &in_st) != 0) {
        const int err = errno;
        ::_close(in);
        return crt_error(err);
    }
    // _O_EXCL refuses an existing copy, so what is removed on failure is ours.
    const int out =
        ::_wopen(copy.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (out < 0) {
        const int err = errno;
        ::_close(in);
        return crt_error(err);
    }
    auto fail = [&](int err) {
        ::_close(out);
        ::_close(in);
        ::_wunlink(copy.c_str());
        return crt_error(err);
    };
    auto write_some = [&](const void* data, std::size_t size) -> std::ptrdiff_t {
        return calls.write ? calls.write(out, data, size) : ::_write(out, data, static_cast<unsigned>(size));
    };

    std::vector<char> block(COPY_BLOCK);
    for (;;) {
        const int got = ::_read(in, block.data(), COPY_BLOCK);
        if (got < 0) return fail(errno);
        if (got == 0) break;
        // A full disk shows as a short write first and ENOSPC on the next one.
        for (std::size_t off = 0; off < static_cast<std::size_t>(got);) {
            const std::ptrdiff_t n = write_some(block.data() + off, static_cast<std::size_t>(got) - off);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(errno);
            if (n == 0) return fail(ENOSPC);  // nothing taken: retrying would only spin
            off += static_cast<std::size_t>(n);
        }
    }
    if (::_commit(out) != 0) return fail(errno);
    ::_close(in);
    if (::_close(out) != 0) {
        const int err = errno;
        ::_wunlink(copy.c_str());
        return crt_error(err);
    }
    // The read-only attribute is the one permission bit a Windows file keeps.
    if ((in_st.st_mode & _S_IWRITE) == 0 && ::_wchmod(copy.c_str(), _S_IREAD) != 0) {
        const int err = errno;
        ::_wunlink(copy.c_str());
        return crt_error(err);
    }
    return {};
}

FileResult StreamingFileWriter::open(const std::filesystem::path& target) {
    abort();
    _target = target;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS && _fd < 0; ++attempt) {
        _tmp = temporary_name_for(target);
        _fd = ::_wopen(_tmp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (_fd < 0 && errno != EEXIST) break;
    }
    if (_fd < 0) {
        const int err = errno;
        _tmp.clear();
        return {false, errno_text(err)};
    }
    return {true, {}};
}

FileResult StreamingFileWriter::write(std::span<const std::uint8_t> data) {
    if (_fd < 0) return {false, errno_text(EBADF)};
    std::size_t off = 0;
    while (off < data.size()) {
        const std::size_t chunk = std::min(data.size() - off, MAX_CHUNK);
        const int n = ::_write(_fd, data.data() + off, static_cast<unsigned>(chunk));
        if (n < 0) {
            const int err = errno;
            abort();
            return {false, errno_text(err)};
        }
        off += static_cast<std::size_t>(n);
    }
    return {true, {}};
}

FileResult StreamingFileWriter::commit() {
    if (_fd < 0) return {false, errno_text(EBADF)};
    std::string why;
    if (::_commit(_fd) != 0) why = errno_text(errno);
    if (::_close(_fd) != 0 && why.empty()) why = errno_text(errno);
    _fd = -1;
    if (why.empty() &&
        !::MoveFileExW(_tmp.c_str(), _target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        why = last_error_text();
    if (!why.empty()) {
        ::_wunlink(_tmp.c_str());
        _tmp.clear();
        return {false, why};
    }
    _tmp.clear();
    return {true, {}};
}

void StreamingFileWriter::abort() {
    if (_fd >= 0) ::_close(_fd);
    _fd = -1;
    if (!_tmp.empty()) ::_wunlink(_tmp.c_str());
    _tmp.clear();
}

FolderHold::Take FolderHold::take(const std::filesystem::path& dir, std::string* error) {
    release();
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::symlink_status(dir, ec).type();
    if (type == std::filesystem::file_type::not_found) return Take::busy;
    if (type != std::filesystem::file_type::directory) {
        if (error) *error = ec ? ec.message() : "not a folder";
        return Take::failed;
    }
    // _SH_DENYNO shares reading and writing but not deletion: while the file is
    // open, neither it nor its folder can be removed.
    int fd = -1;
    const std::filesystem::path lock = dir / LOCK_FILE;
    const errno_t err =
        ::_wsopen_s(&fd, lock.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (err != 0 || fd < 0) {
        // A lock file being deleted refuses to open: its folder is on its way out.
        if (err == ENOENT || err == EACCES) return Take::busy;
        if (error) *error = errno_text(err);
        return Take::failed;
    }
    if (_after_open) _after_open();
    OVERLAPPED at{};
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD why = ::GetLastError();
        ::_close(fd);
        if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) return Take::busy;
        if (error) *error = std::system_category().message(static_cast<int>(why));
        return Take::failed;
    }
    _fd = fd;
    _dir = dir;
    return Take::taken;
}

bool FolderHold::unlink_lock_and_release() {
    // Our own handle does not share deletion either: close it first.
    const std::filesystem::path lock = _dir / LOCK_FILE;
    release();
    return ::_wunlink(lock.c_str()) == 0;
}

void FolderHold::release() {
    if (_fd >= 0) ::_close(_fd);  // closing the handle drops the lock
    _fd = -1;
    _dir.clear();
}

std::optional<std::vector<std::uint8_t>> read_file_capped(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                          std::string* error) {
    auto set_error = [&](std::string e) {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        const int err = errno;
        // Windows refuses to open a folder as a file ("Permission denied"): say what it is.
        std::error_code ec;
        if (err == EACCES && std::filesystem::is_directory(path, ec)) return set_error("not a regular file");
        return set_error(errno_text(err));
    }
    auto close_with = [&](std::string e) {
        ::_close(fd);
        return set_error(std::move(e));
    };
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) return close_with(errno_text(errno));
    if ((st.st_mode & _S_IFMT) != _S_IFREG) return close_with("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return close_with("file too large");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const int n = ::_read(fd, buf, sizeof buf);
        if (n < 0) return close_with(errno_text(errno));
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return close_with("file too large");
        out.insert(out.end(), buf, buf + n);
    }
    ::_close(fd);
    return out;
}

}  // namespace korvi::util
