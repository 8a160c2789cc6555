#include "util/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "support/portable.h"
#include "support/test_paths.h"
#include "util/fs_sys.h"

namespace korvi::util {
namespace {

namespace fs = std::filesystem;
using korvi::testing::read_text_file;
using korvi::testing::TempDir;
using korvi::testing::write_text_file;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.string().c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    const auto path = dir / "a.json";
    write_text_file(path, "old");
    ASSERT_TRUE(write_file_atomic(path, std::string_view("new")).ok);
    EXPECT_EQ(read_text_file(path), "new");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.json"});
}

TEST(AtomicWrite, FailureKeepsTheOldFileAndReportsTheReason) {
    TempDir dir;
    const auto result = write_file_atomic(dir / "missing/sub/a.json", std::string_view("x"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

// Containers start every run with the same pid: leftovers named after it must not block a write.
TEST(AtomicWrite, LeftoversOfAnEarlierRunDoNotBlockTheWrite) {
    TempDir dir;
    const auto path = dir / "a.json";
    for (int n = 0; n < 64; ++n) write_text_file(dir / ("a.json.tmp" + std::to_string(::getpid()) + "_" + std::to_string(n)), "x");
    const FileResult r = write_file_atomic(path, std::string_view("new"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_text_file(path), "new");
}

TEST(AtomicWrite, KeepsTheReplacedFilesPermissions) {
    KORVI_SKIP_ON_WINDOWS("Windows files have no POSIX mode bits to keep");
    for (const unsigned mode : {0600u, 0640u, 0604u}) {
        TempDir dir;
        const auto path = dir / "a.mpk";
        write_text_file(path, "old");
        ASSERT_EQ(::chmod(path.string().c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomic(path, std::string_view("new")).ok);
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(read_text_file(path), "new");
    }
}

// The user keeps the file elsewhere and links it in: the link stays, its target changes.
TEST(AtomicWrite, WritesThroughSymlinksToTheTargetsDirectory) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link path -> link text, relative to dir
        const char* target;
        bool target_exists;
    };
    const Case cases[] = {
        {"absolute link", {{"a.json", "@/real/b.json"}}, "real/b.json", true},
        {"relative link into another folder", {{"a.json", "real/b.json"}}, "real/b.json", true},
        {"link to a link", {{"a.json", "l2"}, {"l2", "real/b.json"}}, "real/b.json", true},
        {"dangling link", {{"a.json", "real/new.json"}}, "real/new.json", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "real");
        if (c.target_exists) {
            write_text_file(dir / c.target, "old");
            ::chmod((dir / c.target).string().c_str(), 0600);
        }
        for (const auto& [link, text] : c.links) {
            const std::string to = text[0] == '@' ? (dir.path().string() + text.substr(1)) : text;
            fs::create_symlink(to, dir / link);
        }
        const FileResult r = write_file_atomic(dir / "a.json", std::string_view("new"));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "a.json"))) << c.name;
        EXPECT_EQ(read_text_file(dir / c.target), "new") << c.name;
        if (c.target_exists) {
            EXPECT_EQ(mode_of(dir / c.target), 0600u) << c.name;
        }
        EXPECT_EQ(names_in(dir / "real").size(), 1u) << c.name << ": no temporary beside the target";
    }
}

TEST(AtomicWrite, ASymlinkLoopFailsWithoutLeavingATemporary) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    const FileResult r = write_file_atomic(dir / "a", std::string_view("x"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "a")));
}

// What the file steps of one write did, in order, the folders it flushed, and
// the errno its fsync and its flush of a folder answer with (0: the system's answer).
struct FsStepLog {
    std::vector<std::string> steps;
    int fsync_error = 0;
    int folder_sync_error = 0;
    std::vector<fs::path> folders = {};
};
FsStepLog* g_fs_steps = nullptr;

