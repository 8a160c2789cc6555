// The POSIX side of util/fs.h: descriptors, fsync, rename, linkat and flock.
#include "util/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi::util {
namespace {

// Random names make a clash rare; a few retries make it harmless.
constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr std::size_t COPY_BLOCK = 1 << 16;

std::error_code os_error(int err) { return {err, std::generic_category()}; }

}  // namespace

FileResult write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    const std::optional<std::filesystem::path> target = write_target(path);
    if (!target) return {false, errno_text(ELOOP)};
    // A file the user keeps private stays private.
    struct stat old {};
    const bool replaces = ::stat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS && fd < 0; ++attempt) {
        tmp = temporary_name_for(*target);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {false, errno_text(errno)};
    auto fail = [&](int err) {
        ::unlink(tmp.c_str());
        return FileResult{false, errno_text(err)};
    };
    auto close_and_fail = [&](int err) {
        ::close(fd);
        return fail(err);
    };
    if (replaces && ::fchmod(fd, old.st_mode & 07777) != 0) return close_and_fail(errno);
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return close_and_fail(errno);
        }
        off += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return close_and_fail(errno);
    if (::close(fd) != 0) return fail(errno);
    if (::rename(tmp.c_str(), target->c_str()) != 0) return fail(errno);
    return {true, {}};
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // link() refuses an existing name, so no race can overwrite what is at to.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST) return std::make_error_code(std::errc::file_exists);
    // No hard links here: a plain rename, once to is seen free.
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) return std::make_error_code(std::errc::file_exists);
    std::filesystem::rename(from, to, ec);
    return ec;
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

    // O_NONBLOCK: something put there since that is a FIFO does not hang us.
    const int in = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return os_error(errno);
    struct stat in_st {};
    const int stat_err = ::fstat(in, &in_st) != 0 ? errno : S_ISREG(in_st.st_mode) ? 0 : EOPNOTSUPP;
    if (stat_err != 0) {
        ::close(in);
        return os_error(stat_err);
    }
    // O_EXCL refuses an existing copy, so what is removed on failure is ours.
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, in_st.st_mode & 0777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return os_error(err);
    }
    auto fail = [&](int err) {
        ::close(out);
        ::close(in);
        ::unlink(copy.c_str());
        return os_error(err);
    };
    auto write_some = [&](const void* data, std::size_t size) -> std::ptrdiff_t {
        return calls.write ? calls.write(out, data, size) : ::write(out, data, size);
    };

    std::vector<char> block(COPY_BLOCK);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (got == 0) break;
        // A full disk shows as a short write first and ENOSPC on the next one.
        for (std::size_t off = 0; off < static_cast<std::size_t>(got);) {
            const std::ptrdiff_t n = write_some(block.data() + off, static_cast<std::size_t>(got) - off);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            if (n == 0) return fail(ENOSPC);  // nothing taken: retrying would only spin
            off += static_cast<std::size_t>(n);
        }
    }
    // After the bytes, so no write clears a set-id bit. A file system that keeps
    // no bits (FAT through FUSE) answers ENOSYS or EPERM: the bytes are what counts.
    const unsigned mode = in_st.st_mode & 07777;
    if ((calls.fchmod ? calls.fchmod(out, mode) : ::fchmod(out, mode)) != 0 && errno != ENOSYS && errno != EPERM)
        return fail(errno);
    if (::fsync(out) != 0) return fail(errno);
    ::close(in);
    if (::close(out) != 0) {
        const int err = errno;
        ::unlink(copy.c_str());
        return os_error(err);
    }
    return {};
}

FileResult StreamingFileWriter::open(const std::filesystem::path& target) {
    abort();
    _target = target;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS && _fd < 0; ++attempt) {
        _tmp = temporary_name_for(target);
        _fd = ::open(_tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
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
        const ssize_t n = ::write(_fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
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
    int err = 0;
    if (::fsync(_fd) != 0) err = errno;
    if (::close(_fd) != 0 && err == 0) err = errno;
    _fd = -1;
    if (err == 0 && ::rename(_tmp.c_str(), _target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(_tmp.c_str());
        _tmp.clear();
        return {false, errno_text(err)};
    }
    _tmp.clear();
    return {true, {}};
}

void StreamingFileWriter::abort() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    if (!_tmp.empty()) ::unlink(_tmp.c_str());
    _tmp.clear();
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
    const bool ok = ::unlink((_dir / LOCK_FILE).c_str()) == 0;
    release();
    return ok;
}

void FolderHold::release() {
    if (_fd >= 0) ::close(_fd);  // closing drops the flock
    _fd = -1;
    _dir.clear();
}

std::optional<std::vector<std::uint8_t>> read_file_capped(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                          std::string* error) {
    auto set_error = [&](std::string e) {
        if (error) *error = std::move(e);
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return set_error(errno_text(errno));
    auto close_with = [&](std::string e) {
        ::close(fd);
        return set_error(std::move(e));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return close_with(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return close_with("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return close_with("file too large");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return close_with(errno_text(errno));
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) return close_with("file too large");
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

}  // namespace korvi::util
