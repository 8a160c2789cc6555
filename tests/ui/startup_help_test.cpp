/*
 * Tests for the startup help guide: its fixed six pages, where it opens, and how keys and clicks
 * move through pages or close it. They also check what every way of ending it does to the host's
 * open menu tab and to the "show_startup_help" setting. Most tests open the guide through
 * open_startup_help and then poke the StartupHelpRecord's idx or drawn button rects. The end-state
 * tests use fresh hosts per row, with an updates role for dialogs that replace the guide and a
 * throwing menu bar for the failing-draw path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/update_available_dialog.h"

namespace korvi::ui {
namespace {

// A key-down event with only the key code set. Modifiers and scancode stay zero.
SDL_KeyboardEvent key(SDL_Keycode sym) {
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.keysym.sym = sym;
    return e;
}

struct GuideFixture : ::testing::Test {
    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeHelp> host{800, 560};
    Dialogs dialogs{host.roles()};

    // Null when no modal is open, otherwise the open modal's record cast to the guide's record
    // type.
    std::shared_ptr<StartupHelpRecord> guide() const {
        return dialogs.modal() ? dialogs.modal()->record_as<StartupHelpRecord>() : nullptr;
    }
};

using Guide = GuideFixture;

TEST(GuidePages, SixPagesWithTheirTargets) {
    const auto pages = startup_help_pages();
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[0].title, "Welcome to Korvi");
    EXPECT_EQ(pages[1].focus, HelpFocus::port);
    EXPECT_NE(pages[1].body.find("adapter's serial port"), std::string::npos);
    EXPECT_EQ(pages[2].focus, HelpFocus::menu);
    EXPECT_EQ(pages[3].menu_tab, std::optional<std::string>("Skin"));
    EXPECT_EQ(pages[3].menu_items, (std::vector<std::string>{"Select Skin", "Reload Skins"}));
    EXPECT_EQ(pages[4].focus, HelpFocus::menu_items_overall);
    EXPECT_EQ(pages[4].menu_items, (std::vector<std::string>{"Open Menu", "Update Firmware"}));
    EXPECT_EQ(pages[5].title, "Setup Complete");
    // No page body may contain the typographic apostrophe U+2019.
    for (const auto& p : pages) EXPECT_EQ(p.body.find("\u2019"), std::string::npos);
}

TEST_F(Guide, OpensOnPageOne) {
    // A menu tab open beforehand does not stop the guide opening on page 1.
    host.open_menu_tab = 4;
    open_startup_help(dialogs);
    auto rec = guide();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->idx, 0);
    EXPECT_EQ(rec->pages, startup_help_pages());
    rec->idx = 3;
    open_startup_help(dialogs);
    EXPECT_EQ(guide()->idx, 0) << "every opening starts on page 1";
}

TEST_F(Guide, KeyTable) {
    struct Row {
        long long idx;
        SDL_Keycode sym;
        long long idx_after;  // -1: the guide closed
    };
    // Left stops at page 0. Right, Return and keypad Enter advance, and close on page 6 (idx 5).
    // Escape closes from any page. Other keys are consumed but change nothing.
    const std::vector<Row> rows = {
        {0, SDLK_LEFT, 0},       {3, SDLK_LEFT, 2},     {0, SDLK_RIGHT, 1},     {4, SDLK_RIGHT, 5},
        {5, SDLK_RIGHT, -1},     {2, SDLK_RETURN, 3},   {5, SDLK_RETURN, -1},   {2, SDLK_KP_ENTER, 3},
        {5, SDLK_KP_ENTER, -1},  {0, SDLK_ESCAPE, -1},  {3, SDLK_ESCAPE, -1},   {2, SDLK_UP, 2},
        {2, SDLK_DOWN, 2},       {2, SDLK_SPACE, 2},    {2, SDLK_BACKSPACE, 2}, {5, SDLK_a, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.idx) + " " + SDL_GetKeyName(row.sym));
        // Opening again starts each row on page 1, so idx is set afterwards.
        open_startup_help(dialogs);
        guide()->idx = row.idx;
        EXPECT_TRUE(dialogs.handle_key(key(row.sym))) << "every key is taken";
        if (row.idx_after < 0) {
            EXPECT_FALSE(dialogs.is_open());
        } else {
            ASSERT_TRUE(guide());
            EXPECT_EQ(guide()->idx, row.idx_after);
        }
    }
}

TEST_F(Guide, ClickTable) {
    open_startup_help(dialogs);
    // Prev, Next, Finish and the bubble rect only exist after a draw.
    dialogs._draw_modal();
    auto rec = guide();
    ASSERT_TRUE(rec && rec->rect && rec->_prev_r && rec->_next_r && rec->_finish_r);
    const Rect prev = *rec->_prev_r, next = *rec->_next_r, bubble = *rec->rect;
    // Prev on page 1 does nothing and gives false.
    EXPECT_FALSE(_modal_click_startup_help(dialogs, *rec, prev.x + 1, prev.y + 1));
    EXPECT_TRUE(dialogs.handle_click(next.x + 1, next.y + 1, SDL_BUTTON_LEFT));
    EXPECT_EQ(rec->idx, 1);
    EXPECT_TRUE(dialogs.handle_click(prev.x + 1, prev.y + 1, SDL_BUTTON_LEFT));
    EXPECT_EQ(rec->idx, 0);
    // A right press, or one beside the bubble, does nothing but is taken.
    EXPECT_TRUE(dialogs.handle_click(next.x + 1, next.y + 1, SDL_BUTTON_RIGHT));
    EXPECT_TRUE(dialogs.handle_click(bubble.x - 5, bubble.y - 5, SDL_BUTTON_LEFT));
    EXPECT_EQ(rec->idx, 0);
    EXPECT_TRUE(dialogs.is_open());
    // On the last page there is no Next, and the finish button closes.
    rec->idx = 5;
    dialogs._draw_modal();
    EXPECT_FALSE(rec->_next_r);
    const Rect finish = *rec->_finish_r;
    EXPECT_TRUE(dialogs.handle_click(finish.x + 1, finish.y + 1, SDL_BUTTON_LEFT));
    EXPECT_FALSE(dialogs.is_open());
}

TEST_F(Guide, DismissalClosesEveryTabAndWritesTheSettingOnlyWhenItChanges) {
    struct Row {
        std::optional<int> tab_before;
        bool setting_before;
        int writes;
    };
    // The closing write happens only when the setting was true. A row already at false must leave
    // the file untouched.
    const std::vector<Row> rows = {{std::nullopt, true, 1}, {4, true, 1}, {2, false, 0}};
    for (const Row& row : rows) {
        // A fresh host per row, so no setting or tab carries over.
        testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeHelp> h;
        Dialogs d{h.roles()};
        h.settings().set("show_startup_help", row.setting_before);
        h.open_menu_tab = row.tab_before;
        open_startup_help(d);
        h.open_menu_tab = 1;  // the pages hold tabs open meanwhile
        // Back-dates the flushed settings file by an hour, so any later rewrite shows up as a
        // changed timestamp.
        const auto path = h.tmp / "settings.json";
        ASSERT_TRUE(h.settings().flush());
        const auto before = std::filesystem::last_write_time(path);
        std::filesystem::last_write_time(path, before - std::chrono::hours(1));
        const auto stamped = std::filesystem::last_write_time(path);
        EXPECT_TRUE(d.handle_key(key(SDLK_ESCAPE)));
        EXPECT_FALSE(d.is_open());
        EXPECT_EQ(h.open_menu_tab, std::nullopt);
        EXPECT_FALSE(h.settings().get_bool("show_startup_help", true));
        ASSERT_TRUE(h.settings().flush());
        EXPECT_EQ(std::filesystem::last_write_time(path) != stamped, row.writes == 1);
    }
}

// A menu bar over the host's open tab whose drawing fails after the page has opened its tab.
class FailingMenuBar final : public HelpMenuBar {
public:
    // Holds a reference to the host's open tab, so the guide's tab changes land in host state.
    explicit FailingMenuBar(std::optional<int>& open) : open_(open) {}
    std::vector<HelpMenuTab> menu_structure() override {
        return {{"File", {"Quit"}}, {"Device", {"Open Menu", "Update Firmware"}}, {"Skin", {"Select Skin", "Reload Skins"}}};
    }
    std::optional<int> open_idx() const override { return open_; }
    void set_open_idx(std::optional<int> idx) override { open_ = idx; }
    // Every menu bar draw throws after the guide page has already set its tab.
    void draw_menubar() override { throw std::runtime_error("menu bar drawing failed"); }
    std::vector<Rect> tab_rects(const std::vector<HelpMenuTab>&) override { return {}; }
    std::vector<Rect> item_rects(const std::vector<HelpMenuTab>&, int) override { return {}; }
    std::optional<Rect> port_dd_rect() const override { return std::nullopt; }

private:
    std::optional<int>& open_;
};

TEST(GuideEnd, EveryWayOutLeavesNoTabOpenAndTheStartupGuideOff) {
    enum class Way { skip, finish, escape, update_answer, firmware_answer, failing_passes };
    const std::pair<const char*, Way> ways[] = {
        {"Skip", Way::skip},
        {"Done on the last page", Way::finish},
        {"Escape", Way::escape},
        {"replaced by an update answer", Way::update_answer},
        {"replaced by a firmware answer", Way::firmware_answer},
        {"closed by the slot after failing passes", Way::failing_passes},
    };
    for (const auto& [what, way] : ways) {
        SCOPED_TRACE(what);
        // the answers that replace the guide use the updates role
        testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeHelp, testing::FakeUpdates> h{800, 560};
        Dialogs d{h.roles()};
        h.settings().set("show_startup_help", true);
        open_startup_help(d);
        const auto rec = d.modal()->record_as<StartupHelpRecord>();
        ASSERT_TRUE(rec);
        rec->idx = way == Way::finish ? 5 : 3;  // page 4 holds the Skin tab open
        h.open_menu_tab = 2;
        d._draw_modal();
        // Skip and Finish use the same _finish_r button. On page 4 it skips, on the last page it
        // finishes.
        switch (way) {
            case Way::skip:
            case Way::finish:
                ASSERT_TRUE(rec->_finish_r);
                EXPECT_TRUE(d.handle_click(rec->_finish_r->x + 1, rec->_finish_r->y + 1, SDL_BUTTON_LEFT));
                EXPECT_FALSE(d.is_open());
                break;
            case Way::escape:
                EXPECT_TRUE(d.handle_key(key(SDLK_ESCAPE)));
                EXPECT_FALSE(d.is_open());
                break;
            case Way::update_answer:
                // Opening an update dialog replaces the guide, and the replaced guide must still
                // clear the tab and the setting.
                open_update_available(d, UpdateInfo{"V9.0.0", "https://example.org/", "", {}});
                ASSERT_TRUE(d.modal());
                EXPECT_EQ(d.modal()->type(), ModalKind::update_available);
                break;
            case Way::firmware_answer:
                open_fw_update_available(d, FwUpdateInfo{"Bridge", "V2.0.0", "https://fw.example/b.bin",
                                                         "https://fw.example/", {}});
                ASSERT_TRUE(d.modal());
                EXPECT_EQ(d.modal()->type(), ModalKind::fw_update_available);
                break;
            case Way::failing_passes: {
                FailingMenuBar bar(h.open_menu_tab);
                h.menu_bar = &bar;
                h.open_menu_tab.reset();
                // Each pass opens tab 2 (Skin in this bar's structure) and then throws. Once
                // MAX_FAILING_PASSES is reached, the slot closes the guide.
                for (int i = 0; i < Dialogs::MAX_FAILING_PASSES && d.is_open(); ++i) {
                    d._draw_modal();
                    if (d.is_open()) {
                        EXPECT_EQ(h.open_menu_tab, 2) << "the failing page opened its tab";
                    }
                }
                EXPECT_FALSE(d.is_open());
                // Cleared before the stack-local bar goes out of scope, so the host keeps no
                // pointer to it.
                h.menu_bar = nullptr;
                break;
            }
        }
        EXPECT_EQ(h.open_menu_tab, std::nullopt) << "no menu is left open";
        EXPECT_FALSE(h.settings().get_bool("show_startup_help", true));
    }
}

TEST_F(Guide, ReopeningTheGuideKeepsTheStartupGuideOn) {
    host.settings().set("show_startup_help", true);
    open_startup_help(dialogs);
    // Opening the guide from the help menu while it is already shown does not count as a
    // dismissal.
    _open_quick_start_guide(dialogs);
    ASSERT_TRUE(guide());
    EXPECT_TRUE(host.settings().get_bool("show_startup_help"));
}

TEST_F(Guide, TheHelpMenuSwitchesTheStartupGuideBackOn) {
    host.settings().set("show_startup_help", false);
    _open_quick_start_guide(dialogs);
    EXPECT_TRUE(host.settings().get_bool("show_startup_help"));
    ASSERT_TRUE(guide());
    // Dismissing the reopened guide switches the setting off again.
    _dismiss_startup_help(dialogs);
    EXPECT_FALSE(host.settings().get_bool("show_startup_help", true));
}

}  // namespace
}  // namespace korvi::ui
