// The move into place under faults: a kill after any file operation (the
// flushes of folders among them), a failure of one, of every one from some
// point on, and a kill while a failure is being undone. Whatever happens,
// every name the target held is still there, with its old bytes or with bytes
// the archive held for it, and so it stays once the next extraction has swept
// what the first one left.
#include "maintenance/skins_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/portable.h"
#include "support/test_paths.h"
#include "support/zip_fixtures.h"
#include "util/fs.h"
#include "util/fs_sys.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using testing::build_zip;
using testing::read_text_file;
using testing::tree_contents;
using testing::TempDir;
using testing::write_text_file;
using testing::ZipMember;

using Contents = std::map<std::string, std::string>;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

struct Fixture {
    TempDir tmp;
    fs::path target = tmp / "skins";
    fs::path outside = tmp / "outside";
    Fixture() {
        write_text_file(target / "a.png", "old a");
        write_text_file(target / "keep" / "b.txt", "old b");
        write_text_file(target / "mine.txt", "mine");
        fs::create_symlink("mine.txt", target / "link.png");
        fs::create_directories(outside);
    }
};

// Replaces a file (twice), a link and a file in a folder, and adds one in a new folder.
const std::vector<ZipMember>& members() {
    static const std::vector<ZipMember> m = {
        ZipMember::file("a.png", "new a"),     ZipMember::file("fresh/c.png", "c"),
        ZipMember::file("a.png", "newer a"),   ZipMember::file("link.png", "not a link"),
        ZipMember::file("keep/b.txt", "new b"),
    };
    return m;
}

// What each name may hold once the archive is in: any member of that name.
std::map<std::string, std::set<std::string>> archive_contents() {
    std::map<std::string, std::set<std::string>> out = {
        {"fresh", {"folder"}}, {"keep", {"folder"}}};
    for (const ZipMember& m : members()) out[m.name].insert(m.data);
    return out;
}

// No name of before is missing, each holds its old bytes or an archive's, and
// nothing else came in.
void expect_nothing_lost(const Contents& before, const Contents& after) {
    const auto archive = archive_contents();
    for (const auto& [name, old] : before) {
        SCOPED_TRACE(name);
        const auto now = after.find(name);
        ASSERT_TRUE(now != after.end()) << "missing";
        const auto from_archive = archive.find(name);
        EXPECT_TRUE(now->second == old || (from_archive != archive.end() && from_archive->second.contains(now->second)))
            << "holds " << now->second;
    }
    for (const auto& [name, now] : after) {
        if (before.contains(name)) continue;
        const auto from_archive = archive.find(name);
        EXPECT_TRUE(from_archive != archive.end() && from_archive->second.contains(now))
            << name << " came in holding " << now;
    }
}

// Which file operations of the move fail, and after which one the process is
// killed. Operations are counted from 1 in the order the extraction asks for them.
struct Plan {
    std::size_t fail_from = 0;              // 0: none
    bool fail_once = false;                 // only the operation fail_from
    std::optional<std::size_t> kill_after;  // 0: before the first
    // The copies kept for the undo are made byte by byte, as on a volume
    // without hard links, and the disk fills two bytes into the first.
    bool disk_full = false;
};

class Faults {
public:
    explicit Faults(Plan plan) : _plan(plan) {}

    ExtractHooks hooks() {
        ExtractHooks h;
        h.make_folder = [this](const fs::path& dir) {
            return step(false, [&] {
                std::error_code ec;
                fs::create_directory(dir, ec);
                return ec;
            });
        };
        h.keep_copy = [this](const fs::path& existing, const fs::path& copy) {
            return step(false, [&] {
                if (!_plan.disk_full) return util::link_or_copy(existing, copy);
                util::CopyCalls full;
                full.write = [this](int fd, const void* data, std::size_t size) -> std::ptrdiff_t {
                    if (_disk_room == 0) {
                        errno = ENOSPC;
                        return -1;
                    }
                    const ssize_t n = ::write(fd, data, std::min(size, _disk_room));
                    if (n > 0) _disk_room -= static_cast<std::size_t>(n);
                    return n;
                };
                return util::copy_entry(existing, copy, full);
            });
        };
        h.rename = [this](const fs::path& from, const fs::path& to) {
            const bool put_back = from.generic_string().find("/saved/") != std::string::npos;
            return step(put_back, [&] {
                std::error_code ec;
                fs::rename(from, to, ec);
                return ec;
            });
        };
        return h;
    }

    // A flush of a folder (util::FsCalls::sync_folder), as one more operation.
    std::error_code flush(const fs::path& dir) {
        return step(false, [&] {
            if (util::system_fs_calls().sync_folder(dir) == 0) return std::error_code();
            return std::error_code(errno, std::generic_category());
        });
    }