FsCalls recording_fs_calls() {
    FsCalls calls = system_fs_calls();
    calls.create_new = [](const fs::path& path, unsigned mode) {
        g_fs_steps->steps.push_back("create");
        return system_fs_calls().create_new(path, mode);
    };
    calls.write = [](int fd, const void* data, std::size_t size) {
        g_fs_steps->steps.push_back("write");
        return system_fs_calls().write(fd, data, size);
    };
    calls.fsync = [](int fd) {
        g_fs_steps->steps.push_back("fsync");
        if (g_fs_steps->fsync_error == 0) return system_fs_calls().fsync(fd);
        errno = g_fs_steps->fsync_error;
        return -1;
    };
    calls.close = [](int fd) {
        g_fs_steps->steps.push_back("close");
        return system_fs_calls().close(fd);
    };
    calls.rename_over = [](const fs::path& from, const fs::path& to) {
        g_fs_steps->steps.push_back("rename");
        return system_fs_calls().rename_over(from, to);
    };
    // Asked on Windows too, where the system's table has no such call.
    calls.sync_folder = [](const fs::path& dir) {
        g_fs_steps->steps.push_back("sync folder");
        g_fs_steps->folders.push_back(dir);
        if (g_fs_steps->folder_sync_error != 0) {
            errno = g_fs_steps->folder_sync_error;
            return -1;
        }
        const auto system_sync = system_fs_calls().sync_folder;
        return system_sync ? system_sync(dir) : 0;
    };
    return calls;
}

// Both ways a file is replaced: whole, and in pieces.
struct Replacer {
    std::string what;
    FileResult (*replace)(const fs::path& target, std::string_view bytes);
};
const std::vector<Replacer>& replacers() {
    static const std::vector<Replacer> all = {
        {"a whole-file write", [](const fs::path& target, std::string_view bytes) {
             return write_file_atomic(target, bytes);
         }},
        {"a streaming write", [](const fs::path& target, std::string_view bytes) {
             StreamingFileWriter w;
             if (FileResult r = w.open(target); !r.ok) return r;
             const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
             if (FileResult r = w.write(std::span(data, bytes.size())); !r.ok) return r;
             return w.commit();
         }},
    };
    return all;
}

// Runs write with the recording table in place, its steps going to log.
FileResult logged(FsStepLog& log, const std::function<FileResult()>& write) {
    const FsCalls calls = recording_fs_calls();
    g_fs_steps = &log;
    FileResult r;
    {
        const ScopedFsCalls scoped(calls);
        r = write();
    }
    g_fs_steps = nullptr;
    return r;
}

// The bytes reach the disk before their name does, and the name before the
// write says it is done: after a power cut the file is the old one or the new
// one, never an empty one, and the new one once the write succeeded.
TEST(AtomicWrite, FlushesTheFileBeforeTheRenameAndItsFolderAfter) {
    for (const auto& replacer : replacers()) {
        SCOPED_TRACE(replacer.what);
        TempDir dir;
        const auto path = dir / "a.json";
        write_text_file(path, "old");
        FsStepLog log;
        const FileResult r = logged(log, [&] { return replacer.replace(path, "new"); });
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(log.steps, (std::vector<std::string>{"create", "write", "fsync", "close", "rename", "sync folder"}));
        EXPECT_EQ(log.folders, std::vector<fs::path>{dir.path()});
        EXPECT_EQ(read_text_file(path), "new");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.json"});
    }
}

// A name followed to a file elsewhere: the folder that changed is that file's.
TEST(AtomicWrite, FlushesTheFolderOfTheFileALinkLeadsTo) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_symlink("real/b.json", dir / "a.json");
    FsStepLog log;
    const FileResult r = logged(log, [&] { return write_file_atomic(dir / "a.json", std::string_view("new")); });
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(log.folders, std::vector<fs::path>{dir / "real"});
    EXPECT_EQ(read_text_file(dir / "real/b.json"), "new");
}

