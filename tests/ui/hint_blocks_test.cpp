/*
 * Tests text wrapping and the hint blocks that dialogs lay out from hint lines. A measure that
 * gives every UTF-8 code point 10 pixels lets each break be checked by hand as characters times 10
 * against the limit. _hint_blocks builds the blocks, _blocks_height measures them, and
 * _draw_blocks draws them, adds one command-box widget per command block and returns the y where
 * drawing stopped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"
#include "ui/kit/hint_blocks.h"
#include "ui/kit/terminal_command.h"

namespace korvi::ui {
namespace {

// Every code point is 10 pixels wide.
int glyph_grid_width(std::string_view s) {
    // Skips UTF-8 continuation bytes (10xxxxxx), so each code point counts once whatever its
    // encoded length.
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n * 10;
}

using Lines = std::vector<std::string>;

TEST(Wrap, TableForBothForms) {
    struct Row {
        std::string text;
        int max_w;
        Lines keep_text;
        Lines empty_line;
    };
    // Both forms collapse whitespace runs, including no-break and em spaces, into single spaces.
    // They differ only on blank input, where keep_text returns the text unchanged and empty_line
    // gives one empty line. A line fits at exactly the limit, as 'aaaa bbbb' does at 90, and an
    // overlong word stays whole.
    const std::vector<Row> rows = {
        {"", 100, {""}, {""}},
        {"   ", 100, {"   "}, {""}},
        {"\n\n", 100, {"\n\n"}, {""}},
        {"one\ntwo", 100, {"one two"}, {"one two"}},
        {"  one   two  ", 100, {"one two"}, {"one two"}},
        {"one\u00a0two\u2003three", 1000, {"one two three"}, {"one two three"}},
        {"aaaa bbbb", 90, {"aaaa bbbb"}, {"aaaa bbbb"}},  // exactly fits
        {"aaaa bbbbb", 90, {"aaaa", "bbbbb"}, {"aaaa", "bbbbb"}},
        {"a verylongwordhere b", 50, {"a", "verylongwordhere", "b"}, {"a", "verylongwordhere", "b"}},
        {"supercalifragilistic", 30, {"supercalifragilistic"}, {"supercalifragilistic"}},
        {"aa bb cc dd", 50, {"aa bb", "cc dd"}, {"aa bb", "cc dd"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(_wrap(glyph_grid_width, row.text, row.max_w, WrapForm::keep_text), row.keep_text);
        EXPECT_EQ(_wrap(glyph_grid_width, row.text, row.max_w, WrapForm::empty_line), row.empty_line);
    }
}

TEST(Wrap, MeasuresTheWholeCandidateNotTheSumOfWords) {
    // A measure where a space costs nothing alone but joined lines are wider.
    int calls = 0;
    const TextMeasure measure = [&](std::string_view s) {
        ++calls;
        // 'ab cd' costs 5x10+25 = 75, while its words alone cost 20 each, so only measuring the
        // joined line splits it at 55.
        return static_cast<int>(s.size()) * 10 + (s.find(' ') != s.npos ? 25 : 0);
    };
    EXPECT_EQ(_wrap(measure, "ab cd", 55, WrapForm::empty_line), (Lines{"ab", "cd"}));
    EXPECT_EQ(_wrap(measure, "ab cd", 75, WrapForm::empty_line), (Lines{"ab cd"}));
    EXPECT_GT(calls, 0);
}

HintBlocks blocks_of(const HintLines& hints, int panel_w = 232, int pad = 16) {
    // Prose gets the panel width less padding on both sides (232-32 = 200 by default); commands
    // get 60 less again, which is 140.
    const WrapFn wrap = [](std::string_view t, int w) { return _wrap(glyph_grid_width, t, w, WrapForm::keep_text); };
    const CommandLinesFn cmd = [](std::string_view c, int w) {
        return _wrap(glyph_grid_width, c, w - 60, WrapForm::empty_line);
    };
    return _hint_blocks(hints, panel_w, pad, wrap, cmd);
}

TEST(HintBlocks, OneBlockPerLineInOrder) {
    using K = HintLine::Kind;
    EXPECT_TRUE(blocks_of({}).empty());
    const HintBlocks b = blocks_of({{K::text, "Load the module first please"}, {K::cmd, "sudo modprobe uinput"}});
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].kind, HintBlock::Kind::para);
    // 'Load the module first' is 21 code points, and 210 > 200, so the break falls before 'first'.
    EXPECT_EQ(b[0].lines, (Lines{"Load the module", "first please"}));  // 200 px wide
    EXPECT_EQ(b[0].color, HINT_PROSE_COLOR);
    EXPECT_EQ(b[1].kind, HintBlock::Kind::cmd);
    EXPECT_EQ(b[1].command, "sudo modprobe uinput");
    // 'sudo modprobe' is 130 and fits in 140; adding ' uinput' makes 200.
    EXPECT_EQ(b[1].lines, (Lines{"sudo modprobe", "uinput"}));
}

TEST(HintBlocks, HeightsAddUpAndDrawingEndsWhereTheHeightSays) {
    testing::Fakes<testing::FakeGui> host;
    HintBlocks blocks{HintBlock::para({"a", "b", "c"}, {1, 2, 3}), HintBlock::rule(),
                      HintBlock{HintBlock::Kind::cmd, {"x", "y"}, "x y", {}}};
    // With line heights 16 and 12, a paragraph is lines x 16 + 8 (56 for three lines), a rule is
    // 15, and a command is lines x 12 + 22 (46 for two).
    EXPECT_EQ(_blocks_height({blocks[0]}, 16, 12), 56);
    EXPECT_EQ(_blocks_height({blocks[1]}, 16, 12), 15);
    EXPECT_EQ(_blocks_height({blocks[2]}, 16, 12), 46);
    EXPECT_EQ(_blocks_height({}, 16, 12), 0);
    auto panel = testing::make_argb_surface(400, 300);
    ModalPanel ui({0, 0, 400, 300}, [] {});
    // With no blocks, drawing returns its start y and adds no widgets.
    EXPECT_EQ(_draw_blocks(host, panel.get(), ui, {}, 50, 400, 16, 16, 12, {}), 50);
    EXPECT_TRUE(ui.widgets().empty());
    // Only the command block becomes a widget. Its box starts at 50+56+15, spans 400-32 = 368, and
    // is 38 tall, 8 less than its block's 46.
    EXPECT_EQ(_draw_blocks(host, panel.get(), ui, blocks, 50, 400, 16, 16, 12, {}), 50 + 56 + 15 + 46);
    ASSERT_EQ(ui.widgets().size(), 1u);
    const auto* box = dynamic_cast<const TerminalCommandWidget*>(ui.widgets()[0].get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->rect, (Rect{16, 50 + 56 + 15, 368, 38}));
    EXPECT_EQ(box->action, WidgetAction(CommonAction::copy_command, std::string("x y")));
}

TEST(HintBlocks, CopyFeedbackGoesToEveryBoxOfTheCopiedCommandOnly) {
    testing::Fakes<testing::FakeGui> host;
    const HintBlocks blocks{HintBlock{HintBlock::Kind::cmd, {"a"}, "cmd one", {}},
                            HintBlock{HintBlock::Kind::cmd, {"b"}, "cmd two", {}},
                            HintBlock{HintBlock::Kind::cmd, {"a"}, "cmd one", {}}};
    auto panel = testing::make_argb_surface(400, 300);
    struct Row {
        CopyResult result;
        std::vector<std::string> statuses;
    };
    // Feedback is matched on command text, so both 'cmd one' boxes show it and the other box does
    // not; an empty result shows no status anywhere.
    const std::vector<Row> rows = {
        {{"", ""}, {"", "", ""}},
        {{"cmd one", "copied"}, {"copied", "", "copied"}},
        {{"cmd two", "failed"}, {"", "failed", ""}},
    };
    for (const Row& row : rows) {
        ModalPanel ui({0, 0, 400, 300}, [] {});
        _draw_blocks(host, panel.get(), ui, blocks, 0, 400, 16, 16, 12, row.result);
        std::vector<std::string> got;
        for (const auto& w : ui.widgets()) got.push_back(dynamic_cast<const TerminalCommandWidget&>(*w).status);
        EXPECT_EQ(got, row.statuses);
    }
}

}  // namespace
}  // namespace korvi::ui
