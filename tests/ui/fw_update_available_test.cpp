/*
 * Tests the firmware update offer dialog. It covers the text-wrap and changelog-row helpers, the
 * height budget that decides which sections fit, the forced mode shown for device firmware
 * V1.10.0, and what each button writes to settings and posts. It also covers the link's URL
 * filter, pixel colours of drawn frames, the skip rules, and wheel scrolling of the changelog.
 * Helpers are called directly with fixed_width as their measure. Dialog tests open the offer with
 * open_fw_update_available on FwDialogRig, draw it, click buttons found by label, and read the
 * record, the settings, the fake desktop and the posted events.
 */
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdlib>

#include "fw_dialogs_fixture.h"
#include "ui/kit/desktop.h"

namespace korvi::ui {
namespace {

using testing::FwDialogRig;

// An offer for Bridge; the version and changelog may be overridden, while the download and page
// URLs stay fixed.
FwUpdateInfo info(std::string version = "V2.0.0", std::vector<ChangelogEntry> log = {{"V2.0.0", {"Faster"}}}) {
    return {"Bridge", std::move(version), "https://fw.example/b.bin", "https://fw.example/", std::move(log)};
}

// Ten pixels per byte keeps table widths easy to count: "one two" is 70 pixels wide.
int fixed_width(std::string_view s) { return static_cast<int>(s.size()) * 10; }

// Empty or whitespace-only text gives one empty line. Runs of spaces and newlines collapse to
// single spaces, and a word wider than the limit gets a line of its own instead of being split.
TEST(FwOffer, WrapTable) {
    struct Row {
        const char* text;
        int max_w;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"", 100, {""}},
        {" \t\n ", 100, {""}},
        {"one two", 70, {"one two"}},  // an exact fit stays
        {"one two", 69, {"one", "two"}},
        {"a  b\n\nc", 100, {"a b c"}},
        {"tiny https://a.very.long.example/address end", 100, {"tiny", "https://a.very.long.example/address", "end"}},
    };
    for (const Row& r : rows) EXPECT_EQ(_wrap_update_text(fixed_width, r.text, r.max_w), r.lines) << r.text;
}

TEST(FwOffer, ChangelogRows) {
    // Each version gets a "Version" heading row and a blank row after its entries; V1.1 has no
    // entries, so it gives only those two rows.
    const auto rows = fw_changelog_rows(fixed_width, {{"V1.1", {}}, {"V1.2", {"aa bb"}}}, 78);
    std::vector<std::string> texts;
    for (const auto& r : rows) texts.push_back(r.text);
    // "• aa bb" is 9 bytes wide at 10 per byte: two rows at 70 pixels.
    EXPECT_EQ(texts, (std::vector<std::string>{"Version V1.1", "", "Version V1.2", "\u2022 aa", "bb", ""}));
}

TEST(FwOffer, SpaceBudgetDropsInfoWarningAndChangelogInThatOrder) {
    const int L = 15, P = 19;
    // With L 15 and P 19 these are h_must 137, info 36, warning 23 and changelog minimum 80. When
    // forced, the 22-pixel check-box row is left out.
    const FwOfferHeights h = fw_offer_heights(L, P, 1, 2, 1, 10, false);
    EXPECT_EQ(h.h_must, P + 22 + 96);
    EXPECT_EQ(h.h_info, 2 * L + 6);
    EXPECT_EQ(h.h_warn, L + 8);
    EXPECT_EQ(h.h_cl_min, (L + 6) + 3 * L + 14);
    EXPECT_EQ(fw_offer_heights(L, P, 1, 1, 1, 10, true).h_must, P + 96);  // no check box row when forced
    struct Row {
        int extra;  // panel height above h_must
        bool info, warn;
        int cl_vis;
    };
    // The budget fills information first, then the warning, then the changelog. With 23 spare
    // pixels only the warning fits; 36 fits the information alone; the changelog needs info + warn
    // + 80 and then shows 3 rows, and each further L pixels adds a row.
    const Row rows[] = {
        {0, false, false, 0},
        {h.h_warn, false, true, 0},  // the warning fits where the information did not
        {h.h_info, true, false, 0},
        {h.h_info + h.h_warn, true, true, 0},
        {h.h_info + h.h_warn + h.h_cl_min - 1, true, true, 0},
        {h.h_info + h.h_warn + h.h_cl_min, true, true, 3},
        {h.h_info + h.h_warn + h.h_cl_min + 2 * L + 1, true, true, 5},
        {h.h_info + h.h_warn + h.h_cl_min + 40 * L, true, true, 10},  // never more rows than there are
    };
    for (const Row& r : rows) {
        const FwOfferBudget b = fw_offer_budget(h.h_must + r.extra, h, 10, L);
        EXPECT_EQ(b.show_info, r.info) << r.extra;
        EXPECT_EQ(b.show_warn, r.warn) << r.extra;
        EXPECT_EQ(b.cl_vis, r.cl_vis) << r.extra;
    }
    // With no changelog rows, no rows are shown even when there is plenty of height.
    EXPECT_EQ(fw_offer_budget(1000, fw_offer_heights(L, P, 1, 1, 1, 0, false), 0, L).cl_vis, 0);
}

TEST(FwOffer, ShortWindowLosesTheChangelogSectionAndItsLink) {
    std::vector<ChangelogEntry> log;
    for (int i = 0; i < 8; ++i) log.push_back({"V1." + std::to_string(i), {"change " + std::to_string(i)}});
    // Eight versions: at 560 tall the changelog box and its link are drawn, at 190 tall neither
    // is, and the buttons stay the same in both.
    for (const auto& [h, with_box] : {std::pair{560, true}, std::pair{190, false}}) {
        FwDialogRig rig{800, h};
        auto m = open_fw_update_available(rig.dialogs, info("V2.0.0", log));
        rig.draw();
        EXPECT_EQ(m->cl_rect.has_value(), with_box) << h;
        bool link = false;
        for (const auto& w : rig.widgets()) link |= dynamic_cast<const LinkWidget*>(w.get()) != nullptr;
        EXPECT_EQ(link, with_box) << h;
        EXPECT_EQ(rig.button_labels(), (std::vector<std::string>{"Yes, Update", "Not Now", "Skip This Version"}));
    }
}

TEST(FwOffer, ForcedOnBridgeFirmware) {
    struct Row {
        const char* firmware;
        bool forced;
        std::vector<std::string> buttons;
    };
    const Row rows[] = {
        {" V1.10.0 ", true, {"Update Now", "From File"}},
        {"V1.10.1", false, {"Yes, Update", "Not Now", "Skip This Version"}},
    };
    // Spaces around " V1.10.0 " still select forced mode. Forced mode has two buttons and no check
    // box; Escape is handled either way but closes only the unforced dialog, and neither case
    // writes the disable setting.
    for (const Row& r : rows) {
        FwDialogRig rig;
        rig.host.device = {"Bridge", r.firmware, true};
        auto m = open_fw_update_available(rig.dialogs, info());
        rig.draw();
        EXPECT_EQ(m->forced, r.forced);
        EXPECT_EQ(rig.button_labels(), r.buttons);
        bool box = false;
        for (const auto& w : rig.widgets()) box |= dynamic_cast<const CheckBoxWidget*>(w.get()) != nullptr;
        EXPECT_EQ(box, !r.forced);
        SDL_KeyboardEvent esc{};
        esc.type = SDL_KEYDOWN;
        esc.keysym.sym = SDLK_ESCAPE;
        EXPECT_TRUE(rig.dialogs.handle_key(esc));
        EXPECT_EQ(rig.dialogs.is_open(), r.forced);  // Escape is swallowed only when forced
        EXPECT_EQ(rig.host.settings().get_bool("disable_fw_update_check"), false);
    }
}

TEST(FwOffer, ActionTable) {
    struct Row {
        const char* button;
        bool forced;
        bool tick;
        std::string version;
        bool disable_written;
        Json skips_after;
        std::optional<UiEvent> posted;
    };
    const Json other = {{"Other", "V9"}};
    const Json with_skip = {{"Other", "V9"}, {"Bridge", "V2.0.0"}};
    const UiEvent download{UiEventKind::fw_update_download, UiFwUpdateDownload{"https://fw.example/b.bin", "Bridge"}};
    const UiEvent pick{UiEventKind::fw_dialog, {}};
    // Every button closes the dialog and clears the pending update once. The disable setting is
    // written only when the box is ticked, except for From File. Only Skip This Version with a
    // non-empty version adds Bridge to the skip list, and a download posts the download URL with
    // the device name.
    const Row rows[] = {
        {"Yes, Update", false, false, "V2.0.0", false, other, download},
        {"Yes, Update", false, true, "V2.0.0", true, other, download},
        {"Update Now", true, true, "V2.0.0", true, other, download},  // a box ticked by the setting still counts
        {"Not Now", false, false, "V2.0.0", false, other, std::nullopt},
        {"Not Now", false, true, "V2.0.0", true, other, std::nullopt},
        {"Skip This Version", false, false, "V2.0.0", false, with_skip, std::nullopt},
        {"Skip This Version", false, true, "V2.0.0", true, with_skip, std::nullopt},
        {"Skip This Version", false, true, "", true, other, std::nullopt},  // no version: no entry
        {"From File", true, true, "V2.0.0", false, other, pick},            // the box is never applied
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.button) + (r.tick ? " ticked" : "") + " version '" + r.version + "'");
        FwDialogRig rig;
        rig.host.device = {"Bridge", r.forced ? "V1.10.0" : "V1.0.0", true};
        // The skip list starts with another device's entry, so a row can show that the list is
        // added to rather than replaced.
        rig.host.settings().set("skip_fw_update_versions", other);
        auto m = open_fw_update_available(rig.dialogs, info(r.version));
        m->disable_checked = r.tick;
        rig.draw();
        EXPECT_TRUE(rig.click_button(r.button));
        EXPECT_FALSE(rig.dialogs.is_open());
        EXPECT_EQ(rig.host.pending_fw_update_clears, 1);
        EXPECT_EQ(rig.host.settings().get_bool("disable_fw_update_check"), r.disable_written);
        EXPECT_EQ(rig.host.settings().get("skip_fw_update_versions"), r.skips_after);
        ASSERT_EQ(rig.host.posted.size(), r.posted ? 1u : 0u);
        if (r.posted) {
            EXPECT_EQ(rig.host.posted[0], *r.posted);
        }
    }
}