// The rename has happened and cannot be taken back, but might not last a power
// cut: the write is not reported done, and the new file is what is there.
TEST(AtomicWrite, AFailedFlushOfTheFolderFailsTheWriteWithTheNewFileInPlace) {
    for (const auto& replacer : replacers()) {
        SCOPED_TRACE(replacer.what);
        TempDir dir;
        const auto path = dir / "a.json";
        write_text_file(path, "old");
        FsStepLog log;
        log.folder_sync_error = EIO;
        const FileResult r = logged(log, [&] { return replacer.replace(path, "new"); });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, errno_text(EIO));
        EXPECT_EQ(read_text_file(path), "new");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.json"});
    }
}

TEST(AtomicWrite, AFailedFlushKeepsTheOldFileAndLeavesNoTemporary) {
    for (const auto& replacer : replacers()) {
        SCOPED_TRACE(replacer.what);
        TempDir dir;
        const auto path = dir / "a.json";
        write_text_file(path, "old");
        FsStepLog log{{}, EIO};
        const FileResult r = logged(log, [&] { return replacer.replace(path, "new"); });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, errno_text(EIO));
        EXPECT_EQ(std::count(log.steps.begin(), log.steps.end(), "rename"), 0);
        EXPECT_EQ(read_text_file(path), "old");
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a.json"});
    }
}

TEST(TemporaryNames, AreRandomAndRecognised) {
    const fs::path target = "/x/settings.json";
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const fs::path tmp = temporary_name_for(target);
        EXPECT_EQ(tmp.parent_path(), "/x");
        EXPECT_TRUE(is_temporary_name_for(target, tmp.filename().string())) << tmp;
        seen.insert(tmp.filename().string());
    }
    EXPECT_EQ(seen.size(), 200u);
    const std::pair<const char*, bool> names[] = {
        {"settings.json.tmp123_4", true},         {"settings.json.tmpAbC123xyz789", true},
        {"settings.json", false},                 {"settings.json.tmp", false},
        {"settings.json.tmp123", false},          {"settings.json.tmp_4", false},
        {"settings.json.tmp12_", false},          {"settings.json.tmpAbC123xyz78", false},
        {"settings.json.tmpAbC123xyz7890", false}, {"settings.json.tmpAbC123-yz789", false},
        {"settings.json.bad", false},             {"other.json.tmp123_4", false},
        {"xsettings.json.tmp123_4", false},
    };
    for (const auto& [name, ours] : names) EXPECT_EQ(is_temporary_name_for(target, name), ours) << name;
}

TEST(TemporaryNames, StaleOnesAreRemovedBesideTheTarget) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_symlink("real/settings.json", dir / "settings.json");
    for (const char* keep : {"real/settings.json", "real/settings.json.bad", "real/other.tmp1_2", "real/settings.json.tmpx"})
        write_text_file(dir / keep, "keep");
    fs::create_directories(dir / "real/settings.json.tmp9_9");  // not a file: stays
    write_text_file(dir / "real/settings.json.tmp77_0", "stale");
    write_text_file(dir / "real" / temporary_name_for("settings.json").string(), "stale");
    EXPECT_EQ(remove_stale_temporaries(dir / "settings.json"), 2);
    EXPECT_EQ(names_in(dir / "real"), (std::set<std::string>{"settings.json", "settings.json.bad", "other.tmp1_2",
                                                             "settings.json.tmpx", "settings.json.tmp9_9"}));
    EXPECT_EQ(remove_stale_temporaries(dir / "missing/settings.json"), 0);
}

TEST(TemporaryNames, TheRandomFormAlone) {
    const fs::path target = "/x/skins.unpack";
    EXPECT_TRUE(is_random_temporary_name_for(target, temporary_name_for(target).filename().string()));
    const std::pair<const char*, bool> names[] = {
        {"skins.unpack.tmpAbC123xyz789", true},   {"skins.unpack.tmp123_4", false},
        {"skins.unpack.tmpAbC123xyz78", false},   {"skins.unpack.tmpAbC123xyz7890", false},
        {"skins.unpack.tmpAbC123-yz789", false},  {"skins.unpack.tmp", false},
        {"xskins.unpack.tmpAbC123xyz789", false}, {"skins.unpack", false},
    };
    for (const auto& [name, ours] : names) EXPECT_EQ(is_random_temporary_name_for(target, name), ours) << name;
}

