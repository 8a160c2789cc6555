/*
 * Tests for the Settings store, which loads a JSON file when constructed, converts each listed
 * key's value to its default's kind, normalises paths and keybindings, writes the defaults to a
 * missing file, and moves an unreadable one aside. Changes go in through set, set_no_save or
 * update; save produces the file text and flush reports whether it reached the disk. The actual
 * write goes through a FileWriter that tests can replace: RefusingDisk refuses writes, GatedDisk
 * holds them, and ThreadedDisk records which thread wrote. Tests check the exact file text, the
 * debug lines DebugCapture collects, and the failure reports; the store's destructor acts as a
 * last flush.
 */
#include "app/settings.h"
#include "app/settings_json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <csignal>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "settings_fixture.h"
#include "support/portable.h"
#include "support/test_paths.h"
#include "util/debug.h"
#include "util/fs.h"
#include "util/path_text.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;
using testing::write_text_file;

// The exact text written for a fresh file: two-space indent, keys in the listed order, and no
// newline after the closing brace. Its 29 keys match DEFAULTS().size() below. The defaults' kinds
// matter at load, because each file value is converted to them: 0 and 1 are integers, while true
// and false are booleans.
const char* const DEFAULT_FILE =
    "{\n"
    "  \"port\": \"\",\n"
    "  \"last_controller_type\": \"\",\n"
    "  \"skin_nes\": \"\",\n"
    "  \"skin_snes\": \"\",\n"
    "  \"skin_n64\": \"\",\n"
    "  \"skin_gamecube\": \"\",\n"
    "  \"skin_classiccontroller\": \"\",\n"
    "  \"skin_backgrounds\": {},\n"
    "  \"skins_dirs\": [],\n"
    "  \"n64_dz_en\": 0,\n"
    "  \"n64_dz\": 8,\n"
    "  \"gc_dz_en\": 0,\n"
    "  \"gc_dz\": 10,\n"
    "  \"gc_c_dz_en\": 0,\n"
    "  \"gc_c_dz\": 10,\n"
    "  \"show_adapter_menu\": 1,\n"
    "  \"adapter_menu_font_size\": 16,\n"
    "  \"show_counters\": 1,\n"
    "  \"force_legacy_mode\": 0,\n"
    "  \"force_low_baud\": 0,\n"
    "  \"show_startup_help\": true,\n"
    "  \"disable_update_check\": false,\n"
    "  \"disable_fw_update_check\": false,\n"
    "  \"skip_app_update_version\": \"\",\n"
    "  \"skip_fw_update_versions\": {},\n"
    "  \"skin_window_sizes\": {},\n"
    "  \"skin_bg_colors\": {},\n"
    "  \"keybindings\": [],\n"
    "  \"keybinds_enabled\": false\n"
    "}";

// The file's text as the store writes it here: CR LF line ends on Windows.
std::string native_lines(std::string_view text) {
    std::string out;
    for (char c : text) {
        // On Windows native_line_end() is CR LF, so each LF here becomes two bytes and the
        // comparison stays byte for byte; elsewhere the text is unchanged.
        if (c == '\n') out += native_line_end();
        else out.push_back(c);
    }
    return out;
}

TEST(Settings, FirstStartWritesTheDefaults) {
    TempDir dir;
    const fs::path path = dir / "sub" / "dir" / "settings.json";
    Settings s(path.string());
    // No flush comes before this read: the defaults, including the missing sub/dir folders, are on
    // disk once the constructor returns.
    EXPECT_EQ(read_text_file(path), native_lines(DEFAULT_FILE));
    EXPECT_EQ(DEFAULTS().size(), 29u);
    EXPECT_EQ(s.path(), path.string());
}

TEST(Settings, UnknownKeysSurviveBehindTheListedOnes) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    // Unknown keys, one of them nested and one a 40-digit integer, sit in the file around a listed
    // key.
    write_text_file(path, R"({"zzz_custom": {"keep": [1, " x "]}, "n64_dz": 9, "big": 1234567890123456789012345678901234567890})");
    Settings s(path.string());
    EXPECT_EQ(s.get("n64_dz"), 9);
    // The file is compared byte for byte, so it keeps its one-line layout and the key order it
    // had.
    EXPECT_EQ(read_text_file(path), R"({"zzz_custom": {"keep": [1, " x "]}, "n64_dz": 9, "big": 1234567890123456789012345678901234567890})")
        << "loading alone does not write an existing file";
    s.set("port", "COM3");
    ASSERT_TRUE(s.flush());
    // After a save, the listed keys come first in default order and carry the file's values
    // (n64_dz 9). The unknown keys follow in file order, with nested containers expanded one
    // indent level deeper. The big integer keeps all its digits.
    std::string expected = DEFAULT_FILE;
    // The 10 is the length of "port": "" and the 11 on the next line is the length of "n64_dz": 8,
    // so only those two entries are replaced.
    expected.replace(expected.find("\"port\": \"\""), 10, "\"port\": \"COM3\"");
    expected.replace(expected.find("\"n64_dz\": 8"), 11, "\"n64_dz\": 9");
    // size() - 2 cuts the default text's closing newline and brace, so a comma can follow
    // keybinds_enabled before the unknown keys are added and the brace is put back.
    expected.replace(expected.size() - 2, 2,
                     ",\n  \"zzz_custom\": {\n    \"keep\": [\n      1,\n      \" x \"\n    ]\n  },\n"
                     "  \"big\": 1234567890123456789012345678901234567890\n}");
    EXPECT_EQ(read_text_file(path), native_lines(expected));
    // A key first set later is appended after the unknown keys that were already there.
    s.set("later_key", 1);
    ASSERT_TRUE(s.flush());
    const std::string text = read_text_file(path);
    EXPECT_TRUE(text.ends_with(native_lines("1234567890123456789012345678901234567890,\n  \"later_key\": 1\n}"))) << text;
}

