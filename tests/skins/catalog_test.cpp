/*
 * Checks load_skins, which takes a list of directory entries and a base directory for relative
 * ones. It walks them for skin.xml files, returns skins sorted by type and then name, and lists
 * each directory once. The tests also cover the helpers that work on the loaded catalog: type
 * filtering, lookup by relative directory, and picking a background from saved settings. Broken
 * skin files must be dropped with a warning. Missing or non-directory entries must be dropped
 * silently.
 */
#include <gtest/gtest.h>

#include "support/portable.h"

#include "skin_test_util.h"
#include "skins/catalog.h"
#include "util/path_text.h"

namespace korvi::testing {
namespace {

// Two backgrounds share the one 4 x 4 image, so each simple skin has exactly a Default and an Alt
// background.
void simple_skin(const fs::path& dir, const std::string& name, const std::string& type) {
    write_png(dir / "bg.png", 4, 4, Rgba{0, 0, 0, 255});
    write_skin_xml(dir, "<skin name='" + name + "' type='" + type + "'><background name='Default' image='bg.png'/>"
                        "<background name='Alt' image='bg.png'/></skin>");
}

// Type-and-name labels in catalog order, so one vector comparison checks both the contents and the
// sort.
std::vector<std::string> names(const SkinCatalog& c) {
    std::vector<std::string> out;
    for (const auto& s : c) out.push_back(s->type + ":" + s->name);
    return out;
}

TEST(SkinCatalog, EmptyOrMissingDirectories) {
    TempDir t;
    WarningCapture w;
    // A missing relative entry, a missing absolute entry and a plain file must all give an empty
    // catalog with no warning, as checked at the end.
    EXPECT_TRUE(load_skins({}, t.path().string()).empty());
    EXPECT_TRUE(load_skins({"nope", (t / "gone").string()}, t.path().string()).empty());
    write_text_file(t / "file", "x");
    EXPECT_TRUE(load_skins({"file"}, t.path().string()).empty());
    EXPECT_TRUE(w.lines.empty());
}

TEST(SkinCatalog, EveryTypeLoadsAndRendersHeadless) {
    TempDir t;
    for (const char* type : {"nes", "snes", "n64", "gamecube", "classiccontroller"})
        write_complete_skin(t / "skins" / type, type, std::string("Full ") + type);
    // One file listing two types gives one skin per type. The expected list shows "gc" loading as
    // gamecube and "wii" as classiccontroller.
    write_complete_skin(t / "skins" / "multi", "gc, wii", "Multi");
    WarningCapture w;
    SkinCatalog c = load_skins({"skins"}, t.path().string());
    // gtest evaluates the streamed message only on failure, so front() is never called on an empty
    // list.
    EXPECT_TRUE(w.lines.empty()) << w.lines.front();
    EXPECT_EQ(names(c), (std::vector<std::string>{"classiccontroller:Full classiccontroller", "classiccontroller:Multi",
                                                  "gamecube:Full gamecube", "gamecube:Multi", "n64:Full n64",
                                                  "nes:Full nes", "snes:Full snes"}));
    for (const SkinPtr& s : c) {
        EXPECT_EQ(s->backgrounds.size(), 2u);
        EXPECT_FALSE(s->buttons.empty()) << s->name;
        EXPECT_EQ(s->counters.size(), 1u) << s->name;
        const Background* bg = preferred_background(*s, {});
        ASSERT_TRUE(bg);
        Target target(make_target(bg->width, bg->height));
        // All buttons pressed, sticks pushed: every element kind gets drawn.
        PacketList all(s->type == "nes" ? 8 : s->type == "snes" ? 16 : s->type == "n64" ? 32 : 64, '1');
        s->parsePacket(all);
        s->render(target.get(), *bg);
        EXPECT_EQ(pixel_at(target.get(), 3, 3), (Rgba{255, 0, 0, 255})) << s->name;
        // That one pressed packet raises the skin's counter once.
        EXPECT_EQ(s->counters[0].value, 1) << s->name;
    }
    // The two entries of one file are separate skins with their own counters.
    SkinPtr cc = find_skin(skins_for_type(c, "classiccontroller"), "skins/multi");
    SkinPtr gc = find_skin(skins_for_type(c, "gamecube"), "skins/multi");
    ASSERT_TRUE(cc && gc);
    EXPECT_NE(cc, gc);
    EXPECT_EQ(cc->rel_dir, gc->rel_dir);
    // The reset only shows after apply_pending_reset, and it must touch only gc's counter, not the
    // one in cc from the same file.
    gc->resetCounters();
    gc->apply_pending_reset();
    EXPECT_EQ(gc->counters[0].value, 0);
    EXPECT_EQ(cc->counters[0].value, 1);
}

TEST(SkinCatalog, WalkSortAndDuplicates) {
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir t;
    simple_skin(t / "skins", "Top", "nes");
    simple_skin(t / "skins" / "a" / "b" / "c", "beta", "nes");
    simple_skin(t / "skins" / "z", "Alpha", "nes");
    simple_skin(t / "skins" / "y", "Pad", "gamecube");
    simple_skin(t / "skins" / "x", "Wii", "wii");
    // The link points at z, and z's skin Alpha must still appear once in the list below.
    fs::create_directory_symlink(t / "skins" / "z", t / "skins" / "link");
    // One directory spelled relative, absolute and through "./" and "..": its skins are listed
    // once.
    SkinCatalog c = load_skins({"skins", (t / "skins").string(), "./skins/../skins"}, t.path().string());
    // Names within a type sort without regard to case: Alpha, beta, Top.
    EXPECT_EQ(names(c), (std::vector<std::string>{"classiccontroller:Wii", "gamecube:Pad", "nes:Alpha", "nes:beta", "nes:Top"}));
    EXPECT_EQ(find_skin(c, "skins")->name, "Top");
    EXPECT_EQ(find_skin(c, "skins/a/b/c")->name, "beta");
    // An entry inside another one is walked again.
    EXPECT_EQ(load_skins({"skins", "skins/z"}, t.path().string()).size(), 6u);
}

// Folder and image names in three scripts, named by their UTF-8 text as the
// settings hold them: absolute, and relative to an application folder that
// has such a name too.
TEST(SkinCatalog, NamesOutsideAsciiAreFoundAndTheirImagesLoad) {
    TempDir t;
    for (const std::string name : {"Spieler Ä", "Игрок", "日本"}) {
        SCOPED_TRACE(name);
        const fs::path base = t / ("app " + name);
        // The non-ASCII parts go through util::u8_path so the UTF-8 text names the same folder on
        // every platform.
        const fs::path skins = base / util::u8_path("Skins " + name);
        const fs::path skin = skins / util::u8_path(name);
        write_png(skin / util::u8_path(name + ".png"), 6, 2, Rgba{0, 0, 0, 255});
        write_skin_xml(skin, "<skin name='" + name + "' type='nes'><background name='Default' image='" + name +
                                 ".png'/></skin>");
        WarningCapture w;
        // The same skins folder is given once as absolute UTF-8 text and once relative to the
        // base, and both must load it.
        for (const std::string& entry : {util::u8_text(skins), "Skins " + name}) {
            const SkinCatalog c = load_skins({entry}, util::u8_text(base));
            ASSERT_EQ(c.size(), 1u) << entry;
            EXPECT_EQ(c.front()->name, name);
            // rel_dir is taken relative to the base, with '/' as separator.
            EXPECT_EQ(c.front()->rel_dir, "Skins " + name + "/" + name);
            ASSERT_EQ(c.front()->backgrounds.size(), 1u);
            EXPECT_EQ(c.front()->backgrounds.front().width, 6);
            EXPECT_TRUE(c.front()->backgrounds.front().img);
        }
        EXPECT_TRUE(w.lines.empty()) << w.lines.front();
    }
}

TEST(SkinCatalog, BrokenFilesAreSkipped) {
    TempDir t;
    simple_skin(t / "skins" / "good", "Good", "nes");
    // Malformed XML gives the first warning, "Cannot parse XML".
    write_skin_xml(t / "skins" / "bad", "<skin");
    simple_skin(t / "skins" / "dir", "Dir", "snes;n64");
    // This file replaces the one simple_skin wrote. Its button fails, so the whole skin, and with
    // it both its types, is dropped with an "Error loading skin" warning naming the file.
    write_skin_xml(t / "skins" / "dir", "<skin name='Dir' type='snes;n64'><background name='B' image='../good/bg.png'/>"
                                        "<button name='a' image='../good/bg.png' x='1' y='1' dir='/'/></skin>");
    WarningCapture w;
    SkinCatalog c = load_skins({"skins"}, t.path().string());
    EXPECT_EQ(names(c), (std::vector<std::string>{"nes:Good"}));
    ASSERT_EQ(w.lines.size(), 2u);
    EXPECT_TRUE(starts_with(w.lines[0], "Warning - Cannot parse XML ")) << w.lines[0];
    EXPECT_TRUE(starts_with(w.lines[1], "Warning - Error loading skin " + (t / "skins" / "dir" / "skin.xml").string() + ": "))
        << w.lines[1];
}

TEST(SkinCatalog, LookUps) {
    TempDir t;
    simple_skin(t / "skins" / "Foo", "Foo", "nes");
    simple_skin(t / "skins" / "NES Basic", "Basic", "snes");
    SkinCatalog c = load_skins({"skins"}, t.path().string());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(skins_for_type(c, "nes").size(), 1u);
    // Type matching is case-sensitive.
    EXPECT_TRUE(skins_for_type(c, "NES").empty());
    // The lookup by directory matches "Skins/Foo" to the folder loaded as "skins/Foo".
    EXPECT_EQ(find_skin(c, "Skins/Foo")->name, "Foo");
    EXPECT_FALSE(find_skin(c, ""));
    EXPECT_FALSE(find_skin(c, "skins/Bar"));

    const Skin& basic = *find_skin(c, "skins/NES Basic");
    EXPECT_EQ(preferred_background(basic, {})->name, "Default");
    EXPECT_EQ(preferred_background(basic, {{"skins/NES Basic", "Alt"}})->name, "Alt");
    // Both backgrounds use bg.png, so this only shows that an image name does not select Alt.
    EXPECT_EQ(preferred_background(basic, {{"skins/NES Basic", "bg.png"}})->name, "Default");
    EXPECT_EQ(preferred_background(basic, {{"skins/NES Basic", "nothing"}})->name, "Default");
    // The setting key is rel_dir, ':' and the background name.
    EXPECT_EQ(background_setting_key(basic, basic.backgrounds[0]), "skins/NES Basic:Default");

    // The const_cast edits the loaded background in place to show the fallback order of
    // background_id: identity, then rel_image, then name.
    Background* alt = const_cast<Background*>(&basic.backgrounds[1]);
    alt->identity.clear();
    EXPECT_EQ(background_id(*alt), "bg.png");
    alt->rel_image.clear();
    EXPECT_EQ(background_id(*alt), "Alt");
}

// split_background_setting_key must find which known rel_dir the key begins with, followed by ':'.
// The longer match wins whatever its place in the list. An empty background name is kept; a key
// without a separator or with a different letter case gives nothing.
TEST(SkinCatalog, SplitBackgroundSettingKey) {
    using Pair = std::pair<std::string, std::string>;
    struct Case {
        std::string key;
        std::vector<std::string> rel_dirs;
        std::optional<Pair> want;
    };
    const Case cases[] = {
        {"C:/skins/x:Big:Bg", {"C:/skins/x", "C:/skins/x:Big"}, Pair{"C:/skins/x:Big", "Bg"}},
        {"C:/skins/x:Big:Bg", {"other"}, std::nullopt},
        {"skins/A:", {"skins/A"}, Pair{"skins/A", ""}},
        {"skins/A:B:Background", {"skins/A:B", "skins/A"}, Pair{"skins/A:B", "Background"}},
        {"skins/A", {"skins/A"}, std::nullopt},
        {"Skins/A:x", {"skins/A"}, std::nullopt},
        {".:Default", {".", "skins"}, Pair{".", "Default"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_background_setting_key(c.key, c.rel_dirs), c.want) << c.key;
}

}  // namespace
}  // namespace korvi::testing