// Two holds on one folder exclude each other, in one process as across two.
TEST(FolderHold, OneHolderAtATimeUntilReleased) {
    TempDir tmp;
    fs::create_directories(tmp / "work");
    FolderHold first;
    FolderHold second;
    ASSERT_EQ(first.take(tmp / "work"), FolderHold::Take::taken);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.take(tmp / "work"), FolderHold::Take::busy);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.take(tmp / "work"), FolderHold::Take::taken);
    EXPECT_EQ(names_in(tmp / "work"), std::set<std::string>{std::string(FolderHold::LOCK_FILE)});
}

TEST(FolderHold, RemovesTheFolderWithItsContentButNotWhatLinksPointTo) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir tmp;
    write_text_file(tmp / "outside/keep", "keep");
    write_text_file(tmp / "work/a", "a");
    write_text_file(tmp / "work/sub/b", "b");
    fs::create_directory_symlink(tmp / "outside", tmp / "work/link");
    FolderHold hold;
    ASSERT_EQ(hold.take(tmp / "work"), FolderHold::Take::taken);
    EXPECT_TRUE(hold.remove_folder());
    EXPECT_FALSE(hold.held());
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "work")));
    EXPECT_EQ(read_text_file(tmp / "outside/keep"), "keep");
    // One waiting for the same folder finds it gone.
    FolderHold late;
    EXPECT_EQ(late.take(tmp / "work"), FolderHold::Take::busy);
}

TEST(FolderHold, ALinkOrAFileIsNeverTaken) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir tmp;
    fs::create_directories(tmp / "real");
    fs::create_directory_symlink(tmp / "real", tmp / "link");
    write_text_file(tmp / "file", "x");
    for (const char* name : {"link", "file"}) {
        SCOPED_TRACE(name);
        FolderHold hold;
        std::string error;
        EXPECT_EQ(hold.take(tmp / name, &error), FolderHold::Take::failed);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(fs::is_empty(tmp / "real"));
}

