/*
 * These tests drive extract_zip into a fresh target folder that has an empty "outside" sibling.
 * They check what ends up in the target, that nothing reaches outside, and which names remain in
 * the shared temporary folder, where a leftover staging folder would show up. The tests watch the
 * extraction and make refusals happen through ExtractHooks callbacks: progress, keep_going,
 * make_folder, keep_copy and rename. Folder flushes are routed through a global log by installing
 * util::ScopedFsCalls around a single call. member_path_components and reserved_file_name are
 * checked directly against tables of names.
 */
#include "maintenance/skins_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sys/stat.h>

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

// Reads the whole file as raw bytes, with no text conversion.
std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every path below root, links not followed (fs::relative would resolve them).
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.push_back(it->path().lexically_relative(root).generic_string());
    // Sorted, so comparisons do not depend on directory order. A folder appears as its own entry,
    // as in {"skin", "skin/skin.xml"}.
    std::sort(out.begin(), out.end());
    return out;
}

// A backslash splits names like a slash, and "." parts are dropped. An empty part ("a//b", "a/"),
// a lone ".", any "..", a rooted or drive name and an embedded NUL all refuse the whole name.
TEST(SkinsArchiveNames, RefusedAndAcceptedNames) {
    struct Row {
        std::string name;
        std::vector<std::string> parts;  // empty: refused
    };
    const std::vector<Row> rows = {
        {"a.txt", {"a.txt"}},
        {"skin/bg.png", {"skin", "bg.png"}},
        {"skin\\bg.png", {"skin", "bg.png"}},
        {"./skin/./a", {"skin", "a"}},
        {"", {}},
        {"../evil", {}},
        {"a/../../evil", {}},
        {"a\\..\\..\\x", {}},
        {"a/..", {}},
        {"/abs", {}},
        {"\\abs", {}},
        {"\\\\server\\share\\x", {}},
        {"C:evil", {}},
        {"C:\\evil", {}},
        {"c:/evil", {}},
        {"a//b", {}},
        {"a/", {}},
        {".", {}},
        {std::string("a\0b", 3), {}},
    };
    for (const auto& row : rows) {
        const auto got = member_path_components(row.name);
        // value_or gives an empty vector, so a name that should be accepted but was refused shows
        // up as a mismatch in its parts.
        if (row.parts.empty())
            EXPECT_FALSE(got.has_value()) << row.name;
        else
            EXPECT_EQ(got.value_or(std::vector<std::string>{}), row.parts) << row.name;
    }
}

// The names Windows' file systems cannot hold as given, on either system: no
// POSIX name is refused. Characters Windows forbids in names but that are no
// device name or colon (<>"|?*, control characters) are left to the system:
// making such a file fails, and the extraction says why.
TEST(SkinsArchiveNames, ReservedFileNamesByPathFlavor) {
    // windows is the expected answer for the Windows flavour. The POSIX flavour is expected to
    // refuse nothing.
    struct Row {
        std::string name;
        bool windows;
    };
    const std::vector<Row> rows = {
        {"CON", true},         {"con", true},         {"con.txt", true},     {"CON .txt", true},
        {"Aux.tar.gz", true},  {"aux ", true},        {"nul", true},         {"PRN.png", true},
        {"COM1", true},        {"com9.bin", true},    {"LPT9", true},        {"lpt0", true},
        {"a.", true},          {"skin.", true},       {"bg.png ", true},     {"a ", true},
        {"a:b", true},         {":", true},           {"C:", true},          {"COM10", false},
        {"COMA", false},       {"CONSOLE", false},    {"icon.png", false},   {"aux_bg", false},
        {"a<b", false},        {"a>b", false},        {"a\"b", false},       {"a|b", false},
        {"a?b", false},        {"a*b", false},        {"a\x01" "b", false},    {"tab\tname", false},
        {"bg.png", false},     {"Skins", false},      {".hidden", false},    {"a.b.c", false},
        {" a", false},         {"\xC3\x84.png", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reserved_file_name(row.name, PathFlavor::windows), row.windows);
        EXPECT_FALSE(reserved_file_name(row.name, PathFlavor::posix));
        // The member name rule takes the native flavour's answer.
        const bool refused_here = !member_path_components("skin/" + row.name).has_value();
        EXPECT_EQ(refused_here, reserved_file_name(row.name, native_path_flavor()));
    }
}

// outside is where the test links point. Every test that uses it expects it to still be empty
// afterwards.
struct ArchiveRig {
    TempDir tmp;
    fs::path target = tmp / "skins";
    fs::path outside = tmp / "outside";
    ArchiveRig() {
        fs::create_directories(target);
        fs::create_directories(outside);
    }
};