// One load case: the key, the raw JSON text written as its only entry, and the value get() must
// return.
struct LoadCase {
    std::string key;
    std::string file_value;  // JSON text
    Json expected;
};

TEST(Settings, FileValuesAreConvertedToTheKeysType) {
    const Json wcc_map = Json::object({{"a", "b"}, {"c", "d"}});
    // Integer keys (default 8): numeric strings are trimmed and parsed, floats are cut toward zero
    // (-8.9 gives -8), and non-numeric or out-of-range values fall back to 8, while INT64_MAX
    // fits. A boolean stays a boolean. Boolean keys follow truthiness: "false" is true, but "",
    // null and [] are false. String keys render other values as None, True, 8.0 and ['a', 1].
    const LoadCase cases[] = {
        {"n64_dz", "\"12\"", 12},
        {"n64_dz", "\" -3 \"", -3},
        {"n64_dz", "\"abc\"", 8},
        {"n64_dz", "true", true},
        {"n64_dz", "8.9", 8},
        {"n64_dz", "-8.9", -8},
        {"n64_dz", "1e300", 8},
        {"n64_dz", "1e400", 8},
        {"n64_dz", "1234567890123456789012345678901234567890", 8},
        {"n64_dz", "\"1234567890123456789012345678901234567890\"", 8},
        {"n64_dz", "9223372036854775807", INT64_MAX},
        {"n64_dz", "null", 8},
        {"n64_dz", "[1]", 8},
        {"n64_dz", "\"12.5\"", 8},
        {"n64_dz", "\"1_2\"", 8},
        {"show_startup_help", "0", false},
        {"show_startup_help", "\"false\"", true},
        {"show_startup_help", "\"\"", false},
        {"show_startup_help", "null", false},
        {"show_startup_help", "[]", false},
        {"disable_update_check", "2.5", true},
        {"disable_update_check", "{\"a\": 1}", true},
        {"port", "null", "None"},
        {"port", "5", "5"},
        {"port", "true", "True"},
        {"port", "8.0", "8.0"},
        {"port", "-2", "-2"},
        {"port", "[\"a\", 1]", "['a', 1]"},
        {"skin_nes", "null", "None"},
        {"skin_nes", "\"skins//NES/\"", "skins/NES"},
        {"skin_backgrounds", "[]", Json::object()},
        {"skin_backgrounds", "\"\"", Json::object()},
        {"skin_backgrounds", "[[\"a\", \"b\"], \"cd\", {\"a\": 1, \"z\": 2}]", Json::object({{"a", "z"}, {"c", "d"}})},
        {"skin_backgrounds", "[[\"a\", \"b\"], [1]]", Json::object()},
        {"skin_backgrounds", "[[[1], \"b\"]]", Json::object()},
        {"skin_backgrounds", "\"ab\"", Json::object()},
        {"skin_backgrounds", "5", Json::object()},
        {"skip_fw_update_versions", "[[5, 6], [null, 1]]", Json::object({{"5", "6"}})},
        {"skins_dirs", "\"ab\"", Json::array({"a", "b"})},
        {"skins_dirs", "{\"x\": 1, \"skins/\": 2}", Json::array({"x", "skins"})},
        {"skins_dirs", "3", Json::array()},
        {"keybindings", "{\"a\": 1}", Json::array()},
        {"skin_bg_colors", "{\"k:v\": [1, 2, 3]}", Json::object({{"k:v", Json::array({1, 2, 3})}})},
        {"skin_window_sizes", "{\"k:v\": 1e400}", Json::object({{"k:v", make_raw_number("1e400")}})},
    };
    // Each case gets its own folder and a file holding only that one key, so no earlier case's
    // value can leak in.
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path path = dir / "settings.json";
        write_text_file(path, "{\"" + c.key + "\": " + c.file_value + "}");
        Settings s(path.string());
        EXPECT_EQ(s.get(c.key).dump(), c.expected.dump()) << c.key << " = " << c.file_value;
        // The kind is compared as well as the dumped text, so a value whose text matches but whose
        // kind differs still fails.
        EXPECT_EQ(s.get(c.key).type(), c.expected.type()) << c.key << " = " << c.file_value;
    }
}