// A remover unlinks the lock file while it still holds it, then removes the
// folder; one that opened that lock file just before gets its lock once the
// remover lets go, on a file no longer in the folder. That is no hold: else two
// would hold one folder at once, and one of them a folder that is gone.
TEST(FolderHold, ALockOnAFileNoLongerNamedLockIsNoHold) {
    KORVI_SKIP_ON_WINDOWS("Windows unlinks or replaces no file another holds open, so these races cannot be staged");
    struct Row {
        std::string what;
        std::function<void(const fs::path& dir, FolderHold& other)> meanwhile;
        bool other_holds;  // the folder is another's once take() returns
    };
    const fs::path lock(FolderHold::LOCK_FILE);
    const std::vector<Row> rows = {
        {"the holder removed the folder",
         [](const fs::path&, FolderHold& other) { EXPECT_TRUE(other.remove_folder()); }, false},
        {"the lock file was unlinked and another took the folder",
         [&](const fs::path& dir, FolderHold& other) {
             other.release();
             fs::remove(dir / lock);
             EXPECT_EQ(other.take(dir), FolderHold::Take::taken);
         },
         true},
        {"another file was put in the lock file's place",
         [&](const fs::path& dir, FolderHold& other) {
             other.release();
             write_text_file(dir / "new", "");
             fs::rename(dir / "new", dir / lock);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        const fs::path dir = tmp / "work";
        fs::create_directories(dir);
        FolderHold other;
        ASSERT_EQ(other.take(dir), FolderHold::Take::taken);
        FolderHold late([&] { row.meanwhile(dir, other); });
        EXPECT_EQ(late.take(dir), FolderHold::Take::busy);
        EXPECT_FALSE(late.held());
        EXPECT_EQ(other.held(), row.other_holds);
        // Whoever comes next finds the folder as the others left it, not held by late.
        if (fs::exists(dir)) {
            FolderHold next;
            EXPECT_EQ(next.take(dir), row.other_holds ? FolderHold::Take::busy : FolderHold::Take::taken);
        }
    }
}

// The steps that keep a name present while it is replaced: a second name that
// never follows a link, and a rename over the name.
TEST(KeptCopies, ASecondNameOrACopyKeepsTheBytesOrTheLinkAndReplacesNothing) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    struct Row {
        std::string what;
        std::error_code (*make)(const fs::path&, const fs::path&);
    };
    const std::vector<Row> rows = {{"link_or_copy", link_or_copy}, {"copy_entry", copy_entry}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        write_text_file(tmp / "file", "old bytes");
        fs::permissions(tmp / "file", fs::perms(0640));
        write_text_file(tmp / "elsewhere", "keep");
        fs::create_symlink("elsewhere", tmp / "link");
        write_text_file(tmp / "taken", "taken");

        ASSERT_FALSE(row.make(tmp / "file", tmp / "file.copy"));
        ASSERT_FALSE(row.make(tmp / "link", tmp / "link.copy"));
        EXPECT_TRUE(row.make(tmp / "file", tmp / "taken"));
        EXPECT_TRUE(row.make(tmp / "missing", tmp / "missing.copy"));
        EXPECT_EQ(read_text_file(tmp / "taken"), "taken");
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "missing.copy")));

        // The originals are replaced the way a member replaces them; the copies keep what they named.
        write_text_file(tmp / "new", "new bytes");
        ASSERT_FALSE(rename_over(tmp / "new", tmp / "file"));
        write_text_file(tmp / "new", "not a link");
        ASSERT_FALSE(rename_over(tmp / "new", tmp / "link"));
        EXPECT_EQ(read_text_file(tmp / "file"), "new bytes");
        EXPECT_EQ(read_text_file(tmp / "file.copy"), "old bytes");
        EXPECT_EQ(mode_of(tmp / "file.copy"), 0640u);
        EXPECT_FALSE(fs::is_symlink(tmp / "link"));
        EXPECT_EQ(read_text_file(tmp / "link"), "not a link");
        ASSERT_TRUE(fs::is_symlink(tmp / "link.copy"));
        EXPECT_EQ(fs::read_symlink(tmp / "link.copy"), fs::path("elsewhere"));
        EXPECT_EQ(read_text_file(tmp / "elsewhere"), "keep");
    }
}

// A disk with room for so many more bytes: a write that does not fit takes what
// fits, and the next one is refused, as a file system that fills does it.
CopyCalls disk_with_room(std::size_t room) {
    CopyCalls calls;
    calls.write = [left = std::make_shared<std::size_t>(room)](int fd, const void* data,
                                                               std::size_t size) -> std::ptrdiff_t {
        if (*left == 0) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t n = ::write(fd, data, std::min(size, *left));
        if (n > 0) *left -= static_cast<std::size_t>(n);
        return n;
    };
    return calls;
}

#ifndef _WIN32
CopyCalls fchmod_answering(int err) {
    CopyCalls calls;
    calls.fchmod = [err](int, unsigned) {
        errno = err;
        return -1;
    };
    return calls;
}
#endif

