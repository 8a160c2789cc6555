#pragma once
// The system calls that the file algorithms of fs.cpp are written over: one
// table per platform (fs_posix.cpp, fs_win.cpp). Each call answers as the
// POSIX call of its name does: a count, a descriptor or 0, else -1 with errno
// set. An entry the platform has no call for is empty.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace korvi::util {

struct OpenFileStatus {
    bool regular = false;
    std::uintmax_t size = 0;
    unsigned mode = 0;  // the permission bits, as POSIX numbers them
};

struct FsCalls {
    // A new file to write, never one already there and never through a link,
    // in binary and not inherited by child processes. mode: the permission bits
    // on POSIX; a Windows file is made readable and writable.
    int (*create_new)(const std::filesystem::path& path, unsigned mode);
    // A file to read, in binary, not inherited, never waiting on a FIFO; a link
    // as the last component is followed only when follow_link (POSIX).
    int (*open_to_read)(const std::filesystem::path& path, bool follow_link);
    int (*fstat)(int fd, OpenFileStatus& status);
    std::ptrdiff_t (*read)(int fd, void* data, std::size_t size);
    std::ptrdiff_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    // fsync(2) of the folder at path, so that the names made or renamed in it
    // last a power cut. Empty where a rename writes its folder through itself (Windows).
    int (*sync_folder)(const std::filesystem::path& dir);
    int (*close)(int fd);
    int (*unlink)(const std::filesystem::path& path);
    // Like rename_over in fs.h: an error code, since Windows gives reasons of its own.
    std::error_code (*rename_over)(const std::filesystem::path& from, const std::filesystem::path& to);
    // rename(2) that refuses a taken name with EEXIST; EINVAL or ENOSYS where
    // the file system or the kernel cannot (POSIX).
    int (*rename_exclusive)(const std::filesystem::path& from, const std::filesystem::path& to);
    // A second name for a file, never following a link (POSIX).
    int (*link)(const std::filesystem::path& existing, const std::filesystem::path& name);
    // The permission bits of an open file (POSIX).
    int (*fchmod)(int fd, unsigned mode);
    // What of the permission bits a closed copy keeps (Windows: read-only).
    int (*keep_mode_closed)(const std::filesystem::path& path, unsigned mode);
    // Opening a folder to read fails with EACCES rather than giving a descriptor (Windows).
    bool folders_refuse_to_open = false;
    // The reason a chain of links without end is refused with.
    std::string symlink_loop_reason;
};

// The platform's own table.
const FsCalls& system_fs_calls();

// The table the file algorithms use: the platform's, or the one a test put in
// its place with ScopedFsCalls.
const FsCalls& fs_calls();

// For tests: calls that fail or record where the system's would not, for as
// long as the object lives. Only while no other thread works on files.
class ScopedFsCalls {
public:
    explicit ScopedFsCalls(const FsCalls& calls);
    ~ScopedFsCalls();
    ScopedFsCalls(const ScopedFsCalls&) = delete;
    ScopedFsCalls& operator=(const ScopedFsCalls&) = delete;

private:
    const FsCalls* _previous;
};

}  // namespace korvi::util
