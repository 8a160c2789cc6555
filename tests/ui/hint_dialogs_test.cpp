/*
 * Tests the port-error and keybinds-unavailable dialogs and the permission hints they show. The
 * hint helpers get a NodeGroupLookup built from plain maps, so each case fixes its group ids and
 * names. The dialog tests open a record through Dialogs on a fake GUI with services, draw it, and
 * read the design size and widgets it leaves on the record. Heights are checked as sums of
 * per-block heights, so changing one block's spacing affects several expectations.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/recording_injector.h"
#include "ui/dialogs/actions.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/kit/modal_draw.h"

namespace korvi::ui {
namespace {

using K = HintLine::Kind;

NodeGroupLookup groups(std::map<std::string, std::uint32_t> gids, std::map<std::uint32_t, std::string> names) {
    // Each lookup copies its map into the lambda and answers nullopt for a path or group id the
    // map lacks.
    return {[gids](const std::string& p) -> std::optional<std::uint32_t> {
                const auto it = gids.find(p);
                if (it == gids.end()) return std::nullopt;
                return it->second;
            },
            [names](std::uint32_t g) -> std::optional<std::string> {
                const auto it = names.find(g);
                if (it == names.end()) return std::nullopt;
                return it->second;
            }};
}

TEST(PortPermissionHint, PosixNamesThePlainOwnerGroupAndNeverRoot) {
    const std::string needs_access =
        "Your user needs read and write access to /dev/ttyACM0. Ask the administrator of this system to grant it.";
    struct Row {
        std::map<std::string, std::uint32_t> gids;
        std::map<std::uint32_t, std::string> names;
        HintLines expected;
    };
    // A group is named only for a non-zero id whose name is not 'root'; gid 5 named root is
    // refused too. Names with a space and semicolon, a leading dash, or $( ) are refused. An
    // unknown gid or name also falls back to asking an administrator.
    const std::vector<Row> rows = {
        {{{"/dev/ttyACM0", 20}},
         {{20, "dialout"}},
         {{K::text, "Add your user to the 'dialout' group, then log out and back in:"},
          {K::cmd, "sudo usermod -aG dialout $USER"}}},
        {{{"/dev/ttyACM0", 986}}, {{986, "uucp"}}, {{K::text, "Add your user to the 'uucp' group, then log out and back in:"},
                                                    {K::cmd, "sudo usermod -aG uucp $USER"}}},
        {{{"/dev/ttyACM0", 0}}, {{0, "root"}}, {{K::text, needs_access}}},
        {{{"/dev/ttyACM0", 5}}, {{5, "root"}}, {{K::text, needs_access}}},
        {{{"/dev/ttyACM0", 20}}, {{20, "dial out;rm -rf ~"}}, {{K::text, needs_access}}},
        {{{"/dev/ttyACM0", 20}}, {{20, "-x"}}, {{K::text, needs_access}}},
        {{{"/dev/ttyACM0", 20}}, {{20, "$(id)"}}, {{K::text, needs_access}}},
        {{{"/dev/ttyACM0", 20}}, {}, {{K::text, needs_access}}},
        {{}, {}, {{K::text, needs_access}}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const HintLines got =
            _port_permission_hint("/dev/ttyACM0", PathFlavor::posix, groups(rows[i].gids, rows[i].names));
        EXPECT_EQ(got, rows[i].expected);
        // The capitalised word belongs to the Windows hint, and no POSIX row may contain it.
        for (const HintLine& line : got) EXPECT_EQ(line.text.find("Administrator"), std::string::npos);
    }
}

TEST(PortPermissionHint, WindowsAdvisesAdministratorWithoutLookingAtThePort) {
    int looked = 0;
    NodeGroupLookup lookup{[&](const std::string&) {
                               ++looked;
                               return std::optional<std::uint32_t>(20);
                           },
                           [](std::uint32_t) { return std::optional<std::string>("dialout"); }};
    EXPECT_EQ(_port_permission_hint("COM3", PathFlavor::windows, lookup),
              (HintLines{{K::text, "Try running Korvi as Administrator."}}));
    // The Windows flavor returns a fixed line without calling the path lookup, so the counter
    // stays at 0.
    EXPECT_EQ(looked, 0);
}

TEST(PortPermissionError, KeywordsInAnyCase) {
    // Each phrase is recognised in any case and inside a longer message; text without one, and
    // empty text, is not.
    EXPECT_TRUE(is_port_permission_error("[Errno 13] Permission denied: '/dev/ttyACM0'"));
    EXPECT_TRUE(is_port_permission_error("ACCESS IS DENIED."));
    EXPECT_TRUE(is_port_permission_error("access denied"));
    EXPECT_TRUE(is_port_permission_error("errno 13"));
    EXPECT_FALSE(is_port_permission_error("No such file or directory"));
    EXPECT_FALSE(is_port_permission_error(""));
}

struct HintDialogFixture : ::testing::Test {
    testing::Fakes<testing::FakeGui, testing::FakeServices> host{800, 560};
    Dialogs dialogs{host.roles()};
    // The dialog message font's line skip, used to rebuild the expected paragraph heights.
    int lh() const { return render::font_line_skip(host.dialog_fonts._mb_font); }
};

using PortErrorDialog = HintDialogFixture;

TEST_F(PortErrorDialog, OpensWithItsTextsAndNoCopyFeedback) {
    open_port_error(dialogs, "/dev/ttyUSB0", "boom", {{K::cmd, "sudo usermod -aG dialout $USER"}});
    auto rec = dialogs.modal()->record_as<PortErrorRecord>();
    ASSERT_TRUE(rec);
    rec->copy_result = {"sudo usermod -aG dialout $USER", "copied"};
    // A second error replaces the dialog and clears the feedback.
    open_port_error(dialogs, "/dev/ttyUSB1", "Permission denied");
    auto again = dialogs.modal()->record_as<PortErrorRecord>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->port, "/dev/ttyUSB1");
    EXPECT_EQ(again->copy_result, CopyResult{});
    EXPECT_FALSE(again->hint_lines.empty());
    open_port_error(dialogs, "/dev/ttyUSB1", "Device busy");
    EXPECT_TRUE(dialogs.modal()->record_as<PortErrorRecord>()->hint_lines.empty());
}

TEST_F(PortErrorDialog, DesignHeightFollowsItsBlocks) {
    open_port_error(dialogs, "", "short error", {});
    auto rec = dialogs.modal()->record_as<PortErrorRecord>();
    dialogs._draw_modal();
    ASSERT_TRUE(rec->_design_size);
    // An empty port and no hints leave two one-line paragraphs, 'Port: ' and the error, each lh+8;
    // 34+16 and 46 are fixed around the blocks.
    EXPECT_EQ(rec->_design_size->h, 34 + 16 + (lh() + 8) + (lh() + 8) + 46);
    EXPECT_EQ(rec->_design_size->w, 480);
    const HintBlocks blocks = port_error_blocks(host, *rec, 480);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].lines, std::vector<std::string>{"Port: "});

    rec->hint_lines = {{K::text, "Add your user."}, {K::cmd, "sudo usermod -aG dialout $USER"}};
    const HintBlocks with_hints = port_error_blocks(host, *rec, 480);
    // Hints append a rule, a paragraph for the text line and a command block after the two
    // paragraphs.
    ASSERT_EQ(with_hints.size(), 5u);
    EXPECT_EQ(with_hints[2].kind, HintBlock::Kind::rule);
    dialogs._draw_modal();
    const int cmd_lh = render::font_line_skip(host.mono_font());
    EXPECT_EQ(rec->_design_size->h,
              34 + 16 + 2 * (lh() + 8) + 15 + (lh() + 8) + (static_cast<int>(with_hints[4].lines.size()) * cmd_lh + 22) + 46);
}

TEST_F(PortErrorDialog, CommandBoxCopiesAndOkCloses) {
    dialogs.set_action_handler(handle_widget_action);
    open_port_error(dialogs, "/dev/ttyUSB0", "Permission denied", {{K::cmd, "sudo usermod -aG dialout $USER"}});
    auto rec = dialogs.modal()->record_as<PortErrorRecord>();
    dialogs._draw_modal();
    ASSERT_TRUE(rec->_ui_panel && rec->rect);
    const auto& widgets = rec->_ui_panel->widgets();
    ASSERT_EQ(widgets.size(), 2u);
    // Widget rects are panel-local, so they are mapped to window pixels before clicking; widget 0
    // is the command box.
    const Rect box = _modal_abs_rect(*rec, widgets[0]->rect);
    // A refusing clipboard still counts as a handled click and records 'failed' against the
    // command; once the clipboard accepts, the next click records 'copied'.
    host.clipboard_answer = false;
    EXPECT_TRUE(dialogs.handle_click(box.x + 3, box.y + 3, SDL_BUTTON_LEFT));
    EXPECT_EQ(rec->copy_result, (CopyResult{"sudo usermod -aG dialout $USER", "failed"}));
    host.clipboard_answer = true;
    EXPECT_TRUE(dialogs.handle_click(box.x + 3, box.y + 3, SDL_BUTTON_LEFT));
    EXPECT_EQ(rec->copy_result.status, "copied");
    // Drawing rebuilds the widgets, so the OK rect, widget 1, is read from the fresh panel before
    // the click that closes the dialog.
    dialogs._draw_modal();
    const Rect ok = _modal_abs_rect(*rec, rec->_ui_panel->widgets()[1]->rect);
    EXPECT_TRUE(dialogs.handle_click(ok.x + 2, ok.y + 2, SDL_BUTTON_LEFT));
    EXPECT_FALSE(dialogs.is_open());
}

using KeybindsUnavailableDialog = HintDialogFixture;

TEST_F(KeybindsUnavailableDialog, BlocksByWhichTextsThereAre) {
    struct Row {
        std::string overview, note;
        HintLines hints;
        std::vector<HintBlock::Kind> kinds;
    };
    using B = HintBlock::Kind;
    // An overview gives one paragraph. A note brings a rule before its paragraph, even with no
    // overview. Each hint line becomes its own block, with no second rule.
    const std::vector<Row> rows = {
        {"", "", {}, {}},
        {"Overview.", "", {}, {B::para}},
        {"", "Note.", {}, {B::rule, B::para}},
        {"Overview.", "Note.", {}, {B::para, B::rule, B::para}},
        {"Overview.", "Note.", {{K::text, "Load it:"}, {K::cmd, "sudo modprobe uinput"}},
         {B::para, B::rule, B::para, B::para, B::cmd}},
    };
    for (const Row& row : rows) {
        KeybindsUnavailableRecord rec;
        rec.overview = row.overview;
        rec.note = row.note;
        rec.hint_lines = row.hints;
        std::vector<B> kinds;
        for (const HintBlock& b : keybinds_unavailable_blocks(host, rec, 480)) kinds.push_back(b.kind);
        EXPECT_EQ(kinds, row.kinds);
    }
}

TEST_F(KeybindsUnavailableDialog, OpensWithTheInjectorsTextsAndAllEmptyIs96High) {
    testing::RecordingInjector injector;
    // The record copies the injector's platform overview, note and hint lines.
    open_keybinds_unavailable(dialogs, injector);
    auto rec = dialogs.modal()->record_as<KeybindsUnavailableRecord>();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->overview, injector.platform_overview());
    EXPECT_EQ(rec->note, injector.platform_note());
    EXPECT_EQ(rec->hint_lines, injector.platform_hint_lines());
    rec->overview.clear();
    rec->note.clear();
    rec->hint_lines.clear();
    dialogs._draw_modal();
    ASSERT_TRUE(rec->_design_size);
    // With all three texts empty there are no blocks, leaving 34+16+46 = 96, the same fixed parts
    // as in the port-error height.
    EXPECT_EQ(rec->_design_size->h, 96);
}

}  // namespace
}  // namespace korvi::ui