// A copy of a file is done only when every byte went to disk; one that comes up
// short gives the reason and leaves no copy behind, and the original is untouched.
TEST(KeptCopies, ACopyIsDoneOnlyWhenEveryByteIsWritten) {
    constexpr std::size_t SIZE = 200000;  // a few read blocks, the last one partial
    std::string bytes(SIZE, '\0');
    for (std::size_t i = 0; i < SIZE; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);

    CopyCalls small_writes;
    small_writes.write = [](int fd, const void* data, std::size_t size) -> std::ptrdiff_t {
        return ::write(fd, data, std::min<std::size_t>(size, 1000));
    };
    CopyCalls interrupted;
    interrupted.write = [odd = std::make_shared<bool>(false)](int fd, const void* data,
                                                              std::size_t size) -> std::ptrdiff_t {
        if ((*odd = !*odd)) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, size);
    };
    CopyCalls takes_nothing;
    takes_nothing.write = [](int, const void*, std::size_t) -> std::ptrdiff_t { return 0; };
    CopyCalls io_error;
    io_error.write = [](int, const void*, std::size_t) -> std::ptrdiff_t {
        errno = EIO;
        return -1;
    };

    struct Row {
        std::string what;
        CopyCalls calls;
        int err;  // 0: the copy is made
    };
    const std::vector<Row> rows = {
        {"writes that take 1000 bytes at a time", small_writes, 0},
        {"every other write interrupted", interrupted, 0},
        {"a full disk", disk_with_room(0), ENOSPC},
        {"a disk that fills in the second block", disk_with_room(65536 + 4096), ENOSPC},
        {"a disk one byte short", disk_with_room(SIZE - 1), ENOSPC},
        {"a disk with just the room", disk_with_room(SIZE), 0},
        {"a write that takes nothing", takes_nothing, ENOSPC},
        {"a write that fails", io_error, EIO},
#ifndef _WIN32  // a Windows file keeps no permission bits to write
        {"permission bits the file system has no call for", fchmod_answering(ENOSYS), 0},
        {"permission bits the file system refuses", fchmod_answering(EPERM), 0},
        {"permission bits that fail to be written", fchmod_answering(EIO), EIO},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        write_text_file(tmp / "file", bytes);
        fs::permissions(tmp / "file", fs::perms(0640));
        const std::error_code ec = copy_entry(tmp / "file", tmp / "file.copy", row.calls);
        EXPECT_TRUE(read_text_file(tmp / "file") == bytes);
        if (row.err == 0) {
            EXPECT_FALSE(ec) << ec.message();
            if (ec) continue;
            EXPECT_EQ(fs::file_size(tmp / "file.copy"), SIZE);
            EXPECT_TRUE(read_text_file(tmp / "file.copy") == bytes);
#ifndef _WIN32
            if (!row.calls.fchmod) {
                EXPECT_EQ(mode_of(tmp / "file.copy"), 0640u);
            }
#endif
        } else {
            EXPECT_EQ(ec, std::error_code(row.err, std::generic_category())) << ec.message();
            EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"file"});
        }
    }
}

// The names the rename tables start from: two files and a folder with a file.
void write_file_other_and_folder(const fs::path& dir) {
    write_text_file(dir / "file", "file");
    write_text_file(dir / "other", "other");
    write_text_file(dir / "folder" / "inside", "inside");
}