TEST(Settings, ABooleanIntegerIsWrittenBackAsABoolean) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    write_text_file(path, R"({"n64_dz": true})");
    Settings s(path.string());
    ASSERT_TRUE(s.save());
    ASSERT_TRUE(s.flush());
    // A boolean in an integer key is written back as true and not as 1. The trailing comma is
    // there because n64_dz is not the last key.
    EXPECT_NE(read_text_file(path).find("\"n64_dz\": true,"), std::string::npos);
    EXPECT_EQ(s.get_int("n64_dz"), 1);
}

TEST(Settings, RepeatedKeyCountsOnceWithItsLastValue) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    write_text_file(path, R"({"x": 1, "port": "A", "x": 2, "port": "B"})");
    Settings s(path.string());
    // A duplicated key is stored once, and its later value wins.
    EXPECT_EQ(s.get("port"), "B");
    EXPECT_EQ(s.get("x"), 2);
}

TEST(Settings, UnreadableFileIsMovedAsideNeverOverwritingAnOlderCopy) {
    // Each of these is refused at load: empty text, a byte-order mark before valid JSON, a
    // top-level array or string, truncated JSON, and a string holding a byte that is not valid
    // UTF-8.
    const std::string bad_contents[] = {"", "\xEF\xBB\xBF{\"port\": \"COM1\"}", "[1, 2]", "{\"port\": ", "\"text\"",
                                        "{\"port\": \"\xFF\"}"};
    for (const auto& content : bad_contents) {
        TempDir dir;
        const fs::path path = dir / "settings.json";
        // An existing .bad file is taken, so the unreadable file must go to the next free name,
        // .bad.1, and leave the older copy untouched.
        write_text_file(dir / "settings.json.bad", "older copy");
        write_text_file(path, content);
        DebugCapture debug;
        Settings s(path.string());
        EXPECT_TRUE(debug.has_prefix("[Settings] Load error: ")) << content;
        EXPECT_EQ(s.get("port"), "") << content;
        EXPECT_EQ(read_text_file(dir / "settings.json.bad"), "older copy") << content;
        EXPECT_EQ(read_text_file(dir / "settings.json.bad.1"), content) << content;
        // After moving the bad file aside, the store writes the defaults in its place, and
        // get("port") returns the default empty string.
        EXPECT_EQ(read_text_file(path), native_lines(DEFAULT_FILE)) << content;
        EXPECT_EQ(s.unreadable_kept_as(), (dir / "settings.json.bad.1").string()) << content;
    }
    TempDir dir;
    write_text_file(dir / "settings.json", "nonsense");
    Settings s((dir / "settings.json").string());
    // With no older copy in the way, the first name tried is plain .bad.
    EXPECT_EQ(read_text_file(dir / "settings.json.bad"), "nonsense");
    EXPECT_EQ(s.unreadable_kept_as(), (dir / "settings.json.bad").string());
    // The next load reads the defaults it wrote: nothing was kept this time.
    s.load();
    // unreadable_kept_as reports only the most recent load. This load read the defaults file that
    // had just been written.
    EXPECT_EQ(s.unreadable_kept_as(), std::nullopt);
}

TEST(Settings, NothingIsKeptAsideFromAReadableOrMissingFile) {
    for (const bool exists : {false, true}) {
        TempDir dir;
        if (exists) write_text_file(dir / "settings.json", R"({"port": "COM1"})");
        Settings s((dir / "settings.json").string());
        // Both a missing file and a readable one leave unreadable_kept_as empty.
        EXPECT_EQ(s.unreadable_kept_as(), std::nullopt) << exists;
    }
}

TEST(Settings, ADirectoryAtThePathIsLeftAloneAndEveryWriteFails) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    fs::create_directories(path);
    DebugCapture debug;
    // A directory at the path cannot be read. It is neither moved aside nor replaced, and the
    // store runs on its defaults in memory.
    Settings s(path.string());
    EXPECT_TRUE(debug.has_prefix("[Settings] Load error: "));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(dir / "settings.json.bad"));
    EXPECT_EQ(s.unreadable_kept_as(), std::nullopt) << "nothing was moved";
    EXPECT_EQ(s.get("n64_dz"), 8);
    debug.lines.clear();
    // save succeeds because it only produces the text; flush then reports the failed disk write
    // and logs a save error.
    EXPECT_TRUE(s.save()) << "the content itself is writable";
    EXPECT_FALSE(s.flush());
    EXPECT_TRUE(debug.has_prefix("[Settings] Save error: "));
    debug.lines.clear();
    s.set("port", "COM9");
    // A later set fails the same way, but the value stays in memory.
    EXPECT_FALSE(s.flush());
    EXPECT_TRUE(debug.has_prefix("[Settings] Save error: "));
    EXPECT_EQ(s.get("port"), "COM9") << "the value stays in memory";
}

