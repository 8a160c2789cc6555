#pragma once
// Advice in the hint dialogs as a column of blocks (paragraphs, separator rules
// and copyable command boxes), and the dialogs' greedy word wrap.
#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "keys/injector.h"
#include "ui/kit/copy_feedback.h"
#include "ui/kit/panel.h"
#include "ui/kit/text.h"
#include "util/color.h"

namespace korvi::ui {

// What a text without words wraps to: the hint dialogs keep the text itself
// (its white space), the update dialogs give one empty line.
enum class WrapForm { keep_text, empty_line };

// Greedy fill: each candidate line measured whole; a word wider than max_w
// stands alone, unbroken. No words give no lines.
std::vector<std::string> pack_words(const TextMeasure& measure, std::vector<std::string> words, int max_w);

// Greedy fill of the words (split at any Unicode white space; line breaks are
// spaces), each candidate line measured whole; a word wider than max_w stands
// alone, unbroken. Never empty.
std::vector<std::string> _wrap(const TextMeasure& measure, std::string_view text, int max_w, WrapForm form);
// The update dialogs' form, measuring in the font.
std::vector<std::string> _wrap(TTF_Font* font, std::string_view text, int max_w);

inline constexpr Rgb HINT_PROSE_COLOR{180, 200, 160};

struct HintBlock {
    enum class Kind { para, rule, cmd };
    Kind kind = Kind::para;
    std::vector<std::string> lines;  // para: the wrapped lines; cmd: the box's display lines
    std::string command;             // cmd only
    Rgb color{0, 0, 0};              // para only

    static HintBlock para(std::vector<std::string> lines, Rgb color) { return {Kind::para, std::move(lines), {}, color}; }
    static HintBlock rule() { return {Kind::rule, {}, {}, {0, 0, 0}}; }
};
using HintBlocks = std::vector<HintBlock>;

using WrapFn = std::function<std::vector<std::string>(std::string_view text, int max_w)>;
using CommandLinesFn = std::function<std::vector<std::string>(std::string_view command, int box_w)>;

// One block per hint line, in order: commands as boxes panel_w - 2 pad wide,
// prose as paragraphs wrapped to the same width.
HintBlocks _hint_blocks(const HintLines& hints, int panel_w, int pad, const WrapFn& wrap,
                        const CommandLinesFn& command_lines, Rgb col = HINT_PROSE_COLOR);
HintBlocks _hint_blocks(GuiContext& gui, const HintLines& hints, int panel_w, int pad, Rgb col = HINT_PROSE_COLOR);

// The space the blocks take, trailing gaps included.
int _blocks_height(const HintBlocks& blocks, int lh, int cmd_lh);

// Draws the blocks from y = ty, adds a command widget per box (showing the copy
// status of its command) and returns the y below the last block.
int _draw_blocks(GuiContext& gui, SDL_Surface* panel, ModalPanel& panel_ui, const HintBlocks& blocks, int ty,
                 int panel_w, int pad, int lh, int cmd_lh, const CopyResult& copy_result);

// The hint dialogs' wrap: the dialog font, the text kept for a text without words.
WrapFn hint_wrap(GuiContext& gui);

}  // namespace korvi::ui
