// The POSIX side of util/fs.h: descriptors, fsync, rename, renameat2, linkat and flock.
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/fs.h"
#include "util/fs_sys.h"
#include "util/path_text.h"

namespace korvi::util {
namespace {

// A taken name as rename_no_replace promises it, any other reason as errno gives it.
std::error_code no_replace_error(int err) {
    if (err == EEXIST) return std::make_error_code(std::errc::file_exists);
    return {err, std::generic_category()};
}

}  // namespace

const FsCalls& system_fs_calls() {
    static const FsCalls calls = {
        .create_new = [](const std::filesystem::path& path, unsigned mode) {
            return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
        },
        .open_to_read = [](const std::filesystem::path& path, bool follow_link) {
            return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW));
        },
        .fstat = [](int fd, OpenFileStatus& status) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) return -1;
            status = {S_ISREG(st.st_mode) != 0, static_cast<std::uintmax_t>(st.st_size), static_cast<unsigned>(st.st_mode & 07777)};
            return 0;
        },
        .read = [](int fd, void* data, std::size_t size) -> std::ptrdiff_t { return ::read(fd, data, size); },
        .write = [](int fd, const void* data, std::size_t size) -> std::ptrdiff_t { return ::write(fd, data, size); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .sync_folder = [](const std::filesystem::path& dir) {
            const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // A folder we may write in but not list cannot be opened to flush:
            // the rename is all there is to do there, as before.
            if (fd < 0) return errno == EACCES ? 0 : -1;
            int r = ::fsync(fd);
            // A file system with no flush for folders (EINVAL) has nothing more to write.
            if (r != 0 && errno == EINVAL) r = 0;
            const int err = errno;
            ::close(fd);
            errno = err;
            return r;
        },
        .close = [](int fd) { return ::close(fd); },
        .unlink = [](const std::filesystem::path& path) { return ::unlink(path.c_str()); },
        .rename_over = rename_over,
        .rename_exclusive = [](const std::filesystem::path& from, const std::filesystem::path& to) {
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        },
        .link = [](const std::filesystem::path& existing, const std::filesystem::path& name) {
            return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0);
        },
        .fchmod = [](int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); },
        .keep_mode_closed = nullptr,
        .folders_refuse_to_open = false,
        .symlink_loop_reason = errno_text(ELOOP),
    };
    return calls;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    const FsCalls& sys = fs_calls();
    // One step where the file system has it: the kernel refuses a taken name.
    if (sys.rename_exclusive(from, to) == 0) return {};
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return no_replace_error(err);
    // Else link() refuses a taken name too: the file gets the new name, then loses the old.
    if (sys.link(from, to) == 0) {
        if (sys.unlink(from) == 0) return {};
        err = errno;
        // from is gone already (another got to it first, or NFS retried an unlink
        // that had happened): to is the file's one name now, and the move is done.
        if (err == ENOENT) return {};
        // Two names for one file is no move: from alone names it again.
        sys.unlink(to);
        return no_replace_error(err);
    }
    err = errno;
    // No hard links either (FAT through FUSE): a plain rename, once to is seen free.
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) return no_replace_error(err);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
        return std::make_error_code(std::errc::file_exists);
    return sys.rename_over(from, to);
}

std::error_code link_or_copy(const std::filesystem::path& existing, const std::filesystem::path& copy) {
    // Without AT_SYMLINK_FOLLOW a link gets a second name itself, not its target.
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, copy.c_str(), 0) == 0) return {};
    const int err = errno;
    // The file system has no hard links, or refuses one here: the bytes then.
    if (err == EPERM || err == EXDEV || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS)
        return copy_entry(existing, copy);
    return {err, std::generic_category()};
}

FolderHold::Take FolderHold::take(const std::filesystem::path& dir, std::string* error) {
    release();
    auto failed = [&](int err) {
        // Gone before it could be held: someone removed it, which is theirs to do.
        if (err == ENOENT) return Take::busy;
        if (error) *error = errno_text(err);
        return Take::failed;
    };
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return failed(errno);
    const std::string name(LOCK_FILE);
    const int fd = ::openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        ::close(dir_fd);
        return failed(err);
    }
    if (_after_open) _after_open();
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int err = errno;
        ::close(fd);
        ::close(dir_fd);
        if (err == EWOULDBLOCK) return Take::busy;
        return failed(err);
    }
    // A remover unlinks the lock file while it holds it; if that happened before
    // our lock, the name is gone or names another file, and the folder is not ours.
    struct stat mine {};
    struct stat named {};
    const bool same = ::fstat(fd, &mine) == 0 && ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    ::close(dir_fd);
    if (!same) {
        ::close(fd);
        return Take::busy;
    }
    _fd = fd;
    _dir = dir;
    return Take::taken;
}

bool FolderHold::unlink_lock_and_release() {
    // Unlinked while still locked, so nobody takes this lock file in between.
    const bool ok = ::unlink((_dir / u8_path(LOCK_FILE)).c_str()) == 0;
    release();
    return ok;
}

}  // namespace korvi::util