// The render thread tells the user of these: the file they were for, and why.
TEST(Settings, AFailedWriteIsCountedWithItsFileAndReason) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    // The flag is shared because the store keeps a copy of the writer, which may run on another
    // thread. The test still flips it from outside.
    auto disk_full = std::make_shared<std::atomic<bool>>(false);
    Settings s(path.string(), [disk_full](const fs::path& p, std::string_view text) {
        // A FileWriter returns util::FileResult; a false result carries the reason that
        // write_failure reports.
        if (disk_full->load()) return util::FileResult{false, "No space left on device"};
        return util::write_file_atomic(p, text);
    });
    EXPECT_EQ(s.failed_writes(), 0u);
    EXPECT_EQ(s.write_failure(), std::nullopt);
    disk_full->store(true);
    s.set("port", "COM9");
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.failed_writes(), 1u);
    // The failure message is the absolute path in UTF-8 text, a colon and a space, and then the
    // writer's reason.
    EXPECT_EQ(s.write_failure(), util::u8_text(fs::absolute(path)) + ": No space left on device");
    disk_full->store(false);
    s.set("port", "COM3");
    EXPECT_TRUE(s.flush());
    // failed_writes only counts up; a later successful write clears write_failure but not the
    // count.
    EXPECT_EQ(s.failed_writes(), 1u) << "a count of failures, never taken back";
    EXPECT_EQ(s.write_failure(), std::nullopt) << "the newest write went through";
}

// The port a file's text holds.
std::string port_in(const std::string& file_text) {
    // A parse failure gives "<unreadable>" in place of a port, so a broken file shows up as a
    // failed comparison and never throws.
    const auto parsed = parse_settings_json(file_text);
    return parsed ? (*parsed)["port"].get<std::string>() : "<unreadable>";
}

// A folder the user can make read-only and writable again; counts the writes tried.
struct RefusingDisk {
    // Both counters sit behind shared pointers, so every copy of the writer that the store keeps
    // sees the test's changes.
    std::shared_ptr<std::atomic<bool>> refusing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> tries = std::make_shared<std::atomic<int>>(0);
    FileWriter writer() const {
        return [refusing = refusing, tries = tries](const fs::path& p, std::string_view text) {
            // Every call counts, including retries and the constructor's first write of the
            // defaults.
            ++*tries;
            if (refusing->load()) return util::FileResult{false, "Permission denied"};
            return util::write_file_atomic(p, text);
        };
    }
};

// A change made while the folder refused writes reaches the file once it takes
// them again, with no further change: at a flush, and at the store's end (quit).
TEST(Settings, AChangeThatFailedToSaveIsWrittenOnceTheFolderTakesItAgain) {
    enum class Then { flush, destroy };
    for (const Then then : {Then::flush, Then::destroy}) {
        const char* name = then == Then::flush ? "flush" : "destroy";
        TempDir dir;
        const fs::path path = dir / "settings.json";
        RefusingDisk disk;
        {
            // The constructor writes the defaults here while writes are still accepted.
            Settings s(path.string(), disk.writer());
            disk.refusing->store(true);
            s.set("port", "COM4");
            EXPECT_FALSE(s.flush()) << name;
            EXPECT_EQ(s.failed_writes(), 1u) << name;
            disk.refusing->store(false);
            // In the destroy case nothing flushes here; the store's destructor at the end of the
            // scope must write COM4 with no further change made.
            if (then == Then::flush) {
                EXPECT_TRUE(s.flush()) << name;
                EXPECT_EQ(s.write_failure(), std::nullopt) << name;
                EXPECT_EQ(port_in(read_text_file(path)), "COM4") << name;
            }
        }
        // Both paths must leave COM4 in the file: once by the second flush, once by the
        // destructor.
        EXPECT_EQ(port_in(read_text_file(path)), "COM4") << name;
    }
}

// A folder that stays read-only: each flush tries the write once more and says false, never loops.
TEST(Settings, AFlushThatFailsAgainAnswersFalseAfterOneMoreTry) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    RefusingDisk disk;
    Settings s(path.string(), disk.writer());
    const std::string before = read_text_file(path);
    // The count is reset after the constructor's own write of the defaults, so only the writes
    // after this change are counted.
    disk.refusing->store(true);
    *disk.tries = 0;
    s.set("port", "COM4");
    EXPECT_FALSE(s.flush());
    // The change's own write fails, and the flush tries it once more.
    EXPECT_EQ(disk.tries->load(), 2) << "the write and one retry";
    EXPECT_FALSE(s.flush());
    // A second flush adds exactly one more try; it does not retry in a loop.
    EXPECT_EQ(disk.tries->load(), 3) << "one more try per flush";
    // Three tries for one change still count as one failure.
    EXPECT_EQ(s.failed_writes(), 1u) << "one change the user is told of once";
    EXPECT_EQ(s.write_failure(), util::u8_text(fs::absolute(path)) + ": Permission denied");
    EXPECT_EQ(read_text_file(path), before);
    EXPECT_EQ(s.get("port"), "COM4") << "the value stays in memory";
}

