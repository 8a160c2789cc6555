/*
 * Checks how a shell command is broken into display lines. It covers splitting after shell
 * operators, greedy word wrap by measured width, and the box layout that falls back to the whole
 * command or a truncated one. A last test uses the overload that measures with the fake host's
 * real fonts.
 */
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "ui/kit/terminal_command.h"

namespace korvi::ui {
namespace {

using Lines = std::vector<std::string>;

// One pixel per byte keeps the tables readable.
int bytes(std::string_view s) {
    return static_cast<int>(s.size());
}

// Each "&&", "||" or ";" ends its piece, and the operator stays on that piece. Blank input gives
// no lines. Quotes do not protect an operator, so "echo 'x && y'" splits inside them. A lone "|"
// or "&" never splits, and "&&&" splits after its first two characters.
TEST(TerminalCommand, SplitAfterOperators) {
    const std::pair<const char*, Lines> rows[] = {
        {"", {}},
        {"   ", {}},
        {"a && b", {"a &&", "b"}},
        {"a || b; c", {"a ||", "b;", "c"}},
        {"make &&", {"make &&"}},
        {"&& a", {"&&", "a"}},
        {"a;;b", {"a;", ";", "b"}},
        {"a | b & c", {"a | b & c"}},
        {"a &&& b", {"a &&", "& b"}},
        {"echo 'x && y'", {"echo 'x &&", "y'"}},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(_split_after_operators(in), out) << in;
}

TEST(TerminalCommand, WrapWords) {
    struct Row {
        const char* text;
        int avail;
        Lines lines;
    };
    // A word wider than avail is never broken and gets a line of its own. When a wrap falls on a
    // double space, one space stays at the end of the earlier line, so "ab  cd" at 4 gives "ab "
    // and "cd".
    const Row rows[] = {
        {"", 10, {}},
        {"aaa bbb", 7, {"aaa bbb"}},  // exactly avail wide fits
        {"aaa bbb", 6, {"aaa", "bbb"}},
        {"a verylongword b", 5, {"a", "verylongword", "b"}},
        {"ab  cd", 6, {"ab  cd"}},  // two spaces stay two
        {"ab  cd", 4, {"ab ", "cd"}},
    };
    for (const Row& r : rows) EXPECT_EQ(_wrap_words(bytes, r.text, r.avail), r.lines) << r.text << " / " << r.avail;
}

TEST(TerminalCommand, LinesForABox) {
    // Labels measure 11 ("Copy failed"), "$" 1: avail = box_w - 18 - 1 - 7 - 12 - 11 = box_w - 49.
    struct Row {
        const char* command;
        int box_w;
        Lines lines;
    };
    // With avail = box_w - 49, box 57 gives 8, so "aaaa &&" (7) fits and "bbbb" moves down. "three
    // &&" (8) fits exactly. A 16-byte word with nowhere to wrap is cut to "abcde...", which is 8
    // bytes. Box 40 gives -9, so the command is shown whole.
    const Row rows[] = {
        {"sudo a && b", 60, {"sudo a && b"}},  // fits whole, operators and all
        {"sudo usermod -aG dialout me && newgrp", 40, {"sudo usermod -aG dialout me && newgrp"}},  // avail <= 0
        {"aaaa && bbbb", 57, {"aaaa &&", "bbbb"}},                                                // avail 8
        {"abcdefghijklmnop", 57, {"abcde..."}},
        {"one two three && x", 57, {"one two", "three &&", "x"}},
        {"                    ", 57, {"                    "}},  // nothing but blanks: whole
    };
    for (const Row& r : rows) EXPECT_EQ(terminal_command_lines(bytes, bytes, r.command, r.box_w), r.lines) << r.command;
}

// Even an empty command yields one empty line rather than none. A 300-character command in a
// 300-wide box comes back as a single line that ends in "...".
TEST(TerminalCommand, RealFontsNeverGiveNoLines) {
    testing::Fakes<testing::FakeGui> host;
    EXPECT_EQ(terminal_command_lines(host, "", 400), Lines{""});
    const Lines long_one = terminal_command_lines(host, std::string(300, 'x'), 300);
    ASSERT_EQ(long_one.size(), 1u);
    EXPECT_TRUE(long_one[0].ends_with("..."));
}

}  // namespace
}  // namespace korvi::ui