// Ticking the box and clicking the link are both handled but leave the dialog open. The tick lives
// only in the record, so the setting stays false, and the link opens page_url. A click at (2, 2),
// outside the panel, is consumed.
TEST(FwOffer, TickBoxAndLinkLeaveItOpen) {
    FwDialogRig rig;
    auto m = open_fw_update_available(rig.dialogs, info());
    rig.draw();
    for (const auto& w : rig.widgets())
        if (dynamic_cast<const CheckBoxWidget*>(w.get())) {
            EXPECT_TRUE(rig.click(*w));
            break;
        }
    EXPECT_TRUE(m->disable_checked);
    rig.draw();
    for (const auto& w : rig.widgets())
        if (dynamic_cast<const LinkWidget*>(w.get())) {
            EXPECT_TRUE(rig.click(*w));
            break;
        }
    EXPECT_EQ(rig.host.desktop_seam.opened_urls, (std::vector<std::string>{"https://fw.example/"}));
    EXPECT_TRUE(rig.dialogs.is_open());
    EXPECT_FALSE(rig.host.settings().get_bool("disable_fw_update_check"));
    EXPECT_TRUE(rig.dialogs.handle_click(2, 2, SDL_BUTTON_LEFT));  // outside: swallowed, still open
    EXPECT_TRUE(rig.dialogs.is_open());
}