TEST(Settings, FoldersOutsideAsciiAreWrittenAndReadBack) {
    TempDir dir;
    for (const std::string name : {"Spieler Ä", "Игрок", "日本"}) {
        // u8_text and u8_path move between UTF-8 strings and filesystem paths, so these names
        // survive on platforms whose native paths are not UTF-8.
        const std::string file = util::u8_text(dir / name / "Korvi" / "settings.json");
        {
            Settings s(file);
            s.set("port", "COM7");
            EXPECT_TRUE(s.flush()) << name;
        }
        EXPECT_TRUE(fs::is_regular_file(util::u8_path(file))) << name;
        EXPECT_EQ(Settings(file).get("port"), "COM7") << name;
    }
}

TEST(Settings, GetAndIndexReadDefaults) {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    // An unknown key reads as null through both [] and get without a fallback.
    EXPECT_TRUE(s["no_such_key"].is_null());
    EXPECT_TRUE(s.get("no_such_key").is_null());
    EXPECT_EQ(s.get("no_such_key", 7), 7);
    s.set_no_save("port", "COM4");
    EXPECT_EQ(s.get("port", "other"), "COM4");
    EXPECT_EQ(s["port"], "COM4");
    EXPECT_EQ(s.get_string("port"), "COM4");
    // The typed getters return their fallback when the stored kind differs: an integer asked for
    // as a string gives "fb", and a string asked for as an integer gives -1.
    EXPECT_EQ(s.get_string("n64_dz", "fb"), "fb");
    EXPECT_EQ(s.get_int("gc_dz"), 10);
    EXPECT_EQ(s.get_int("port", -1), -1);
    EXPECT_TRUE(s.get_bool("show_startup_help"));
    // A stored false wins over the fallback true; the fallback is used only when the key is
    // missing.
    EXPECT_FALSE(s.get_bool("keybinds_enabled", true));
    EXPECT_TRUE(s.get_bool("missing", true));
}

TEST(Settings, ReadersGetCopies) {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    // Changing the returned copy must not reach the store, and changing the source after
    // set_no_save must not either.
    Json dirs = s.get("skins_dirs");
    dirs.push_back("x");
    EXPECT_EQ(s.get("skins_dirs"), Json::array());
    Json value = Json::array({"a"});
    s.set_no_save("skins_dirs", value);
    value.push_back("b");
    EXPECT_EQ(s.get("skins_dirs"), Json::array({"a"}));
}

TEST(Settings, BatchedChangesReachTheFileTogether) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    Settings s(path.string());
    s.set_no_save("port", "COM1");
    s.set_no_save("n64_dz", 20);
    // set_no_save changes memory only; the file still holds the defaults until save.
    EXPECT_EQ(read_text_file(path), native_lines(DEFAULT_FILE));
    ASSERT_TRUE(s.save());
    ASSERT_TRUE(s.flush());
    Settings reread(path.string());
    EXPECT_EQ(reread.get("port"), "COM1");
    EXPECT_EQ(reread.get("n64_dz"), 20);

    // A later set writes the whole content, so the earlier gc_dz change made with set_no_save
    // reaches the file too.
    s.set_no_save("gc_dz", 3);
    s.set("gc_c_dz", 4);
    ASSERT_TRUE(s.flush());
    Settings again(path.string());
    EXPECT_EQ(again.get("gc_dz"), 3);
    EXPECT_EQ(again.get("gc_c_dz"), 4);
}

TEST(Settings, AssignmentNormalises) {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    // At assignment, each skins_dirs entry is trimmed and stripped of "./" and the trailing slash.
    // The empty entry is dropped, and the duplicate "skins" is kept.
    s.set("skins_dirs", Json::array({" ./skins/ ", "", "skins"}));
    EXPECT_EQ(s.get("skins_dirs"), Json::array({"skins", "skins"}));
    s.set_no_save("skin_bg_colors", Json::object({{"a:b", Json::array({999, -1, "7"})}}));
    // Colour parts are clamped to 0..255, and the numeric string "7" becomes the number 7.
    EXPECT_EQ(s.get("skin_bg_colors"), Json::object({{"a:b", Json::array({255, 0, 7})}}));
}

TEST(Settings, NonAsciiIsEscapedAndReadsBack) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    Settings s(path.string());
    const std::string name = "/home/j\xC3\xBCrgen/Sk\xC3\xAEns \xF0\x9F\x8E\xAE";
    s.set("skins_dirs", Json::array({name}));
    ASSERT_TRUE(s.flush());
    const std::string text = read_text_file(path);
    EXPECT_NE(text.find("\"/home/j\\u00fcrgen/Sk\\u00eens \\ud83c\\udfae\""), std::string::npos);
    for (const char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80);
    Settings reread(path.string());
    EXPECT_EQ(reread.get("skins_dirs"), Json::array({name}));
}

