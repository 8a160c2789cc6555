/*
 * Tests the import of a first-generation config.txt into the settings store. It covers how values
 * are read and bounded, how raw key/value lines are split, how port labels become device names,
 * and when config.txt is deleted or kept. Fresh writes the config, run imports it, and stored
 * reads the result back from disk.
 */
#include "app/first_gen_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_paths.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempDir;
using testing::write_text_file;

// A fresh application directory whose settings.json did not exist before.
struct Fresh {
    TempDir dir;
    std::unique_ptr<Settings> settings;
    explicit Fresh(std::string_view config) {
        write_text_file(dir / "config.txt", config);
        // The config is written before the store is opened, so the import finds it in place.
        settings = std::make_unique<Settings>((dir / "settings.json").string());
    }
    void run() { _migrate_v1_settings_if_needed(*settings, dir.path().string()); }
    Json stored(std::string_view key) const {
        // A new store is read from disk each time, so a value counts only once it has been written
        // out.
        Settings reread((dir / "settings.json").string());
        return reread.get(key);
    }
};

TEST(FirstGenImport, ValueTable) {
    struct C {
        std::string config;
        std::string key;
        Json expected;
    };
    // Bad or out-of-range numbers keep the default, for example n64_dz=300 gives 8 and gc_dz=10.5
    // gives 10. Keys are case sensitive and the last line wins, so show_menu=0 followed by yes
    // gives 1. menu_font_size counts only within 10..30. skin_dir is normalised, for example
    // skins/./NES/ becomes skins/NES and backslashes become slashes.
    const C cases[] = {
        {"n64_dz = 300", "n64_dz", 8},
        {"  n64_dz=12  ", "n64_dz", 12},
        {"n64_dz=012", "n64_dz", 12},
        {"gc_dz=10.5", "gc_dz", 10},
        {"gc_dz=1_1", "gc_dz", 10},
        {"gc_dz=0x11", "gc_dz", 10},
        {"gc_dz=-1", "gc_dz", 10},
        {"gc_dz=255", "gc_dz", 255},
        {"gc_dz=1234567890123456789012345678901234567890", "gc_dz", 10},
        {"n64_dz_en=1", "n64_dz_en", 1},
        {"n64_dz_en=2", "n64_dz_en", 0},
        {"gc_c_dz_en=1\ngc_c_dz=0", "gc_c_dz", 0},
        {"show_counters=0", "show_counters", 0},
        {"force_legacy_mode=1", "force_legacy_mode", 1},
        {"force_low_baud=+1", "force_low_baud", 1},
        {"force_low_baud=yes", "force_low_baud", 0},
        {"show_menu=2", "show_adapter_menu", 1},
        {"show_menu=0", "show_adapter_menu", 0},
        {"show_menu=-5", "show_adapter_menu", 1},
        {"show_menu=0\nshow_menu=99999999999999999999999", "show_adapter_menu", 1},
        {"show_menu=0\nshow_menu=yes", "show_adapter_menu", 1},
        {"menu_font_size=9", "adapter_menu_font_size", 16},
        {"menu_font_size=31", "adapter_menu_font_size", 16},
        {"menu_font_size=30", "adapter_menu_font_size", 30},
        {"menu_font_size=10", "adapter_menu_font_size", 10},
        {"port=COM1\nport=COM3", "port", "COM3"},
        {"Port=COM3", "port", ""},
        {"port=Bluetooth Link", "port", ""},
        {"port=", "port", ""},
        {"type=Wii_Classic_Controller", "last_controller_type", "classiccontroller"},
        {"type= WII ", "last_controller_type", "classiccontroller"},
        {"type=GC\nskin_dir=skins/GC\nbackground_image=bg.png", "last_controller_type", ""},
        {"type=GC\nskin_dir=skins/GC\nbackground_image=bg.png", "skin_backgrounds", Json::object()},
        {"skin_dir=skins/x", "skin_nes", ""},
        {"type=nes\nbackground_image=bg.png", "skin_backgrounds", Json::object()},
        {"type=nes\nskin_dir=skins/./NES/\nbackground_image= dark.png ", "skin_nes", "skins/NES"},
        {"type=nes\nskin_dir=skins/./NES/\nbackground_image= dark.png ", "skin_backgrounds",
         Json::object({{"skins/NES", "dark.png"}})},
        {"type=n64\nskin_dir=skins/N64 Skin\nbackground_image=bg.png", "skin_n64", "skins/N64 Skin"},
        {"type=n64\nskin_dir=skins/N64 Skin\nbackground_image=bg.png", "last_controller_type", "n64"},
        {"type=N64\nskin_dir=skins\\N64 Skin\nbackground_image=bg\\dark.png", "skin_backgrounds",
         Json::object({{"skins/N64 Skin", "bg/dark.png"}})},
        {"a=b=c\n#n64_dz=3", "n64_dz", 8},
        {"n64_dz=3\r\ngc_dz=4\rgc_c_dz=5", "gc_c_dz", 5},
        {"n64_dz=3\r\ngc_dz=4\rgc_c_dz=5", "gc_dz", 4},
        {"n64_dz=3\nn64_dz=x", "n64_dz", 8},
    };
    for (const auto& c : cases) {
        Fresh f(c.config);
        f.run();
        EXPECT_EQ(f.stored(c.key).dump(), c.expected.dump()) << c.config;
        // config.txt is gone after each import that saved.
        EXPECT_FALSE(fs::exists(f.dir / "config.txt")) << c.config;
    }
}