// A rename the system refuses tells why and changes neither name.
TEST(KeptCopies, ARefusedRenameTellsWhyAndChangesNothing) {
    struct Row {
        std::string what;
        fs::path from;
        fs::path to;
        std::errc err;
    };
    const std::vector<Row> rows = {
        {"over a folder", "file", "folder", std::errc::is_a_directory},
        {"into a folder that is missing", "file", "missing/file", std::errc::no_such_file_or_directory},
        {"into a file as if it were a folder", "file", "other/file", std::errc::not_a_directory},
        {"of a name that is missing", "missing", "other", std::errc::no_such_file_or_directory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        write_file_other_and_folder(tmp.path());
        const auto before = korvi::testing::tree_contents(tmp.path());
        const std::error_code ec = rename_over(tmp.path() / row.from, tmp.path() / row.to);
#ifdef _WIN32
        // Windows answers with codes of its own (a folder in the way is "access denied").
        EXPECT_TRUE(ec);
#else
        EXPECT_EQ(ec, std::make_error_code(row.err));
#endif
        EXPECT_EQ(korvi::testing::tree_contents(tmp.path()), before);
    }
}

#ifndef _WIN32
// The system's calls with the kernel's no-replace rename missing (NFS, older
// kernels), and with hard links missing too (FAT or exFAT through FUSE).
FsCalls without_exclusive_rename() {
    FsCalls calls = system_fs_calls();
    calls.rename_exclusive = [](const fs::path&, const fs::path&) {
        errno = EINVAL;
        return -1;
    };
    return calls;
}

FsCalls without_exclusive_rename_or_links() {
    FsCalls calls = without_exclusive_rename();
    calls.link = [](const fs::path&, const fs::path&) {
        errno = EPERM;
        return -1;
    };
    return calls;
}
#endif

// A file moved aside goes to a free name only: a name that is taken keeps what
// it holds, and the file stays where it was, so nothing is lost either way.
TEST(RenameNoReplace, MovesToAFreeNameAndNeverOverAnother) {
    struct System {
        std::string what;
        std::optional<FsCalls> calls;  // the system's own when empty
    };
    const std::vector<System> systems = {
        {"the system's calls", std::nullopt},
#ifndef _WIN32
        {"no no-replace rename", without_exclusive_rename()},
        {"no no-replace rename and no hard links", without_exclusive_rename_or_links()},
#endif
    };
    struct Row {
        std::string what;
        fs::path to;
        bool moved;
        bool taken;  // refused as std::errc::file_exists
        fs::path from = "file";
    };
    const std::vector<Row> rows = {
        {"to a free name", "file.bad", true, false},
        {"to a free name in another folder", "folder/file.bad", true, false},
        {"over a file", "other", false, true},
        {"over a folder", "folder", false, true},
#ifndef _WIN32  // mingw's std::filesystem makes no links
        {"over a link to nothing", "dangling", false, true},
        // A link is moved as the link, never as what it leads to.
        {"a link to nothing to a free name", "dangling.bad", true, false, "dangling"},
#endif
        {"into a folder that is missing", "missing/file", false, false},
    };
    for (const auto& system : systems) {
        SCOPED_TRACE(system.what);
        std::optional<ScopedFsCalls> scoped;
        if (system.calls) scoped.emplace(*system.calls);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            TempDir tmp;
            write_file_other_and_folder(tmp.path());
#ifndef _WIN32
            fs::create_symlink("nothing", tmp / "dangling");
#endif
            auto expected = korvi::testing::tree_contents(tmp.path());
            const std::error_code ec = rename_no_replace(tmp.path() / row.from, tmp.path() / row.to);
            if (row.moved) {
                EXPECT_FALSE(ec) << ec.message();
                expected[row.to.generic_string()] = expected.at(row.from.generic_string());
                expected.erase(row.from.generic_string());
            } else {
                EXPECT_TRUE(ec);
                EXPECT_EQ(ec == std::errc::file_exists, row.taken) << ec.message();
            }
            EXPECT_EQ(korvi::testing::tree_contents(tmp.path()), expected);
        }
        TempDir tmp;
        EXPECT_TRUE(rename_no_replace(tmp / "missing", tmp / "other"));
        EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
}

#ifndef _WIN32
// How the unlink of the old name after the link answers: the errno, and
// whether it removed the name all the same (0: the system's answer).
int g_unlink_error = 0;
bool g_unlink_removes = false;

// A move by link and unlink whose unlink fails has not moved the file: it says
// so, and the file keeps its one old name. An old name that is gone already
// (NFS retrying an unlink that had happened) leaves the new one as the file's
// only name: the move is done, and that name stays.
TEST(RenameNoReplace, AnUnlinkThatFailsAfterTheLinkFailsTheMoveUnlessTheOldNameIsGone) {
    FsCalls calls = without_exclusive_rename();
    calls.unlink = [](const fs::path& path) {
        if (path.filename() == "file" && g_unlink_error != 0) {
            if (g_unlink_removes) system_fs_calls().unlink(path);
            errno = g_unlink_error;
            return -1;
        }
        return system_fs_calls().unlink(path);
    };
    struct Row {
        std::string what;
        int err;
        bool removes;
        bool moved;
    };
    const std::vector<Row> rows = {
        {"a failed unlink", EIO, false, false},
        {"an unlink refused", EACCES, false, false},
        {"an unlink of a name already gone", ENOENT, true, true},
    };
    const ScopedFsCalls scoped(calls);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_unlink_error = row.err;
        g_unlink_removes = row.removes;
        TempDir tmp;
        write_file_other_and_folder(tmp.path());
        auto expected = korvi::testing::tree_contents(tmp.path());
        const std::error_code ec = rename_no_replace(tmp / "file", tmp / "file.bad");
        if (row.moved) {
            EXPECT_FALSE(ec) << ec.message();
            expected.erase("file");
            expected["file.bad"] = "file";
        } else {
            EXPECT_EQ(ec, std::error_code(row.err, std::generic_category()));
        }
        EXPECT_EQ(korvi::testing::tree_contents(tmp.path()), expected);
    }
    g_unlink_error = 0;
    g_unlink_removes = false;
}
#endif