TEST(Settings, AcceptsAnyLayoutAndLineEnds) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    // CR LF line ends, tabs and spaces around the colon are all accepted at load.
    write_text_file(path, "{\r\n\"port\":\"COM2\",\r\n\t\"keybinds_enabled\" : true}\r\n");
    Settings s(path.string());
    EXPECT_EQ(s.get("port"), "COM2");
    EXPECT_EQ(s.get("keybinds_enabled"), true);
}

TEST(Settings, LoadNormalisesTheStoredForms) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    // This file holds an empty skin dir, doubled and trailing slashes, a keybinding with an extra
    // field and one that is not an object, a blank background key, and a null value.
    write_text_file(path, R"({"skins_dirs": ["", "a//b/"], "keybindings": [{"ctrl_type": "NES", "buttons": ["A"], "key": "X", "junk": 1}, 5],
        "skin_backgrounds": {"  ": "x", "s/./t": null}})");
    Settings s(path.string());
    EXPECT_EQ(s.get("skins_dirs"), Json::array({"a/b"}));
    // Keybindings are lower-cased and given name and enabled. The unknown field is dropped, and so
    // is the entry that is not an object.
    EXPECT_EQ(s.get("keybindings").dump(),
              R"([{"ctrl_type":"nes","buttons":["a"],"key":"x","name":"","enabled":true}])");
    // The blank key is dropped, "s/./t" becomes "s/t", and null becomes an empty string.
    EXPECT_EQ(s.get("skin_backgrounds"), Json::object({{"s/t", ""}}));
}

// Several threads appending to one list: with update() none of the appends is lost.
TEST(Settings, UpdateIsAtomicAcrossThreads) {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    constexpr int threads = 4, per_thread = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&s, t] {
            for (int i = 0; i < per_thread; ++i) {
                // update runs the read, change and store as one step under the store's lock; a get
                // then a set from four threads could lose appends.
                s.update("skins_dirs", [&](Json& v) { v.push_back("d" + std::to_string(t) + "_" + std::to_string(i)); });
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(s.get("skins_dirs").size(), static_cast<std::size_t>(threads * per_thread));
    ASSERT_TRUE(s.flush());
    Settings reread((dir / "settings.json").string());
    EXPECT_EQ(reread.get("skins_dirs").size(), static_cast<std::size_t>(threads * per_thread));
}

TEST(Settings, UpdateStartsFromTheDefaultForANewKey) {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    // For a listed key the callback starts from the default (an empty array), and the result is
    // normalised afterwards, so "N64" comes back lower-cased.
    EXPECT_TRUE(s.update("keybindings", [](Json& v) {
        EXPECT_EQ(v, Json::array());
        v.push_back(Json::object({{"ctrl_type", "N64"}, {"buttons", Json::array({"A"})}, {"key", "F1"}}));
    }));
    EXPECT_EQ(s.get("keybindings")[0]["ctrl_type"], "n64");
    EXPECT_TRUE(s.update("new_key", [](Json& v) {
        // A key with no default starts the callback as null.
        EXPECT_TRUE(v.is_null());
        v = 3;
    }));
    EXPECT_EQ(s.get("new_key"), 3);
}



// A disk that holds each write until the test opens it; what was written is kept in order.
class GatedDisk {
public:
    // The writer keeps a pointer to this object, so the GatedDisk must outlive the Settings using
    // it. The tests declare it first for that reason.
    FileWriter writer() {
        return [this](const fs::path& path, std::string_view text) {
            std::unique_lock lock(_m);
            ++_waiting;
            _cv.notify_all();
            // While the gate is closed, the write waits here; _waiting lets the test see that a
            // write is being held.
            _cv.wait(lock, [&] { return _open; });
            --_waiting;
            // The text is recorded only once the gate opens, so written lists the writes in the
            // order they passed.
            written.emplace_back(text);
            return util::write_file_atomic(path, text);
        };
    }
    void close() {
        std::lock_guard lock(_m);
        _open = false;
    }
    void open() {
        std::lock_guard lock(_m);
        _open = true;
        _cv.notify_all();
    }
    // Returns once at least one write is parked at the gate, so the test knows the store is inside
    // a write.
    void wait_for_a_held_write() {
        std::unique_lock lock(_m);
        _cv.wait(lock, [&] { return _waiting > 0; });
    }
    std::vector<std::string> written;  // read once every writer has finished

private:
    std::mutex _m;
    std::condition_variable _cv;
    bool _open = true;
    int _waiting = 0;
};

// The render thread reads settings on every pass; a slow flush must not stall it.
TEST(Settings, ReadersDoNotWaitForASlowDisk) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    GatedDisk disk;
    Settings s(path.string(), disk.writer());
    // Closing the gate after construction lets the defaults write pass, while the saver's write is
    // held.
    disk.close();
    std::thread saver([&] { s.set("port", "COM5"); });
    // From here on the saver's write is held inside the writer, so the reader below runs during
    // the slow write.
    disk.wait_for_a_held_write();
    auto reader = std::async(std::launch::async, [&] {
        // Changing another key and reading both must finish without waiting for the held write.
        s.set_no_save("n64_dz", 3);
        return s.get_string("port") + " " + std::to_string(s.get_int("n64_dz"));
    });
    // Only a guard against hanging: a reader blocked behind the write never gets ready.
    const bool answered = reader.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    disk.open();
    saver.join();
    ASSERT_TRUE(answered) << "a reader waited for the disk";
    // The reader already sees COM5, so the value was stored before the write began.
    EXPECT_EQ(reader.get(), "COM5 3");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(port_in(read_text_file(path)), "COM5");
}