    std::size_t operations() const { return _count; }
    // Refused moves of a saved copy back over its name.
    std::size_t refused_put_backs() const { return _refused_put_backs; }
    static std::error_code refusal() { return std::make_error_code(std::errc::io_error); }
    static std::error_code no_room() { return std::make_error_code(std::errc::no_space_on_device); }

private:
    template <typename Op>
    std::error_code step(bool put_back, Op op) {
        ++_count;
        if (_plan.kill_after == 0u && _count == 1) die();
        std::error_code ec;
        if (_plan.fail_from != 0 && (_plan.fail_once ? _count == _plan.fail_from : _count >= _plan.fail_from)) {
            if (put_back) ++_refused_put_backs;
            ec = refusal();
        } else {
            ec = op();
        }
        if (_plan.kill_after == _count) die();
        return ec;
    }

    // As abrupt as a kill from outside: no undo, no clean-up, no destructor.
    [[noreturn]] static void die() {
        ::kill(::getpid(), SIGKILL);
        ::_exit(99);
    }

    Plan _plan;
    std::size_t _count = 0;
    std::size_t _refused_put_backs = 0;
    std::size_t _disk_room = 2;
};

// The Faults that the flushes of folders go through while an extraction runs.
Faults* g_flush_faults = nullptr;

util::FsCalls flushes_through_faults() {
    util::FsCalls calls = util::system_fs_calls();
    calls.sync_folder = [](const fs::path& dir) {
        const std::error_code ec = g_flush_faults->flush(dir);
        if (!ec) return 0;
        errno = ec.value();
        return -1;
    };
    return calls;
}

ExtractOutcome extract_through(Faults& faults, const std::vector<std::uint8_t>& zip, const fs::path& target) {
    const util::FsCalls calls = flushes_through_faults();
    g_flush_faults = &faults;
    const util::ScopedFsCalls scoped(calls);
    ExtractOutcome out = extract_zip(zip, target, {}, faults.hooks());
    g_flush_faults = nullptr;
    return out;
}

struct Attempt {
    ExtractOutcome out;
    std::size_t operations = 0;
    std::size_t refused_put_backs = 0;
    bool killed = false;
};