TEST(FwOffer, DownloadsLinkOnlyForWebPagesTheDesktopWillOpen) {
    const std::pair<const char*, bool> rows[] = {
        {"https://fw.example/", true},        {"HTTP://fw.example/", true},      {"https://user@fw.example/", true},
        {"file:///etc/passwd", false},        {"javascript:alert(1)", false},    {"https://", false},
        {"", false},                          {"https://@", false},              {"https://:8080/x", false},
        {"https://fw.example/a b", false},    {"http://fw.example/\x7f", false}, {"https://user@/page", false},
    };
    // Each row checks that the link is drawn exactly when SystemDesktop::open_url accepts the URL.
    // The launcher passed to SystemDesktop records and returns true, so the result depends only on
    // the desktop's own check; a link click passes the URL unchanged to the fake desktop.
    for (const auto& [url, shown] : rows) {
        SCOPED_TRACE(url);
        FwDialogRig rig;
        FwUpdateInfo i = info();
        i.page_url = url;
        open_fw_update_available(rig.dialogs, i);
        rig.draw();
        const ModalWidget* link = nullptr;
        for (const auto& w : rig.widgets())
            if (dynamic_cast<const LinkWidget*>(w.get())) link = w.get();
        EXPECT_EQ(link != nullptr, shown);
        // What is drawn is what a click can open: the system desktop's own check agrees.
        std::vector<std::string> launched;
        SystemDesktop system([&](const std::string& target) {
            launched.push_back(target);
            return true;
        });
        EXPECT_EQ(system.open_url(url), shown);
        if (link) {
            EXPECT_TRUE(rig.click(*link));
            EXPECT_EQ(rig.host.desktop_seam.opened_urls, std::vector<std::string>{url});
        }
    }
}