// Three saves meet one slow write: the file ends with the newest content and never goes back.
TEST(Settings, TheNewestContentWinsOnTheDisk) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    GatedDisk disk;
    Settings s(path.string(), disk.writer());
    // Drops the text of the constructor's defaults write, so written holds only the saves below.
    disk.written.clear();
    disk.close();
    std::vector<std::thread> savers;
    savers.emplace_back([&] { s.set("port", "A"); });
    disk.wait_for_a_held_write();
    // B and C are set one after the other, each awaited through get before the next starts, while
    // A's write is still held.
    for (const char* port : {"B", "C"}) {
        savers.emplace_back([&s, port] { s.set("port", port); });
        while (s.get_string("port") != port) std::this_thread::yield();  // stored and serialised
    }
    disk.open();
    for (auto& t : savers) t.join();
    ASSERT_TRUE(s.flush());
    std::vector<std::string> ports;
    for (const auto& text : disk.written) ports.push_back(port_in(text));
    // Only two writes pass the gate: A's held write, then one carrying the newest content. B was
    // stored but never got a write of its own.
    EXPECT_EQ(ports, (std::vector<std::string>{"A", "C"})) << "B's content is in C's write";
    EXPECT_EQ(port_in(read_text_file(path)), "C");
}

// Records which thread each write runs on. A write off the caller's thread waits
// while the gate is closed; one on it never does, so the old inline write could not hang.
class ThreadedDisk {
public:
    FileWriter writer() {
        return [this](const fs::path& path, std::string_view text) {
            std::unique_lock lock(_m);
            // _caller is the thread that built the disk, which is the test thread. A write there
            // is counted and never waits.
            if (std::this_thread::get_id() == _caller) {
                ++on_caller;
            } else {
                // A write on any other thread waits at the gate, as in GatedDisk.
                _cv.wait(lock, [&] { return _open; });
            }
            written.emplace_back(text);
            return util::write_file_atomic(path, text);
        };
    }
    void close() {
        std::lock_guard lock(_m);
        _open = false;
        // Closing also resets the records, so counts made during construction do not mix with the
        // burst's.
        on_caller = 0;
        written.clear();
    }
    void open() {
        std::lock_guard lock(_m);
        _open = true;
        _cv.notify_all();
    }
    int on_caller = 0;
    std::vector<std::string> written;  // read after a flush

private:
    const std::thread::id _caller = std::this_thread::get_id();
    std::mutex _m;
    std::condition_variable _cv;
    bool _open = true;
};

// A window drag changes a setting on every event: the drawing thread never writes
// the file, the burst reaches the disk once or twice, and a flush leaves the last value.
TEST(Settings, ABurstOfChangesCostsTheCallerNoDiskWrite) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    ThreadedDisk disk;
    Settings s(path.string(), disk.writer());
    disk.close();
    for (int i = 0; i < 100; ++i) {
        const std::string port = "COM" + std::to_string(i);
        // The burst alternates between set and update, so both paths are checked for writing off
        // the caller's thread.
        if (i % 2 == 0) {
            s.set("port", port);
        } else {
            EXPECT_TRUE(s.update("port", [&](Json& v) { v = port; }));
        }
        ASSERT_EQ(s.get_string("port"), port) << "a read right after a change sees it";
    }
    disk.open();
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(disk.on_caller, 0) << "writes made on the changing thread";
    ASSERT_FALSE(disk.written.empty());
    // At most one write may take an earlier content before the gate opens; after that, the writer
    // takes the newest content.
    EXPECT_LE(disk.written.size(), 2u) << "the writer takes the newest content";
    EXPECT_EQ(port_in(disk.written.back()), "COM99");
    EXPECT_EQ(port_in(read_text_file(path)), "COM99");
}

// The destructor is the last flush: nothing stored before it is lost.
TEST(Settings, TheLastChangeReachesTheDiskBeforeTheStoreGoes) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    {
        Settings s(path.string());
        // Twenty quick saves with no flush: the destructor must still leave the last value, 19.
        for (int i = 0; i < 20; ++i) s.set("n64_dz", i);
    }
    EXPECT_EQ(Settings(path.string()).get("n64_dz"), 19);
}