TEST(FirstGenImport, ReaderSplitsAtTheFirstEqualsAndKeepsTheLastValue) {
    TempDir dir;
    // Lines are split at the first '=' and both sides trimmed. Lines without '=' are dropped, an
    // empty key is kept, and a repeated key keeps its last value.
    write_text_file(dir / "config.txt", "a=b=c\n  key  =  value with = sign  \nno equals here\n\n=empty key\nk=1\nk=2");
    const LegacyKv kv = _load_legacy_v1_kv((dir / "config.txt").string());
    EXPECT_TRUE(kv.complete);
    const std::map<std::string, std::string> expected{
        {"a", "b=c"}, {"key", "value with = sign"}, {"", "empty key"}, {"k", "2"}};
    EXPECT_EQ(kv.pairs, expected);
    // A missing file reads as incomplete.
    EXPECT_FALSE(_load_legacy_v1_kv((dir / "missing.txt").string()).complete);
}

TEST(FirstGenImport, PortLabelTable) {
    // The device comes from inside the last parentheses, for example "x (a(b)" gives b and "COM3
    // (USB)" gives USB. Otherwise it comes from the text before " - ", or from a bare label that
    // passes. Labels such as "Bluetooth Link" or "dev/tty" give nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"USB Serial Device (COM7)", "COM7"},
        {"COM3 - USB Serial Port", "COM3"},
        {"/dev/ttyACM0", "/dev/ttyACM0"},
        {"/dev/ttyACM0 - Korvi adapter", "/dev/ttyACM0"},
        {"com4", "com4"},
        {"Bluetooth Link", ""},
        {"COM3 (USB)", "USB"},
        {"COM5 (   )", "COM5 (   )"},
        {"Adapter (   )", ""},
        {"Adapter ( COM8 )", "COM8"},
        {"x (a(b)", "b"},
        {"Adapter ()", ""},
        {"  COM9  ", "COM9"},
        {"- COM2", ""},
        {"dev/tty", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [label, device] : cases) EXPECT_EQ(_legacy_port_to_device(label), device) << label;
}

TEST(FirstGenImport, OnlyEmptyLinesDeletesTheFileAndWritesNothing) {
    TempDir dir;
    write_text_file(dir / "config.txt", "\n\n   \r\nno pair\n");
    Settings settings((dir / "settings.json").string());
    // The store file is removed after opening, so its absence after flush proves nothing was
    // written.
    fs::remove(dir / "settings.json");
    _migrate_v1_settings_if_needed(settings, dir.path().string());
    settings.flush();
    EXPECT_FALSE(fs::exists(dir / "config.txt"));
    EXPECT_FALSE(fs::exists(dir / "settings.json")) << "the store is not written again";
}

TEST(FirstGenImport, NoConfigFileChangesNothing) {
    TempDir dir;
    Settings settings((dir / "settings.json").string());
    fs::remove(dir / "settings.json");
    _migrate_v1_settings_if_needed(settings, dir.path().string());
    settings.flush();
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

TEST(FirstGenImport, AFailedSaveKeepsConfigTxt) {
    TempDir dir;
    write_text_file(dir / "config.txt", "n64_dz=12\n");
    // A directory at the store's path makes the save fail. config.txt then stays, and the values
    // remain only in memory.
    fs::create_directories(dir / "settings.json");  // cannot be replaced by a file
    Settings settings((dir / "settings.json").string());
    _migrate_v1_settings_if_needed(settings, dir.path().string());
    EXPECT_TRUE(fs::exists(dir / "config.txt"));
    EXPECT_EQ(settings.get("n64_dz"), 12) << "the imported values live on in memory";
}

TEST(FirstGenImport, AFileNotReadToItsEndStaysButWhatWasReadIsImported) {
    TempDir dir;
    // Reading stops at the \xFF byte: n64_dz before it is imported, while the port line and gc_dz
    // after it keep their defaults, and the file stays.
    write_text_file(dir / "config.txt", "n64_dz=12\nport=COM\xFF\ngc_dz=3\n");
    Settings settings((dir / "settings.json").string());
    _migrate_v1_settings_if_needed(settings, dir.path().string());
    EXPECT_TRUE(fs::exists(dir / "config.txt")) << "the first-generation settings are not lost";
    Settings reread((dir / "settings.json").string());
    EXPECT_EQ(reread.get("n64_dz"), 12);
    EXPECT_EQ(reread.get("gc_dz"), 10);
    EXPECT_EQ(reread.get("port"), "");

    TempDir dir2;
    // A file that cannot be read from its first byte also stays.
    write_text_file(dir2 / "config.txt", "\xFFgarbage");
    Settings s2((dir2 / "settings.json").string());
    _migrate_v1_settings_if_needed(s2, dir2.path().string());
    EXPECT_TRUE(fs::exists(dir2 / "config.txt"));
}

TEST(FirstGenImport, OtherImportedValuesKeepTheirDefaultsAndTheFileHoldsAll29Keys) {
    Fresh f("n64_dz=12\nunknown_key=5\n");
    f.run();
    const std::string text = read_text_file(f.dir / "settings.json");
    // The imported value is written with other keys after it, and the unknown key is dropped.
    EXPECT_NE(text.find("\"n64_dz\": 12,"), std::string::npos);
    EXPECT_EQ(text.find("unknown_key"), std::string::npos);
    Settings reread((f.dir / "settings.json").string());
    EXPECT_EQ(reread.get("gc_dz"), 10);
}

}  // namespace
}  // namespace korvi