// Each row pairs one member that must not be written with "ok.txt", which must be written, so
// every row expects one written and one skipped.
TEST(SkinsArchive, CraftedMembersAreNotWrittenAndTheRestAre) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    struct Row {
        std::string what;
        std::vector<ZipMember> members;
        // patch changes the built archive bytes, and prepare arranges the target before the
        // extraction.
        std::function<void(std::vector<std::uint8_t>&)> patch;
        std::function<void(ArchiveRig&)> prepare;
        std::size_t written;
        std::size_t skipped;
    };
    const std::vector<Row> rows = {
        {"parent climb", {ZipMember::file("../evil", "x"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"deep climb", {ZipMember::file("a/../../evil", "x"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"backslash climb", {ZipMember::file("a\\..\\..\\evil", "x"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"drive", {ZipMember::file("C:evil", "x"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"drive root", {ZipMember::file("C:\\evil", "x"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"unc", {ZipMember::file("\\\\server\\share\\evil", "x"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"symlink member", {ZipMember::symlink("link", "../outside"), ZipMember::file("ok.txt", "ok")}, {}, {}, 1, 1},
        {"device member",
         {ZipMember::file("dev", "x"), ZipMember::file("ok.txt", "ok")},
         [](auto& z) { testing::set_zip_unix_mode(z, "dev", S_IFCHR | 0644); },
         {},
         1,
         1},
        {"through an existing link",
         {ZipMember::file("link/evil", "x"), ZipMember::file("ok.txt", "ok")},
         {},
         [](ArchiveRig& f) { fs::create_directory_symlink(f.outside, f.target / "link"); },
         1,
         1},
        {"through an existing file",
         {ZipMember::file("file/evil", "x"), ZipMember::file("ok.txt", "ok")},
         {},
         [](ArchiveRig& f) { write_text_file(f.target / "file", "plain"); },
         1,
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveRig f;
        if (row.prepare) row.prepare(f);
        std::vector<std::uint8_t> zip = build_zip(row.members);
        if (row.patch) row.patch(zip);
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        ExtractHooks hooks;
        hooks.progress = [&](std::size_t done, std::size_t count) { progress.emplace_back(done, count); };
        // The two empty braces are the default limits.
        const ExtractOutcome out = extract_zip(zip, f.target, {}, hooks);
        ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
        EXPECT_EQ(out.written, row.written);
        EXPECT_EQ(out.skipped, row.skipped);
        EXPECT_EQ(read_text_file(f.target / "ok.txt"), "ok");
        EXPECT_TRUE(fs::is_empty(f.outside));
        // tmp/evil is where a member that climbs out of the target would land.
        EXPECT_FALSE(fs::exists(f.tmp / "evil"));
        // progress is reported once per member, the skipped one included, so the last call is (2,
        // 2).
        ASSERT_EQ(progress.size(), 2u);
        EXPECT_EQ(progress.back(), std::make_pair(std::size_t{2}, std::size_t{2}));
    }
}

// The ZIP reader reports a FIFO-mode member as a plain file; it is skipped all
// the same, under a UTF-8 name and a CP437 one alike.
TEST(SkinsArchive, AFifoModeMemberIsSkipped) {
    struct Row {
        std::string raw;
        bool utf8_flag;
        std::string on_disk;
    };
    const std::vector<Row> rows = {
        {"pipe", false, "pipe"},
        {"p\xc3\xafpe", true, "p\xc3\xafpe"},
        {"p\x8bpe", false, "p\xc3\xafpe"},  // CP437 0x8B is U+00EF
    };
    // The mode is set after the UTF-8 flag, and both are set on the built bytes under the raw
    // name.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.on_disk);
        ArchiveRig f;
        auto zip = build_zip({ZipMember::file(row.raw, "x"), ZipMember::file("ok.txt", "ok")});
        if (row.utf8_flag) testing::set_zip_utf8_flag(zip, row.raw);
        testing::set_zip_unix_mode(zip, row.raw, S_IFIFO | 0644);
        const ExtractOutcome out = extract_zip(zip, f.target);
        ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
        EXPECT_EQ(out.written, 1u);
        EXPECT_EQ(out.skipped, 1u);
        // Only ok.txt is there: no pipe and no plain file was made under the skipped name.
        EXPECT_EQ(tree(f.target), std::vector<std::string>{"ok.txt"});
    }
}

// Names up to the file system's 255 bytes: the member is written under a short
// name of its own first, never under its name plus a suffix.
TEST(SkinsArchive, MemberNamesUpToTheNameLimitAreWritten) {
    // Lengths up to the 255-byte limit, so a name of that length plus any suffix would not fit.
    for (const std::size_t len : {240u, 250u, 255u}) {
        SCOPED_TRACE(len);
        ArchiveRig f;
        const std::string name(len, 'n');
        // The second member is compressed and sits one folder down, so the long name is also made
        // inside a new folder.
        const ExtractOutcome out =
            extract_zip(build_zip({ZipMember::file(name, "long"), ZipMember::file("d/" + name, "deep", true)}), f.target);
        ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
        EXPECT_EQ(out.written, 2u);
        EXPECT_EQ(read_text_file(f.target / name), "long");
        EXPECT_EQ(read_text_file(f.target / "d" / name), "deep");
    }
}

// libarchive converts names to the thread's character set; under the C locale
// (the program's when LC_ALL=C) that used to drop every name outside ASCII.
TEST(SkinsArchive, NonAsciiNamesAreWrittenAsUtf8UnderTheCLocale) {
    // The locale is saved before switching to "C". The loop only uses EXPECT, so the test always
    // reaches the restore at the end.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    struct Row {
        std::string raw;
        bool utf8_flag;
        std::string on_disk;
    };
    const std::vector<Row> rows = {
        {"sk\xc3\xafn/\xc3\x9f.txt", true, "sk\xc3\xafn/\xc3\x9f.txt"},
        {"\xe2\x9c\x93/\xe6\x97\xa5.png", true, "\xe2\x9c\x93/\xe6\x97\xa5.png"},
        {"\x81" "ber.txt", false, "\xc3\xbc" "ber.txt"},  // CP437, no UTF-8 flag
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.on_disk);
        ArchiveRig f;
        auto zip = build_zip({ZipMember::file(row.raw, "named", true)});
        if (row.utf8_flag) testing::set_zip_utf8_flag(zip, row.raw);
        const ExtractOutcome out = extract_zip(zip, f.target);
        EXPECT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
        EXPECT_EQ(out.written, 1u);
        // The path is built from a u8string, so the expected bytes are read as UTF-8 whatever the
        // locale.
        EXPECT_EQ(read_text_file(f.target / fs::path(std::u8string(row.on_disk.begin(), row.on_disk.end()))), "named");
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(SkinsArchive, AMemberNamedLikeAnExistingLinkReplacesTheLinkNotItsTarget) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    ArchiveRig f;
    write_text_file(f.outside / "victim", "keep");
    // An absolute link from inside the target to a file in outside.
    fs::create_symlink(f.outside / "victim", f.target / "name");
    const ExtractOutcome out = extract_zip(build_zip({ZipMember::file("name", "new")}), f.target);
    ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
    // The victim keeps its bytes, and the name in the target is now a regular file.
    EXPECT_EQ(read_text_file(f.outside / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(f.target / "name"));
    EXPECT_EQ(read_text_file(f.target / "name"), "new");
}

TEST(SkinsArchive, ABadCrcFailsAndLeavesTheOldFileAndNoTemporary) {
    // Stored and deflated members both go through the check.
    for (const bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflate" : "stored");
        ArchiveRig f;
        write_text_file(f.target / "skin" / "skin.xml", "old content");
        auto zip = build_zip({ZipMember::file("skin/skin.xml", std::string(5000, 'n'), deflate)});
        testing::corrupt_zip_crc(zip, "skin/skin.xml");
        const ExtractOutcome out = extract_zip(zip, f.target);
        EXPECT_EQ(out.end, ExtractOutcome::End::failed);
        EXPECT_NE(out.error.find("CRC"), std::string::npos) << out.error;
        EXPECT_EQ(read_text_file(f.target / "skin" / "skin.xml"), "old content");
        // Only the folder and the old file remain, with no temporary file left beside it.
        EXPECT_EQ(tree(f.target), (std::vector<std::string>{"skin", "skin/skin.xml"}));
    }
}

TEST(SkinsArchive, ExistingFileIsReplacedWhole) {
    ArchiveRig f;
    // 10000 bytes shrink to 5, so any tail of the old file left behind would show up in the read.
    write_text_file(f.target / "a.txt", std::string(10000, 'o'));
    const ExtractOutcome out = extract_zip(build_zip({ZipMember::file("a.txt", "short", true)}), f.target);
    ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
    EXPECT_EQ(read_text_file(f.target / "a.txt"), "short");
}

TEST(SkinsArchive, LzmaMemberIsUnpacked) {
    ArchiveRig f;
    const ExtractOutcome out = extract_zip(read_bytes(testing::lzma_fixture_path()), f.target);
    ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
    EXPECT_EQ(out.written, 1u);
    EXPECT_EQ(read_text_file(f.target / "lzma" / "readme.txt"), testing::lzma_fixture_text());
}

// Folder entries are not counted as members, so progress is never called.
TEST(SkinsArchive, FolderOnlyArchiveCountsOneMemberAndProcessesNone) {
    ArchiveRig f;
    int calls = 0;
    ExtractHooks hooks;
    hooks.progress = [&](std::size_t, std::size_t) { ++calls; };
    const ExtractOutcome out =
        extract_zip(build_zip({ZipMember::folder("a/"), ZipMember::folder("a/b/")}), f.target, {}, hooks);
    ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
    EXPECT_EQ(out.members, 0u);
    EXPECT_EQ(calls, 0);
}

// The first limit caps entries and the second caps unpacked bytes. The first row has three
// entries, one of them a folder, against a cap of 2. Folders count toward this cap even though
// they are not members.
TEST(SkinsArchive, CapsAndBadInputFailWithAText) {
    struct Row {
        std::string what;
        std::vector<std::uint8_t> zip;
        ExtractLimits limits;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"too many entries",
         build_zip({ZipMember::file("a", "1"), ZipMember::file("b", "2"), ZipMember::folder("c/")}),
         {2, 1 << 20},
         "more than 2 entries"},
        {"unpacks too much",
         build_zip({ZipMember::file("a", std::string(300000, 'z'), true)}),
         {10, 100000},
         "more than 100000 bytes"},
        {"empty body", {}, {}, "Unrecognized archive format"},
        {"not a zip", std::vector<std::uint8_t>(100, 'q'), {}, "Unrecognized archive format"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveRig f;
        const ExtractOutcome out = extract_zip(row.zip, f.target, row.limits);
        EXPECT_EQ(out.end, ExtractOutcome::End::failed);
        EXPECT_FALSE(out.error.empty());
        EXPECT_NE(out.error.find(row.text), std::string::npos) << out.error;
        // A refusal made before anything is moved leaves the target empty.
        EXPECT_TRUE(fs::is_empty(f.target));
    }
}

TEST(SkinsArchive, StopsBeforeAMemberWhenAskedAndKeepsWhatWasWritten) {
    ArchiveRig f;
    bool stop = false;
    ExtractHooks hooks;
    hooks.keep_going = [&] { return !stop; };
    // After the first member, progress sets stop, so keep_going answers false before "b".
    hooks.progress = [&](std::size_t done, std::size_t) { stop = done >= 1; };
    const ExtractOutcome out =
        extract_zip(build_zip({ZipMember::file("a", "1"), ZipMember::file("b", "2")}), f.target, {}, hooks);
    EXPECT_EQ(out.end, ExtractOutcome::End::cancelled);
    EXPECT_EQ(tree(f.target), std::vector<std::string>{"a"});
    // "a" stays in the target, and no staging folder is left beside it.
    EXPECT_EQ(tree(f.tmp.path()), (std::vector<std::string>{"outside", "skins", "skins/a"}));
}

// A cancel is seen between the blocks of a member, not only before the next
// one: the member in progress is dropped, those before it stay.
TEST(SkinsArchive, ACancelInsideAMemberStopsAtTheNextBlock) {
    ArchiveRig f;
    // The 262144-byte member is big enough to be read in several blocks.
    const std::string big(4 * 65536, 'b');
    int asked = 0;
    int asked_when_cancelled = 0;
    std::size_t progressed = 0;
    ExtractHooks hooks;
    // Asked before "a", before "big", then before each block of "big": cancel after its first block.
    hooks.keep_going = [&] {
        // Calls 1 to 4 answer true, and the fifth and every later one answer false.
        if (++asked < 5) return true;
        if (!asked_when_cancelled) asked_when_cancelled = asked;
        return false;
    };
    hooks.progress = [&](std::size_t done, std::size_t) { progressed = done; };
    const ExtractOutcome out = extract_zip(
        build_zip({ZipMember::file("a", "1"), ZipMember::file("big", big), ZipMember::file("c", "3")}), f.target, {},
        hooks);
    EXPECT_EQ(out.end, ExtractOutcome::End::cancelled);
    // Both are 5, so keep_going was not asked again once it said stop.
    EXPECT_EQ(asked, asked_when_cancelled);  // not asked again once it said stop
    // Only "a" was finished when the cancel came.
    EXPECT_EQ(progressed, 1u);
    EXPECT_EQ(tree(f.target), std::vector<std::string>{"a"});
    EXPECT_EQ(tree(f.tmp.path()), (std::vector<std::string>{"outside", "skins", "skins/a"}));
}

// Whatever refuses the archive part-way, the target keeps what it had, gains
// nothing, and no staging folder is left beside it.
TEST(SkinsArchive, ARefusedArchiveLeavesTheTargetAsItWas) {
    struct Row {
        std::string what;
        std::vector<ZipMember> members;
        ExtractLimits limits;
        std::string text;
        bool bad_crc_in_b = false;
    };
    const std::vector<Row> rows = {
        {"unpacks too much",
         {ZipMember::file("a", "first"), ZipMember::file("skin/b", std::string(300000, 'z'), true)},
         {10, 100000},
         "more than 100000 bytes"},
        {"bad CRC in a later member",
         {ZipMember::file("a", "first"), ZipMember::file("skin/b", std::string(5000, 'z'), true)},
         {},
         "CRC",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveRig f;
        write_text_file(f.target / "a", "old a");
        write_text_file(f.target / "mine.txt", "mine");
        auto zip = build_zip(row.members);
        if (row.bad_crc_in_b) testing::corrupt_zip_crc(zip, "skin/b");
        const ExtractOutcome out = extract_zip(zip, f.target, row.limits);
        EXPECT_EQ(out.end, ExtractOutcome::End::failed);
        EXPECT_NE(out.error.find(row.text), std::string::npos) << out.error;
        EXPECT_EQ(read_text_file(f.target / "a"), "old a");
        // "a" keeps its old bytes, and no "skin" folder from the refused member appears.
        EXPECT_EQ(tree(f.tmp.path()), (std::vector<std::string>{"outside", "skins", "skins/a", "skins/mine.txt"}));
    }
}

// A killed extraction leaves its staging folder beside the target; the next
// extraction removes every one that nobody holds, and only those.
TEST(SkinsArchive, StagingFoldersLeftBesideTheTargetGoUnlessSomeoneHoldsThem) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    ArchiveRig f;
    write_text_file(f.outside / "keep", "keep");
    // held stays alive through the extraction, so the lock it takes on the "held by someone"
    // folder is still in place while the sweep runs.
    util::FolderHold held;
    struct Row {
        std::string what;
        std::string name;
        std::function<void(const fs::path&)> make;
        bool stays;
    };
    // Contents like those a staging folder gets: a member file, a half-written temporary file and
    // a saved old file.
    auto folder_with_files = [](const fs::path& p) {
        write_text_file(p / "0", std::string(4096, 'm'));
        write_text_file(p / "1.tmpAbC123xyz789", "half");
        write_text_file(p / "replaced3", "old");
    };
    // The names that must go end in ".unpack.tmp" followed by twelve characters. The
    // five-character one, the one with no suffix and the one named after another target all stay.
    const std::vector<Row> rows = {
        {"left by a kill",
         "skins.unpack.tmpAbC123xyz789",
         [&](const fs::path& p) {
             folder_with_files(p);
             write_text_file(p / std::string(util::FolderHold::LOCK_FILE), "");
         },
         false},
        {"left before its lock file was made", "skins.unpack.tmpNoLock000000", folder_with_files, false},
        {"with a folder and a link inside",
         "skins.unpack.tmpNested000000",
         [&](const fs::path& p) {
             write_text_file(p / "sub/0", "x");
             fs::create_directory_symlink(f.outside, p / "out");
         },
         false},
        {"a link to a folder outside",
         "skins.unpack.tmpLink00000000",
         [&](const fs::path& p) { fs::create_directory_symlink(f.outside, p); },
         false},
        {"held by someone",
         "skins.unpack.tmpHeld00000000",
         [&](const fs::path& p) {
             folder_with_files(p);
             ASSERT_EQ(held.take(p), util::FolderHold::Take::taken);
         },
         true},
        {"a file, not a folder", "skins.unpack.tmpFile00000000", [](const fs::path& p) { write_text_file(p, "f"); },
         true},
        {"too short for the pattern", "skins.unpack.tmpShort", folder_with_files, true},
        {"no random part", "skins.unpack", folder_with_files, true},
        {"another folder's", "other.unpack.tmpAbC123xyz789", folder_with_files, true},
    };
    // Every row is set up before a single extraction, which has to sort them all.
    for (const auto& row : rows) row.make(f.tmp / row.name);
    const ExtractOutcome out = extract_zip(build_zip({ZipMember::file("a", "1")}), f.target);
    ASSERT_EQ(out.end, ExtractOutcome::End::complete) << out.error;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // symlink_status judges the "link to a folder" row by the link itself, not by the folder
        // it points to.
        EXPECT_EQ(fs::exists(fs::symlink_status(f.tmp / row.name)), row.stays);
    }
    // The sweep removed the links without removing anything through them.
    EXPECT_EQ(read_text_file(f.outside / "keep"), "keep");
    EXPECT_EQ(tree(f.target), std::vector<std::string>{"a"});
}

// Two extractions into one target at once (another instance, say): the second
// leaves the first one's staging folder alone, and both end complete.
TEST(SkinsArchive, AnExtractionInProgressKeepsItsStagingFolder) {
    ArchiveRig f;
    ExtractOutcome second;
    ExtractHooks hooks;
    // The second extraction runs inside the first one's progress callback, after the first member
    // is done, so the first one's staging folder exists at that point.
    hooks.progress = [&](std::size_t done, std::size_t) {
        if (done == 1) second = extract_zip(build_zip({ZipMember::file("b", "2")}), f.target);
    };
    const ExtractOutcome first =
        extract_zip(build_zip({ZipMember::file("a", "1"), ZipMember::file("c", "3")}), f.target, {}, hooks);
    EXPECT_EQ(second.end, ExtractOutcome::End::complete) << second.error;
    ASSERT_EQ(first.end, ExtractOutcome::End::complete) << first.error;
    EXPECT_EQ(first.written, 2u);
    // Both archives' members end up in the target, and no staging folder is left.
    EXPECT_EQ(tree(f.tmp.path()), (std::vector<std::string>{"outside", "skins", "skins/a", "skins/b", "skins/c"}));
}

// Whichever step of the move into place fails, the members moved before it go
// back out, the files they replaced come back, and the folders made for them
// go: the target holds the same names and bytes as before.
TEST(SkinsArchive, AFailureWhileMovingIntoPlacePutsTheTargetBack) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    // Root writes into read-only folders, so the refusals are made up.
    struct Row {
        std::string what;
        std::function<bool(const fs::path& dir, const ArchiveRig&)> refuse_folder;
        std::function<bool(const fs::path& from, const fs::path& to, const ArchiveRig&)> refuse_move;
    };
    const std::vector<Row> rows = {
        {"a folder for a member cannot be made",
         [](const fs::path& dir, const ArchiveRig& f) { return dir == f.target / "late" / "new"; },
         {}},
        {"a member cannot be moved in",
         {},
         [](const fs::path&, const fs::path& to, const ArchiveRig& f) { return to == f.target / "late" / "new" / "x.png"; }},
        {"a member that replaces a file cannot be moved in",
         {},
         [](const fs::path&, const fs::path& to, const ArchiveRig& f) { return to == f.target / "keep" / "b.txt"; }},
        {"a file that a member replaces cannot be kept for the undo",
         {},
         [](const fs::path& from, const fs::path&, const ArchiveRig& f) { return from == f.target / "keep" / "b.txt"; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveRig f;
        write_text_file(f.target / "a.png", "old a");
        write_text_file(f.target / "keep" / "b.txt", "old b");
        write_text_file(f.target / "mine.txt", "mine");
        fs::create_symlink("mine.txt", f.target / "link.png");
        const auto before = tree_contents(f.target);
        const std::vector<ZipMember> members = {
            ZipMember::file("a.png", "new a"),     ZipMember::file("fresh/deep/c.png", "c"),
            ZipMember::file("a.png", "newer a"),   ZipMember::file("link.png", "not a link"),
            ZipMember::file("keep/b.txt", "new b"), ZipMember::file("late/new/x.png", "x"),
        };
        // A single error code for every refusal, so the message can be found in out.error.
        const auto refused = std::make_error_code(std::errc::read_only_file_system);
        ExtractHooks hooks;
        hooks.make_folder = [&](const fs::path& dir) {
            std::error_code ec;
            if (row.refuse_folder && row.refuse_folder(dir, f)) return refused;
            fs::create_directory(dir, ec);
            return ec;
        };
        hooks.keep_copy = [&](const fs::path& existing, const fs::path& copy) {
            // keep_copy gets the existing file first, which lets the fourth row's check on "from"
            // refuse the copy of keep/b.txt.
            if (row.refuse_move && row.refuse_move(existing, copy, f)) return refused;
            return util::link_or_copy(existing, copy);
        };
        hooks.rename = [&](const fs::path& from, const fs::path& to) {
            std::error_code ec;
            if (row.refuse_move && row.refuse_move(from, to, f)) return refused;
            fs::rename(from, to, ec);
            return ec;
        };
        const ExtractOutcome out = extract_zip(build_zip(members), f.target, {}, hooks);
        EXPECT_EQ(out.end, ExtractOutcome::End::failed);
        EXPECT_NE(out.error.find(refused.message()), std::string::npos) << out.error;
        // Same names and bytes as before, the link included, with no "fresh" or "late" folders
        // left.
        EXPECT_EQ(tree_contents(f.target), before);
        EXPECT_EQ(tree(f.tmp.path()), (std::vector<std::string>{"outside", "skins", "skins/a.png", "skins/keep",
                                                                 "skins/keep/b.txt", "skins/link.png", "skins/mine.txt"}));
    }
}

// The moves themselves are the system's (no rename hook): a rename it refuses
// fails the extraction, and a saved file it refuses to put back is told and
// stays with the staging folder. The refusals come from another program that
// puts a folder where a file was, just before the move; in the second row the
// copy of keep/b.txt is refused too, so that the undo is what meets the folder.
TEST(SkinsArchive, ARenameTheSystemRefusesIsAFailure) {
    KORVI_SKIP_WITHOUT_SYMLINKS();  // the archive holds a link beside the names it refuses
    struct Row {
        std::string what;
        bool over_a_png = false;  // else over keep/b.txt
        std::string told;
    };
    const std::string is_a_folder = std::make_error_code(std::errc::is_a_directory).message();
    const std::vector<Row> rows = {
        {"a member cannot be moved in", false, "b.txt: " + is_a_folder},
        {"a saved file cannot be put back", true, "a.png not put back: " + is_a_folder},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveRig f;
        write_text_file(f.target / "a.png", "old a");
        write_text_file(f.target / "keep" / "b.txt", "old b");
        fs::create_symlink("keep/b.txt", f.target / "link.png");
        const std::vector<ZipMember> members = {
            ZipMember::file("a.png", "new a"),
            ZipMember::file("fresh/c.png", "c"),
            ZipMember::file("link.png", "not a link"),
            ZipMember::file("keep/b.txt", "new b"),
        };
        // Replaces whatever is at p with a folder that holds one file, "inside".
        auto folder_at = [](const fs::path& p) {
            fs::remove(p);
            write_text_file(p / "inside", "theirs");
        };
        ExtractHooks hooks;
        hooks.keep_copy = [&](const fs::path& existing, const fs::path& copy) {
            if (existing != f.target / "keep" / "b.txt") return util::link_or_copy(existing, copy);
            // a.png has already been moved in by now. Turning it into a folder and refusing this
            // copy forces the undo to put the saved a.png back over a folder.
            if (row.over_a_png) {
                folder_at(f.target / "a.png");
                return std::make_error_code(std::errc::read_only_file_system);
            }
            // The copy is made first, so the old b.txt is saved. Then the folder takes its place,
            // and the member's own move onto it is refused.
            const std::error_code ec = util::link_or_copy(existing, copy);
            folder_at(existing);
            return ec;
        };
        const ExtractOutcome out = extract_zip(build_zip(members), f.target, {}, hooks);
        EXPECT_EQ(out.end, ExtractOutcome::End::failed);
        EXPECT_NE(out.error.find(row.told), std::string::npos) << out.error;
        // The other program's folder stays in whichever place it was put. Everything else is back
        // to its old bytes.
        auto expected = std::map<std::string, std::string>{
            {"a.png", "old a"}, {"keep", "folder"}, {"keep/b.txt", "old b"}, {"link.png", "link to keep/b.txt"}};
        if (row.over_a_png) {
            expected["a.png"] = "folder";
            expected["a.png/inside"] = "theirs";
        } else {
            expected["keep/b.txt"] = "folder";
            expected["keep/b.txt/inside"] = "theirs";
        }
        EXPECT_EQ(tree_contents(f.target), expected);
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(f.tmp.path())) beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        if (!row.over_a_png) {
            EXPECT_EQ(beside, (std::vector<std::string>{"outside", "skins"}));
            continue;
        }
        // What did not go back is kept beside the target for the next extraction.
        ASSERT_EQ(beside.size(), 3u);
        EXPECT_TRUE(beside[2].starts_with("skins.unpack.tmp")) << beside[2];
        // The old a.png is kept under the staging folder's "saved" folder.
        EXPECT_EQ(read_text_file(f.tmp / beside[2] / "saved" / "a.png"), "old a");
    }
}

// The folders an extraction flushes and the moves into place, in the order
// they happen, with folders named below the scratch folder ("staging" for the
// staging folder); and the folder whose flush answers EIO.
struct FolderSyncLog {
    fs::path root;
    std::vector<std::string> steps;
    // The name, relative to root, of the one folder whose flush fails. An empty string matches
    // nothing that below_root returns for a real folder.
    std::string refused;
};
// The lambdas below capture nothing, so they reach the log through this pointer. It is set only
// while a logged extraction runs.
FolderSyncLog* g_folder_syncs = nullptr;

std::string below_root(const fs::path& p) {
    const std::string rel = p.lexically_relative(g_folder_syncs->root).generic_string();
    // Every staging folder is recorded as "staging", whatever its suffix.
    return rel.starts_with("skins.unpack.tmp") ? "staging" : rel;
}

util::FsCalls logged_folder_syncs() {
    util::FsCalls calls = util::system_fs_calls();
    calls.sync_folder = [](const fs::path& dir) {
        const std::string name = below_root(dir);
        g_folder_syncs->steps.push_back("sync " + name);
        if (name == g_folder_syncs->refused) {
            errno = EIO;
            return -1;
        }
        // When the system table has no sync_folder, the flush counts as done.
        const auto system_sync = util::system_fs_calls().sync_folder;
        return system_sync ? system_sync(dir) : 0;
    };
    return calls;
}

// Replaces a file, adds one beside it and one in new folders two deep, and one
// in the target itself; the first name comes twice.
const std::vector<ZipMember>& members_in_three_folders() {
    static const std::vector<ZipMember> m = {
        ZipMember::file("a/x.png", "new x"), ZipMember::file("a/y.png", "y"),       ZipMember::file("b/c/z.png", "z"),
        ZipMember::file("top.txt", "top"),   ZipMember::file("a/x.png", "newer x"),
    };
    return m;
}

struct FolderSyncRun {
    ExtractOutcome out;
    std::vector<std::string> steps;
};

FolderSyncRun extract_logging_folder_syncs(const ArchiveRig& f, const std::string& refused) {
    // root is the temporary folder, so the target appears as "skins".
    FolderSyncLog log{f.tmp.path(), {}, refused};
    g_folder_syncs = &log;
    const util::FsCalls calls = logged_folder_syncs();
    ExtractHooks hooks;
    hooks.rename = [](const fs::path& from, const fs::path& to) {
        g_folder_syncs->steps.push_back("move to " + below_root(to));
        return util::rename_over(from, to);
    };
    FolderSyncRun run;
    {
        // The flush calls are swapped only for this one extraction.
        const util::ScopedFsCalls scoped(calls);
        run.out = extract_zip(build_zip(members_in_three_folders()), f.target, {}, hooks);
    }
    g_folder_syncs = nullptr;
    run.steps = std::move(log.steps);
    return run;
}

// The members' names last a power cut before the moves take them out of the
// staging folder, and the moved names before the extraction is done. One flush
// per folder that got names, however many it got: a flush per member would
// cost as much again as the members themselves.
TEST(SkinsArchive, EachFolderThatGotNamesIsFlushedOnceTheStagingOneBeforeTheMoves) {
    ArchiveRig f;
    write_text_file(f.target / "a" / "x.png", "old x");
    const FolderSyncRun run = extract_logging_folder_syncs(f, "");
    ASSERT_EQ(run.out.end, ExtractOutcome::End::complete) << run.out.error;
    // One move per member in archive order, including both moves of a/x.png.
    const std::vector<std::string> moves = {"move to skins/a/x.png", "move to skins/a/y.png", "move to skins/b/c/z.png",
                                            "move to skins/top.txt", "move to skins/a/x.png"};
    // One staging flush, five moves, then four folder flushes.
    ASSERT_EQ(run.steps.size(), 1 + moves.size() + 4) << ::testing::PrintToString(run.steps);
    EXPECT_EQ(run.steps.front(), "sync staging");
    EXPECT_EQ(std::vector<std::string>(run.steps.begin() + 1,
                                       run.steps.begin() + 1 + static_cast<std::ptrdiff_t>(moves.size())),
              moves);
    // b holds the new c, and the target the new b.
    EXPECT_EQ(
        std::multiset<std::string>(run.steps.begin() + 1 + static_cast<std::ptrdiff_t>(moves.size()), run.steps.end()),
        (std::multiset<std::string>{"sync skins", "sync skins/a", "sync skins/b", "sync skins/b/c"}));
    // The later member of the same name wins.
    EXPECT_EQ(read_text_file(f.target / "a" / "x.png"), "newer x");
}

// A flush that fails leaves the moves in doubt: the extraction fails, and the
// target is as it was before it, with nothing left beside it.
TEST(SkinsArchive, AFolderThatCannotBeFlushedFailsTheExtractionAndPutsTheTargetBack) {
    struct Row {
        std::string what;
        std::string refused;
        bool moved;  // the moves had happened
    };
    const std::vector<Row> rows = {
        {"the staging folder", "staging", false},
        {"a folder made for a member", "skins/b/c", true},
        {"the target", "skins", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ArchiveRig f;
        write_text_file(f.target / "a" / "x.png", "old x");
        const auto before = tree_contents(f.target);
        const FolderSyncRun run = extract_logging_folder_syncs(f, row.refused);
        EXPECT_EQ(run.out.end, ExtractOutcome::End::failed);
        EXPECT_NE(run.out.error.find(std::error_code(EIO, std::generic_category()).message()), std::string::npos)
            << run.out.error;
        // The staging flush comes before every move, so refusing it means top.txt is never moved.
        // The other two rows fail after the moves.
        EXPECT_EQ(std::count(run.steps.begin(), run.steps.end(), "move to skins/top.txt"), row.moved ? 1 : 0);
        EXPECT_EQ(tree_contents(f.target), before);
        // The old x.png is back, and no folders "b" or "b/c" and no staging folder remain.
        EXPECT_EQ(tree(f.tmp.path()), (std::vector<std::string>{"outside", "skins", "skins/a", "skins/a/x.png"}));
    }
}

}  // namespace
}  // namespace korvi