TEST(ReadCapped, RefusesLargeFilesAndDirectories) {
    TempDir dir;
    write_text_file(dir / "f", "12345");
    EXPECT_EQ(read_file_capped(dir / "f", 5)->size(), 5u);
    std::string err;
    EXPECT_FALSE(read_file_capped(dir / "f", 4, &err));
    EXPECT_EQ(err, "file too large");
    EXPECT_FALSE(read_file_capped(dir.path(), 100, &err));
    EXPECT_EQ(err, "not a regular file");
    EXPECT_FALSE(read_file_capped(dir / "nope", 100, &err));
#ifndef _WIN32
    // Its size reads as 0 before the read: the cap holds while reading.
    err.clear();
    EXPECT_FALSE(read_file_capped("/proc/self/status", 16, &err));
    EXPECT_EQ(err, "file too large");
#endif
}

}  // namespace
}  // namespace korvi::util

namespace korvi::util {
namespace {

TEST(StreamingFileWriter, CommitReplacesAbortLeavesTheOldFileAndNoTemporary) {
    TempDir tmp;
    const fs::path target = tmp / "member.bin";
    write_text_file(target, "old");
    {
        StreamingFileWriter w;
        ASSERT_TRUE(w.open(target).ok);
        ASSERT_TRUE(w.write(std::span(reinterpret_cast<const std::uint8_t*>("new"), 3)).ok);
        // dropped without commit
    }
    EXPECT_EQ(read_text_file(target), "old");
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"member.bin"});
    StreamingFileWriter w;
    ASSERT_TRUE(w.open(target).ok);
    ASSERT_TRUE(w.write(std::span(reinterpret_cast<const std::uint8_t*>("new"), 3)).ok);
    ASSERT_TRUE(w.commit().ok);
    EXPECT_EQ(read_text_file(target), "new");
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"member.bin"});
}

// A skin member whose name is taken by a folder: the member fails, and no
// temporary stays beside the folder.
TEST(StreamingFileWriter, AFailedCommitLeavesNoTemporary) {
    TempDir tmp;
    write_text_file(tmp / "member" / "inside", "inside");
    StreamingFileWriter w;
    ASSERT_TRUE(w.open(tmp / "member").ok);
    ASSERT_TRUE(w.write(std::span(reinterpret_cast<const std::uint8_t*>("x"), 1)).ok);
    const FileResult r = w.commit();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(korvi::testing::tree_contents(tmp.path()),
              (std::map<std::string, std::string>{{"member", "folder"}, {"member/inside", "inside"}}));
}

TEST(StreamingFileWriter, ALinkAtTheTargetIsReplacedNotFollowed) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir tmp;
    write_text_file(tmp / "elsewhere", "keep");
    fs::create_symlink(tmp / "elsewhere", tmp / "link");
    StreamingFileWriter w;
    ASSERT_TRUE(w.open(tmp / "link").ok);
    ASSERT_TRUE(w.write(std::span(reinterpret_cast<const std::uint8_t*>("x"), 1)).ok);
    ASSERT_TRUE(w.commit().ok);
    EXPECT_EQ(read_text_file(tmp / "elsewhere"), "keep");
    EXPECT_FALSE(fs::is_symlink(tmp / "link"));
    EXPECT_EQ(read_text_file(tmp / "link"), "x");
}

}  // namespace
}  // namespace korvi::util