// A value nested this many containers deep below the top-level object.
Json nested(int levels) {
    Json v = 1;
    // Each round wraps the value in one more array: nested(2) is [[1]], two containers below the
    // top-level object.
    for (int i = 0; i < levels; ++i) v = Json::array({std::move(v)});
    return v;
}

// Whatever the store writes, its reader accepts at the next start; else the last good file stays.
TEST(Settings, NeverWritesWhatItsReaderRefuses) {
    struct Case {
        const char* name;
        Json value;
        bool writable;
    };
    // Accepted at load at a third of the limit, it triples when written with escapes.
    std::string wide;
    // For a limit L, L/6+1 copies of a two-byte character take about L/3 bytes. Each is written as
    // a six-character escape, so the output exceeds L.
    for (std::size_t i = 0; i < SETTINGS_MAX_BYTES / 6 + 1; ++i) wide += "\xC3\xA9";
    const Case cases[] = {
        {"deepest accepted", nested(SETTINGS_MAX_DEPTH - 1), true},
        {"one level deeper", nested(SETTINGS_MAX_DEPTH), false},
        {"escapes past the size limit", wide, false},
        {"plain text past the size limit", std::string(SETTINGS_MAX_BYTES, 'x'), false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = dir / "settings.json";
        Settings s(path.string());
        s.set("port", "COM1");
        ASSERT_TRUE(s.flush());
        const std::string good = read_text_file(path);
        DebugCapture debug;
        s.set_no_save("notes", c.value);
        // save refuses content that its reader would refuse, so both save and flush answer false,
        // and a save error is logged.
        EXPECT_EQ(s.save(), c.writable) << c.name;
        EXPECT_EQ(s.flush(), c.writable) << c.name;
        EXPECT_EQ(debug.has_prefix("[Settings] Save error: "), !c.writable) << c.name;
        if (!c.writable) {
            // A refused save leaves the last good file byte for byte.
            EXPECT_EQ(read_text_file(path) == good, true) << c.name << ": the last good file stays";
        }
        debug.lines.clear();
        Settings reread(path.string());
        EXPECT_FALSE(debug.has_prefix("[Settings] Load error: ")) << c.name;
        EXPECT_EQ(reread.get("port"), "COM1") << c.name;
        // The value read back equals the one set only for the writable cases; the others keep the
        // last good file, which has no notes.
        EXPECT_EQ(reread.get("notes") == c.value, c.writable) << c.name;
    }
}

// A file the reader accepted must not turn into one it refuses just by being saved again.
TEST(Settings, ALargeFileAcceptedAtLoadIsNotRewrittenPastTheLimit) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    std::string file = "{\"notes\": \"";
    // The file holds about a third of the limit in raw UTF-8 bytes, so it is accepted at load, but
    // its escaped form would pass the limit.
    for (std::size_t i = 0; i < SETTINGS_MAX_BYTES / 6 + 1; ++i) file += "\xC3\xA9";
    file += "\"}";
    write_text_file(path, file);
    DebugCapture debug;
    Settings s(path.string());
    EXPECT_FALSE(debug.has_prefix("[Settings] Load error: "));
    s.set("port", "COM7");
    // Any save of this content would grow past the limit, so the flush fails and logs a save
    // error.
    EXPECT_FALSE(s.flush());
    EXPECT_TRUE(debug.has_prefix("[Settings] Save error: "));
    EXPECT_FALSE(s.save());
    // The file on disk stays exactly as the user wrote it.
    EXPECT_TRUE(read_text_file(path) == file);
    EXPECT_EQ(s.get("port"), "COM7") << "the value stays in memory";
}

// Skin directories chosen on Windows-made packs come with backslashes; a restart must not change them.
TEST(Settings, SkinPathsReadBackUnchangedAfterARestart) {
    TempDir dir;
    const fs::path path = dir / "settings.json";
    // The store lives inside the lambda, so its destructor writes the file before the restarted
    // store reads it.
    const Json stored = [&] {
        Settings s(path.string());
        s.set("skin_nes", "skins\\NES\\");
        s.set("skins_dirs", Json::array({"skins\\", "packs\\a\\..\\b\\ \\"}));
        s.set("skin_backgrounds", Json::object({{"skins\\NES\\", "bg\\"}}));
        s.set("skin_bg_colors", Json::object({{"skins\\NES\\:Default", Json::array({1, 2, 3})}}));
        Json out = Json::object();
        for (const char* key : {"skin_nes", "skins_dirs", "skin_backgrounds", "skin_bg_colors"}) out[key] = s.get(key);
        return out;
    }();
    // Backslashes become forward slashes at assignment, and the trailing separator is dropped.
    EXPECT_EQ(stored["skin_nes"], "skins/NES");
    Settings restarted(path.string());
    // Load normalisation applied to forms that were already normalised must give the same values
    // back, key by key.
    for (const auto& [key, value] : stored.items()) EXPECT_EQ(restarted.get(key), value) << key;
}

}  // namespace
}  // namespace korvi
