// The Windows side of util/fs.h: wide-character CRT calls, _commit, MoveFileExW, CreateHardLinkW and LockFileEx.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "util/fs.h"
#include "util/fs_sys.h"
#include "util/path_text.h"

namespace korvi::util {

const FsCalls& system_fs_calls() {
    // The CRT moves at most INT_MAX bytes a call.
    static constexpr std::size_t MAX_CHUNK = INT_MAX;
    static const FsCalls calls = {
        .create_new = [](const std::filesystem::path& path, unsigned) {
            return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        },
        .open_to_read = [](const std::filesystem::path& path, bool) {
            return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        },
        .fstat = [](int fd, OpenFileStatus& status) {
            struct _stat64 st {};
            if (::_fstat64(fd, &st) != 0) return -1;
            status = {(st.st_mode & _S_IFMT) == _S_IFREG, static_cast<std::uintmax_t>(st.st_size),
                      static_cast<unsigned>(st.st_mode & 07777)};
            return 0;
        },
        .read = [](int fd, void* data, std::size_t size) -> std::ptrdiff_t {
            return ::_read(fd, data, static_cast<unsigned>(std::min(size, MAX_CHUNK)));
        },
        .write = [](int fd, const void* data, std::size_t size) -> std::ptrdiff_t {
            return ::_write(fd, data, static_cast<unsigned>(std::min(size, MAX_CHUNK)));
        },
        .fsync = [](int fd) { return ::_commit(fd); },
        .sync_folder = nullptr,  // rename_over asks MOVEFILE_WRITE_THROUGH
        .close = [](int fd) { return ::_close(fd); },
        .unlink = [](const std::filesystem::path& path) { return ::_wunlink(path.c_str()); },
        .rename_over = rename_over,
        .rename_exclusive = nullptr,  // rename_no_replace asks MoveFileExW itself
        .link = nullptr,
        .fchmod = nullptr,
        // The read-only attribute is the one permission bit a Windows file keeps.
        .keep_mode_closed = [](const std::filesystem::path& path, unsigned mode) {
            return (mode & _S_IWRITE) != 0 ? 0 : ::_wchmod(path.c_str(), _S_IREAD);
        },
        .folders_refuse_to_open = true,
        // The CRT has no text for ELOOP.
        .symlink_loop_reason = "too many levels of symbolic links",
    };
    return calls;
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
    const std::filesystem::path lock = dir / u8_path(LOCK_FILE);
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
    const std::filesystem::path lock = _dir / u8_path(LOCK_FILE);
    release();
    return ::_wunlink(lock.c_str()) == 0;
}

}  // namespace korvi::util
