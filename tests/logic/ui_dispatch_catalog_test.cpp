/*
 * Tests the UI dispatch's handling of skin_dirs_refresh, plus the skin directory dedupe helper. A
 * refresh loads skins from the skins_dirs setting, hands them to the renderer, and prunes or
 * rekeys per-skin settings against the skins found. It saves only if something changed, then posts
 * a status counting the configured entries. CatalogRig writes two skins under dir/skins; refresh
 * posts the event and drains it.
 */
#include <gtest/gtest.h>

#include "logic/skin_edits.h"
#include "skins/catalog.h"
#include "support/skin_fixtures.h"
#include "ui_dispatch_fixture.h"

namespace korvi::testing {
namespace {

// A skin of one type whose backgrounds have these names, with images bg<i>.png.
void write_skin(const fs::path& dir, const std::string& type, const std::string& name,
                const std::vector<std::string>& backgrounds) {
    std::string xml = "<?xml version=\"1.0\"?>\n<skin name=\"" + name + "\" type=\"" + type + "\">\n";
    for (std::size_t i = 0; i < backgrounds.size(); ++i) {
        const std::string img = "bg" + std::to_string(i) + ".png";
        // Each background gets its own small image, which the skin XML names by file.
        write_png(dir / img, 4, 4, Rgba{1, 2, 3, 255}, true);
        xml += "  <background name=\"" + backgrounds[i] + "\" image=\"" + img + "\"/>\n";
    }
    xml += "</skin>\n";
    write_skin_xml(dir, xml);
}

// alpha is an n64 skin with three backgrounds (indexes 0 to 2); beta is a gamecube skin with one.
struct CatalogRig : DispatchRig {
    CatalogRig() {
        write_skin(dir / "skins" / "alpha", "n64", "Alpha", {"Default", "Night", "Dusk"});
        write_skin(dir / "skins" / "beta", "gamecube", "Beta", {"Plain"});
    }
    void refresh() {
        post(ev(UiEventKind::skin_dirs_refresh));
        drain();
    }
    // Relative dirs from the last renderer refresh, in the order handed over; empty if none
    // happened.
    std::vector<std::string> rel_dirs_handed_over() {
        std::vector<std::string> out;
        const auto r = render.refreshes();
        if (r.empty()) return out;
        for (const auto& s : r.back().skins) out.push_back(s->rel_dir);
        return out;
    }
    std::string file_text() { return read_text_file(dir / "settings.json"); }
};

// Entries for skins no longer found (skins/old) are dropped, and skin_snes pointing at one is
// cleared. skin_nes still points at a gamecube skin and stays: only existence is checked. Unknown
// background names ("Gone") and window-size keys are kept as they are, but bg colors are rekeyed
// to names. Here bg1.png and index 2 become Night and Dusk, index 5 is dropped, and the later
// Night entry {4,4,4} replaces the rekeyed one.
TEST(CatalogRefresh, PrunesAndRekeysTheSkinSettings) {
    CatalogRig rig;
    rig.settings.set_no_save("skins_dirs", Json::array({"skins"}));
    rig.settings.set_no_save("skin_backgrounds",
                             Json{{"skins/alpha", "Gone"}, {"skins/old", "Default"}, {"skins/beta", "Plain"}});
    rig.settings.set_no_save("skin_window_sizes",
                             Json{{"skins/alpha:Gone", {100, 50}}, {"skins/old:Default", {1, 1}},
                                  {"skins/alpha:bg1.png", {2, 2}}});
    rig.settings.set_no_save("skin_bg_colors", Json{{"skins/alpha:bg1.png", {1, 1, 1}},   // legacy key -> Night
                                                    {"skins/alpha:2", {2, 2, 2}},         // index -> Dusk
                                                    {"skins/alpha:5", {5, 5, 5}},         // no such index
                                                    {"skins/old:Default", {3, 3, 3}},     // gone skin
                                                    {"skins/alpha:Night", {4, 4, 4}},     // later entry wins
                                                    {"skins/beta:Plain", {6, 6, 6}}});
    rig.settings.set_no_save("skin_n64", "skins/alpha");
    rig.settings.set_no_save("skin_snes", "skins/old");
    rig.settings.set_no_save("skin_nes", "skins/beta");  // a skin of another type stays
    rig.settings.save();

    rig.refresh();

    EXPECT_EQ(rig.settings.get("skin_backgrounds"), (Json{{"skins/alpha", "Gone"}, {"skins/beta", "Plain"}}));
    EXPECT_EQ(rig.settings.get("skin_window_sizes"),
              (Json{{"skins/alpha:Gone", {100, 50}}, {"skins/alpha:bg1.png", {2, 2}}}));
    EXPECT_EQ(rig.settings.get("skin_bg_colors"),
              (Json{{"skins/alpha:Night", {4, 4, 4}}, {"skins/alpha:Dusk", {2, 2, 2}}, {"skins/beta:Plain", {6, 6, 6}}}));
    EXPECT_EQ(rig.settings.get_string("skin_n64"), "skins/alpha");
    EXPECT_EQ(rig.settings.get_string("skin_snes"), "");
    EXPECT_EQ(rig.settings.get_string("skin_nes"), "skins/beta");
    // Written to the file.
    ASSERT_TRUE(rig.settings.flush());
    Settings reread((rig.dir / "settings.json").string());
    EXPECT_EQ(reread.get("skin_bg_colors"), rig.settings.get("skin_bg_colors"));
    EXPECT_EQ(reread.get_string("skin_snes"), "");

    EXPECT_EQ(rig.rel_dirs_handed_over(), (std::vector<std::string>{"skins/beta", "skins/alpha"}));
    // The status counts the entries in skins_dirs, one here, not the skins found.
    EXPECT_EQ(rig.status(), (StatusMessage{"Skin directories updated (1 entries).", STATUS_INFO, UT0 + 2'000'000'000}));
}

// A token that is itself a background name keeps that name instead of being read as index 0
// ("First").
TEST(CatalogRefresh, NameMatchesBeforeIndex) {
    CatalogRig rig;
    write_skin(rig.dir / "skins" / "gamma", "snes", "Gamma", {"First", "0"});
    rig.settings.set("skins_dirs", Json::array({"skins"}));
    rig.settings.set("skin_bg_colors", Json{{"skins/gamma:0", {7, 7, 7}}});
    rig.refresh();
    EXPECT_EQ(rig.settings.get("skin_bg_colors"), (Json{{"skins/gamma:0", {7, 7, 7}}}));
}

// Read as a number: leading zeros, however many, do not change the index.
TEST(CatalogRefresh, IndexTokenWithLeadingZeros) {
    CatalogRig rig;
    rig.settings.set("skins_dirs", Json::array({"skins"}));
    rig.settings.set("skin_bg_colors", Json{{"skins/alpha:0000000000002", {7, 7, 7}}, {"skins/alpha:00", {8, 8, 8}}});
    rig.refresh();
    EXPECT_EQ(rig.settings.get("skin_bg_colors"),
              (Json{{"skins/alpha:Dusk", {7, 7, 7}}, {"skins/alpha:Default", {8, 8, 8}}}));
}

// Removing the file after the flush shows that an unchanged refresh never saves, while the
// renderer and the status still update.
TEST(CatalogRefresh, NothingStaleWritesNothing) {
    CatalogRig rig;
    rig.settings.set("skins_dirs", Json::array({"skins"}));
    rig.settings.set("skin_bg_colors", Json{{"skins/alpha:Dusk", {1, 2, 3}}});
    rig.settings.set("skin_n64", "skins/alpha");
    ASSERT_TRUE(rig.settings.flush());
    std::filesystem::remove(rig.dir / "settings.json");
    rig.refresh();
    rig.settings.flush();
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "settings.json"));  // not written again
    EXPECT_EQ(rig.render.refreshes().size(), 1u);
    EXPECT_EQ(rig.status_text(), "Skin directories updated (1 entries).");
}

// A dispatch without a skin loader reports the failure, leaves settings untouched and refreshes
// nothing.
TEST(CatalogRefresh, WithoutALoaderFailsAndKeepsTheSettings) {
    CatalogRig rig;
    UiDispatch bare(UiDispatchConfig{rig.dir.path().string(), rig.dir / "firmware"});
    rig.logic.set_ui_handler(&bare);
    rig.settings.set("skins_dirs", Json::array({"skins"}));
    rig.settings.set("skin_backgrounds", Json{{"skins/alpha", "Night"}});
    rig.settings.set("skin_n64", "skins/alpha");
    rig.refresh();
    EXPECT_EQ(rig.settings.get("skin_backgrounds"), (Json{{"skins/alpha", "Night"}}));
    EXPECT_EQ(rig.settings.get_string("skin_n64"), "skins/alpha");
    EXPECT_TRUE(rig.render.refreshes().empty());
    EXPECT_EQ(rig.status_text(), "Failed to refresh skins: no skin loader");
    // bare dies at the end of this scope, so the handler pointer is cleared first.
    rig.logic.set_ui_handler(nullptr);
}

// When no skin is found, all three maps are emptied and the saved selection is cleared, then
// written once. The renderer still gets a refresh with an empty list, and the status still counts
// the one configured entry.
TEST(CatalogRefresh, NoSkinsEmptiesEverything) {
    CatalogRig rig;
    rig.settings.set("skins_dirs", Json::array({"missing"}));
    rig.settings.set("skin_backgrounds", Json{{"skins/alpha", "Night"}});
    rig.settings.set("skin_window_sizes", Json{{"skins/alpha:Night", {1, 2}}});
    rig.settings.set("skin_bg_colors", Json{{"skins/alpha:Night", {1, 2, 3}}});
    rig.settings.set("skin_gamecube", "skins/beta");
    ASSERT_TRUE(rig.settings.flush());
    std::filesystem::remove(rig.dir / "settings.json");
    rig.refresh();
    ASSERT_TRUE(rig.settings.flush());
    EXPECT_TRUE(std::filesystem::exists(rig.dir / "settings.json"));  // saved once
    EXPECT_EQ(rig.settings.get("skin_backgrounds"), Json::object());
    EXPECT_EQ(rig.settings.get("skin_window_sizes"), Json::object());
    EXPECT_EQ(rig.settings.get("skin_bg_colors"), Json::object());
    EXPECT_EQ(rig.settings.get_string("skin_gamecube"), "");
    ASSERT_EQ(rig.render.refreshes().size(), 1u);
    EXPECT_TRUE(rig.render.refreshes()[0].skins.empty());
    EXPECT_EQ(rig.status_text(), "Skin directories updated (1 entries).");
}

// With no skins_dirs setting the count is zero.
TEST(CatalogRefresh, EmptyListCountsZero) {
    CatalogRig rig;
    rig.refresh();
    EXPECT_EQ(rig.status_text(), "Skin directories updated (0 entries).");
}

// "skins" and its absolute path resolve to the same directory: alpha and beta are handed over once
// each, but the status counts both entries.
TEST(CatalogRefresh, SameDirectoryTwiceLoadsOnceCountsTwice) {
    CatalogRig rig;
    rig.settings.set("skins_dirs", Json::array({"skins", (rig.dir / "skins").string()}));
    rig.refresh();
    EXPECT_EQ(rig.rel_dirs_handed_over().size(), 2u);
    EXPECT_EQ(rig.status_text(), "Skin directories updated (2 entries).");
}

// The live controller type wins; otherwise last_controller_type is used; otherwise the active type
// is empty.
TEST(CatalogRefresh, ActiveControllerType) {
    struct Case {
        std::string live, last, active;
    };
    for (const Case& c : {Case{"gamecube", "n64", "gamecube"}, Case{"", "n64", "n64"}, Case{"", "", ""}}) {
        CatalogRig rig;
        rig.with_lock([&](SharedState& s) { s.ctrl_type = c.live; });
        rig.settings.set("last_controller_type", c.last);
        rig.refresh();
        ASSERT_EQ(rig.render.refreshes().size(), 1u);
        EXPECT_EQ(rig.render.refreshes()[0].active_ctrl, c.active);
    }
}

// A key is split at the longest rel_dir it starts with. Splitting at skins/alpha would give the
// token "b:Default", which matches no background of alpha, and the entry would be dropped.
TEST(CatalogRefresh, LongestRelDirDecidesTheSplit) {
    CatalogRig rig;
    // Both "skins/alpha" and "skins/alpha:b" are followed by ":" in the key.
    write_skin(rig.dir / "skins" / "alpha:b", "nes", "Colon", {"Default"});
    rig.settings.set("skins_dirs", Json::array({"skins"}));
    rig.settings.set("skin_bg_colors", Json{{"skins/alpha:b:Default", {1, 1, 1}}});
    rig.refresh();
    EXPECT_EQ(rig.settings.get("skin_bg_colors"), (Json{{"skins/alpha:b:Default", {1, 1, 1}}}));
}

// Paths are compared after lexical normalisation (".", "..", doubled and trailing separators), and
// the first spelling is kept. Windows also ignores case and treats backslashes as separators, so
// "c:\\korvi\\skins\\" equals the first entry and "skins" equals "SKINS".
TEST(DedupeSkinDirs, FirstOfEqualPathsStaysAsWritten) {
    const std::vector<std::string> dirs{"skins", "./skins/", "Skins", "other//a/../b", "other/b", "/abs"};
    // Linux keeps case: Skins is another directory.
    EXPECT_EQ(_dedupe_skin_dirs_for_use(dirs, PathFlavor::posix),
              (std::vector<std::string>{"skins", "Skins", "other//a/../b", "/abs"}));
    EXPECT_EQ(_dedupe_skin_dirs_for_use(dirs, PathFlavor::windows),
              (std::vector<std::string>{"skins", "other//a/../b", "/abs"}));
    EXPECT_EQ(_dedupe_skin_dirs_for_use({"C:/Korvi/Skins", "c:\\korvi\\skins\\", "SKINS", "skins"}, PathFlavor::windows),
              (std::vector<std::string>{"C:/Korvi/Skins", "SKINS"}));
}

}  // namespace
}  // namespace korvi::testing
