#pragma once
// File helpers for what Korvi writes and reads: whole-file replacement through
// a flushed temporary file in the same folder, and size-capped reads. The
// platform parts live in fs_posix.cpp and fs_win.cpp.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvi::util {

struct FileResult {
    bool ok = false;
    std::string error;  // the operating system's reason when !ok
};

// Replaces the file that path names: a symlink is followed to its target, so the
// link stays a link. Writes an exclusively created temporary file with a random
// name beside the target, gives it the replaced file's permission bits, fsyncs,
// closes (checked), renames it over the target and flushes the target's folder
// (sync_folder), so the new name lasts a power cut. On a failure before the
// rename the old file is untouched and the temporary removed; a failed flush of
// the folder fails the write with the new file in place.
FileResult write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> data);
FileResult write_file_atomic(const std::filesystem::path& path, std::string_view text);

// The file a write to path replaces: path with the symlinks of its last component
// followed (a missing target included). Nothing for a symlink loop.
std::optional<std::filesystem::path> write_target(const std::filesystem::path& path);

// A new random name for a temporary beside target: "<name>.tmp" and 12 letters or digits.
std::filesystem::path temporary_name_for(const std::filesystem::path& target);

// Whether file_name is a temporary of a write to target: the random form above,
// or "<name>.tmp<pid>_<n>" as older versions named them.
bool is_temporary_name_for(const std::filesystem::path& target, std::string_view file_name);

// Whether file_name has the random form of temporary_name_for(target) alone.
bool is_random_temporary_name_for(const std::filesystem::path& target, std::string_view file_name);

// Removes the temporaries that killed writes to path left beside its target.
// Call it only where no write to path can be in progress. Returns how many went.
int remove_stale_temporaries(const std::filesystem::path& path);

// Puts the file or link that from names at to in one step, replacing the file
// or link that to names (a link there is replaced, never followed), so that to
// never goes missing on the way. Never a copy: across volumes it fails.
std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts the file or link that from names at to, which must not exist yet: a name
// already at to is never replaced (std::errc::file_exists then, and from stays).
// Never a copy: across volumes it fails. POSIX: the kernel's no-replace rename,
// else a hard link and an unlink, else (no hard links) a rename once to is seen free.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file or link that existing names a second name, copy, which must
// not exist yet; a link is never followed. A hard link where the file system
// makes one, else copy_entry. Nothing under existing changes.
std::error_code link_or_copy(const std::filesystem::path& existing, const std::filesystem::path& copy);

// A copy of a regular file (its bytes and permission bits) or of a link (a new
// link with the same target) at copy, which must not exist yet. A file's copy
// is done only once every byte is written and flushed; one that fails part-way
// (a full disk) is removed and gives the operating system's reason. Permission
// bits the file system cannot keep (FAT) do not fail it.
std::error_code copy_entry(const std::filesystem::path& existing, const std::filesystem::path& copy);

// The calls copy_entry makes on the copy, for tests that make them come up
// short or fail; the system's own where empty. Each answers as the POSIX call
// of its name does: a count (or 0), else -1 with errno set.
struct CopyCalls {
    std::function<std::ptrdiff_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd, unsigned mode)> fchmod;  // not asked on Windows
};
std::error_code copy_entry(const std::filesystem::path& existing, const std::filesystem::path& copy,
                           const CopyCalls& calls);

// Flushes the folder dir, so that the names made, renamed or removed in it last
// a power cut: fsync of the folder on POSIX; nothing on Windows, where
// rename_over writes through.
std::error_code sync_folder(const std::filesystem::path& dir);

// Reads a regular file of at most max_bytes; nothing (with error) otherwise.
std::optional<std::vector<std::uint8_t>> read_file_capped(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                          std::string* error = nullptr);

// A file written in pieces and put in place whole: the bytes go to an
// exclusively created temporary beside the target (never through a link), and
// commit() flushes it to disk, renames it over the target and flushes the
// target's folder. A link at the target is replaced, not followed. Until the
// rename the target is untouched; an abandoned writer, or one whose commit
// failed before the rename, removes its temporary.
class StreamingFileWriter {
public:
    // Who flushes the target's folder after the rename: commit() itself, or the
    // caller, once with sync_folder after many commits into one folder.
    enum class FolderSync { now, by_caller };

    StreamingFileWriter() = default;
    ~StreamingFileWriter() { abort(); }
    StreamingFileWriter(const StreamingFileWriter&) = delete;
    StreamingFileWriter& operator=(const StreamingFileWriter&) = delete;
    StreamingFileWriter(StreamingFileWriter&& other) noexcept;
    StreamingFileWriter& operator=(StreamingFileWriter&& other) noexcept;

    // Creates the temporary (mode 0644 on POSIX); the writer is open when ok.
    FileResult open(const std::filesystem::path& target);
    FileResult write(std::span<const std::uint8_t> data);
    // A failed flush of the folder fails the commit with the new file in place.
    FileResult commit(FolderSync folder = FolderSync::now);
    // Closes and removes the temporary; nothing once committed.
    void abort();

    bool is_open() const { return _fd >= 0; }
    const std::filesystem::path& temporary() const { return _tmp; }

private:
    int _fd = -1;
    std::filesystem::path _tmp;
    std::filesystem::path _target;
};

// A hold on a folder that other processes (and other holds in this one) respect:
// an advisory lock on the file "lock" inside it, made when missing. POSIX: flock
// on the file, opened without following links; Windows: the file open without
// delete sharing and locked with LockFileEx. It ends when the hold is released,
// destroyed, or its process dies, so a folder nobody holds is a leftover.
class FolderHold {
public:
    // busy: another holds the folder, or it was taken away while this one waited.
    enum class Take { taken, busy, failed };
    static constexpr std::string_view LOCK_FILE = "lock";

    FolderHold() = default;
    // For tests: called in take() between opening the lock file and locking it,
    // the moment at which a remover may unlink that file or put another there.
    explicit FolderHold(std::function<void()> after_open) : _after_open(std::move(after_open)) {}
    ~FolderHold() { release(); }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    // Takes the hold on dir without waiting (a link at dir is never followed);
    // failed sets error to the operating system's reason.
    Take take(const std::filesystem::path& dir, std::string* error = nullptr);
    // Removes the held folder and everything in it, links unfollowed, the lock
    // file last, so nobody else takes the folder on the way; then lets go.
    // False when something stayed.
    bool remove_folder();
    void release();

    bool held() const { return _fd >= 0; }

private:
    // Unlinks the lock file and lets go, in the order the platform allows.
    bool unlink_lock_and_release();

    int _fd = -1;
    std::filesystem::path _dir;
    std::function<void()> _after_open;
};

// The text of errno as strerror gives it, for messages that carry the OS reason.
std::string errno_text(int err);

}  // namespace korvi::util