// Saves a PNG only when KORVI_DIALOG_PNG_DIR is set.
void save(SDL_Surface* gui, const std::string& name) {
    if (const char* dir = std::getenv("KORVI_DIALOG_PNG_DIR")) IMG_SavePNG(gui, (std::string(dir) + "/" + name + ".png").c_str());
}

// The opaque parts of the offer land as drawn: the scroll bar's track and
// thumb, and the buttons in the colours their hover state picks.
TEST(FwOffer, PictureAtKnownPixels) {
    std::vector<ChangelogEntry> log;
    for (int i = 0; i < 10; ++i) log.push_back({"V1." + std::to_string(i), {"change number " + std::to_string(i)}});
    struct Row {
        const char* name;
        const char* firmware;
        int win_h;
        const char* hovered;
        std::vector<std::pair<const char*, Rgba>> buttons;
    };
    const Row rows[] = {
        {"fw_offer", "V1.0.0", 560, "Yes, Update",
         {{"Yes, Update", {60, 150, 60, 255}}, {"Not Now", {90, 45, 45, 255}}, {"Skip This Version", {58, 58, 90, 255}}}},
        {"fw_offer_forced", "V1.10.0", 560, "From File",
         {{"Update Now", {45, 115, 45, 255}}, {"From File", {78, 78, 120, 255}}}},
        {"fw_offer_short", "V1.0.0", 190, "Not Now",
         {{"Yes, Update", {45, 115, 45, 255}}, {"Not Now", {120, 60, 60, 255}}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FwDialogRig rig{800, r.win_h};
        rig.host.device = {"Bridge", r.firmware, true};
        auto m = open_fw_update_available(rig.dialogs, info("V2.0.0", log));
        // The changelog is scrolled to row 4 before the first frame, so the thumb sits away from
        // the top.
        m->cl_scroll = 4;
        rig.draw();
        const ButtonWidget* hovered = rig.button(r.hovered);
        ASSERT_NE(hovered, nullptr);
        const Rect hg = _modal_abs_rect(*rig.record(), hovered->rect);
        // The mouse is moved onto the chosen button and the frame is drawn again, so that button
        // takes its hover colour.
        rig.host.mouse = {hg.x + hg.w / 2, hg.y + hg.h / 2};
        rig.draw();
        save(rig.host.gui.get(), r.name);
        SDL_Surface* gui = rig.host.gui.get();
        for (const auto& [label, colour] : r.buttons) {
            const ButtonWidget* b = rig.button(label);
            ASSERT_NE(b, nullptr) << label;
            const Rect g = _modal_abs_rect(*rig.record(), b->rect);
            // Each button is sampled 4 pixels inside its left edge at mid-height.
            EXPECT_EQ(testing::pixel_at(gui, g.x + 4, g.y + g.h / 2), colour) << label;
        }
        EXPECT_EQ(m->cl_rect.has_value(), r.win_h == 560);
        if (!m->cl_rect) continue;
        // Rows 4 .. 4 + visible of 30: the thumb starts a little below the track's top.
        const Rect box = *m->cl_rect;
        // The scroll bar takes the box's last 8 pixels, and the track is sampled 3 pixels into it.
        const int track_x = box.x + box.w - 8 + 3;
        EXPECT_EQ(testing::pixel_at(gui, track_x, box.y + 3), (Rgba{70, 75, 95, 255}));
        EXPECT_EQ(testing::pixel_at(gui, track_x, box.y + box.h - 4), (Rgba{70, 75, 95, 255}));
        // With box.h 104 and 10 visible rows: sb_h is 100, th is max(16, 33) = 33, and the thumb
        // top is box.y + 2 + 67 * 4 / 20 = box.y + 15.
        const int sb_h = box.h - 4;
        const int th = std::max(16, sb_h * m->cl_vis / 30);
        const int top = box.y + 2 + (sb_h - th) * 4 / (30 - m->cl_vis);
        EXPECT_EQ(testing::pixel_at(gui, track_x, top + th / 2), (Rgba{120, 125, 155, 255}));
    }
}

// The skip list maps a device to one version, and an offer is skipped only for that device and
// that exact version. Firmware V1.10.0, even with spaces around it, is never skipped, and an empty
// skipped version does not match an empty offer.
TEST(FwOffer, SkipRules) {
    FwDialogRig rig;
    Settings& st = rig.host.settings();
    st.set("skip_fw_update_versions", Json{{"Bridge", "V2.0.0"}});
    EXPECT_TRUE(is_skipped_fw_update(st, "V1.0", info("V2.0.0")));
    EXPECT_FALSE(is_skipped_fw_update(st, " V1.10.0 ", info("V2.0.0")));  // bridge firmware: never skipped
    EXPECT_FALSE(is_skipped_fw_update(st, "V1.0", info("V2.1.0")));       // a newer version is offered again
    FwUpdateInfo other = info("V2.0.0");
    other.device = "Other";
    EXPECT_FALSE(is_skipped_fw_update(st, "V1.0", other));
    st.set("skip_fw_update_versions", Json{{"Bridge", ""}});
    EXPECT_FALSE(is_skipped_fw_update(st, "V1.0", info("")));
}

TEST(FwOffer, WheelScrollsWithinTheRows) {
    std::vector<ChangelogEntry> log;
    for (int i = 0; i < 10; ++i) log.push_back({"V1." + std::to_string(i), {"change"}});
    FwDialogRig rig;
    auto m = open_fw_update_available(rig.dialogs, info("V2", log));
    rig.draw();
    ASSERT_TRUE(m->cl_rect);
    // Ten entries of one change each give 30 rows: a heading, the change and a blank row per
    // entry.
    EXPECT_EQ(m->cl_lines_count, 30);
    const Rect r = *m->cl_rect;
    // A wheel event just left of the box is refused. -1000 clamps to the last page, 30 minus the
    // visible rows, and +2 moves back two rows.
    EXPECT_FALSE(_modal_scroll_fw_changelog(*m, -1, r.x - 1, r.y));
    EXPECT_TRUE(_modal_scroll_fw_changelog(*m, -1000, r.x + 1, r.y + 1));
    EXPECT_EQ(m->cl_scroll, 30 - m->cl_vis);
    EXPECT_TRUE(_modal_scroll_fw_changelog(*m, 2, r.x + 1, r.y + 1));
    EXPECT_EQ(m->cl_scroll, 28 - m->cl_vis);
    rig.draw();  // the drawer keeps it in range
    EXPECT_EQ(m->cl_scroll, 28 - m->cl_vis);
}

}  // namespace
}  // namespace korvi::ui