Attempt extract_with(const Plan& plan, const Fixture& f) {
    const std::vector<std::uint8_t> zip = build_zip(members());
    Attempt run;
    if (!plan.kill_after) {
        Faults faults(plan);
        run.out = extract_through(faults, zip, f.target);
        run.operations = faults.operations();
        run.refused_put_backs = faults.refused_put_backs();
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        Faults faults(plan);
        extract_through(faults, zip, f.target);
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return run;
}

std::string describe(const Plan& p) {
    std::string s;
    if (p.fail_from) s += (p.fail_once ? "operation " : "operations from ") + std::to_string(p.fail_from) + " fail";
    if (p.kill_after) s += (s.empty() ? "" : ", ") + ("killed after operation " + std::to_string(*p.kill_after));
    if (p.disk_full) s += (s.empty() ? "" : ", ") + std::string("a full disk");
    return s;
}

TEST(SkinsArchiveFaults, NoNameOfTheTargetIsEverMissing) {
    const Contents before = tree_contents(Fixture().target);

    // A clean run first: how many operations the move takes, and what it ends with.
    std::size_t clean_ops = 0;
    {
        Fixture f;
        const Attempt run = extract_with({}, f);
        ASSERT_EQ(run.out.end, ExtractOutcome::End::complete) << run.out.error;
        clean_ops = run.operations;
        ASSERT_GE(clean_ops, 8u);
        const Contents after = tree_contents(f.target);
        EXPECT_EQ(after.at("a.png"), "newer a");
        EXPECT_EQ(after.at("link.png"), "not a link");
        EXPECT_EQ(after.at("keep/b.txt"), "new b");
        EXPECT_EQ(after.at("mine.txt"), "mine");
    }

    std::vector<Plan> plans;
    for (std::size_t k = 0; k <= clean_ops; ++k) plans.push_back({0, false, k});
    for (std::size_t k = 1; k <= clean_ops; ++k) {
        plans.push_back({k, false, std::nullopt});
        plans.push_back({k, true, std::nullopt});
    }
    {
        // A failure of the last operation undoes all the others: a kill after each of those.
        Fixture f;
        const Attempt once = extract_with({clean_ops, true, std::nullopt}, f);
        ASSERT_GE(once.operations, clean_ops + 3);  // a.png and link.png back, fresh/c.png out
        for (std::size_t m = clean_ops; m <= once.operations; ++m) plans.push_back({clean_ops, true, m});
    }
    // A full disk stops the first copy kept for the undo; were a short copy
    // taken as done, a later failure would put back the user's file cut short.
    plans.push_back({0, false, std::nullopt, true});
    plans.push_back({clean_ops, true, std::nullopt, true});

    for (const Plan& plan : plans) {
        SCOPED_TRACE(describe(plan));
        Fixture f;
        const Attempt run = extract_with(plan, f);
        if (plan.kill_after) {
            EXPECT_TRUE(run.killed);
        } else {
            EXPECT_EQ(run.out.end, ExtractOutcome::End::failed);
            // The refused step, and each saved copy that the undo could not put back.
            const std::string refusal = (plan.disk_full ? Faults::no_room() : Faults::refusal()).message();
            std::size_t told = 0;
            for (auto at = run.out.error.find(refusal); at != std::string::npos;
                 at = run.out.error.find(refusal, at + 1))
                ++told;
            EXPECT_EQ(told, 1 + run.refused_put_backs) << run.out.error;
            if (run.refused_put_backs > 0) {
                // What did not go back stays beside the target, under its own name.
                const std::set<std::string> left = names_in(f.tmp.path());
                ASSERT_EQ(left.size(), 3u);
                const auto staging = std::find_if(
                    left.begin(), left.end(), [](const std::string& n) { return n.starts_with("skins.unpack.tmp"); });
                ASSERT_NE(staging, left.end());
                const Contents kept = tree_contents(f.tmp / *staging / "saved");
                EXPECT_FALSE(kept.empty());
                for (const auto& [name, bytes] : kept) {
                    if (bytes == "folder") continue;
                    EXPECT_EQ(bytes, before.at(name)) << name;
                }
            }
            if (plan.fail_once || plan.disk_full) {
                // Nothing refused the undo: the target is back as it was, and nothing is left beside it.
                EXPECT_EQ(tree_contents(f.target), before);
                EXPECT_EQ(names_in(f.tmp.path()), (std::set<std::string>{"outside", "skins"}));
            }
        }
        {
            SCOPED_TRACE("after the faults");
            expect_nothing_lost(before, tree_contents(f.target));
        }
        // The next extraction sweeps what this one left.
        const ExtractOutcome next = extract_zip(build_zip({ZipMember::file("other.txt", "other")}), f.target);
        ASSERT_EQ(next.end, ExtractOutcome::End::complete) << next.error;
        Contents after = tree_contents(f.target);
        EXPECT_EQ(after["other.txt"], "other");
        after.erase("other.txt");
        {
            SCOPED_TRACE("after the next extraction");
            expect_nothing_lost(before, after);
        }
        EXPECT_EQ(names_in(f.tmp.path()), (std::set<std::string>{"outside", "skins"}));
        EXPECT_TRUE(fs::is_empty(f.outside));
    }
}

// What a staging folder left behind saved for a name goes back where that name
// is missing before the folder goes; a name that is there keeps what it holds,
// and nothing goes back through a link or into a folder that is gone.
TEST(SkinsArchiveFaults, TheSweepPutsBackWhatALeftoverSavedForAMissingName) {
    Fixture f;
    fs::create_directory_symlink(f.outside, f.target / "out");
    const fs::path left = f.tmp / "skins.unpack.tmpAbC123xyz789";
    const fs::path saved = left / "saved";
    write_text_file(left / std::string(util::FolderHold::LOCK_FILE), "");
    write_text_file(left / "0", "a staged member");
    write_text_file(saved / "lost.png", "old lost");
    write_text_file(saved / "keep" / "gone.txt", "old gone");
    fs::create_symlink("mine.txt", saved / "lost-link.png");
    write_text_file(saved / "a.png", "older a");
    write_text_file(saved / "no-folder" / "x.png", "x");
    write_text_file(saved / "out" / "x.png", "x");
    Contents expected = tree_contents(f.target);
    expected["lost.png"] = "old lost";
    expected["keep/gone.txt"] = "old gone";
    expected["lost-link.png"] = "link to mine.txt";
    expected["other.txt"] = "other";

    const ExtractOutcome next = extract_zip(build_zip({ZipMember::file("other.txt", "other")}), f.target);
    ASSERT_EQ(next.end, ExtractOutcome::End::complete) << next.error;
    EXPECT_EQ(tree_contents(f.target), expected);
    EXPECT_EQ(names_in(f.tmp.path()), (std::set<std::string>{"outside", "skins"}));
    EXPECT_TRUE(fs::is_empty(f.outside));
}

}  // namespace
}  // namespace korvi
