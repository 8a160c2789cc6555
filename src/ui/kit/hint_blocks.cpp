/*
 * Turns hint lines into a column of blocks, measures it and draws it. _hint_blocks makes a command
 * box for each command line through command_lines and a wrapped paragraph for each other line
 * through wrap. _blocks_height adds up the same heights and gaps that _draw_blocks steps through,
 * so the two must change together. _draw_blocks paints paragraphs and rules straight onto the
 * panel and adds a TerminalCommandWidget for each box, showing the last copy status only on the
 * box whose command it was.
 */
#include "ui/kit/hint_blocks.h"

#include "render/draw.h"
#include "ui/kit/terminal_command.h"
#include "util/utf8.h"

namespace korvi::ui {
namespace {

// White space as text splitting knows it: the ASCII controls, the separators
// and the other Unicode spaces.
bool is_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Runs of white space collapse, and leading or trailing spaces give no empty words: "a  b\n" gives
// {"a", "b"}.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string cur;
    for (const char32_t c : util::utf8_decode(text)) {
        if (is_space(c)) {
            if (!cur.empty()) words.push_back(std::move(cur));
            cur.clear();
        } else {
            util::utf8_append(cur, c);
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

}  // namespace

// Example: if "one two" fits max_w but "one two three" does not, the result is {"one two",
// "three"}. A word too wide on its own still becomes its own line.
std::vector<std::string> pack_words(const TextMeasure& measure, std::vector<std::string> words, int max_w) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::string& word : words) {
        std::string candidate = cur.empty() ? word : cur + " " + word;
        if (measure(candidate) <= max_w) {
            cur = std::move(candidate);
        } else {
            if (!cur.empty()) lines.push_back(std::move(cur));
            cur = std::move(word);
        }
    }
    if (!cur.empty()) lines.push_back(std::move(cur));
    return lines;
}

std::vector<std::string> _wrap(const TextMeasure& measure, std::string_view text, int max_w, WrapForm form) {
    std::vector<std::string> lines = pack_words(measure, split_words(text), max_w);
    // Reached when the text has no words, such as "" or "  ".
    if (lines.empty()) lines.push_back(form == WrapForm::keep_text ? std::string(text) : std::string());
    return lines;
}

std::vector<std::string> _wrap(TTF_Font* font, std::string_view text, int max_w) {
    return _wrap(measure_with(font), text, max_w, WrapForm::empty_line);
}

WrapFn hint_wrap(GuiContext& gui) {
    // The font is read once here and captured, so the returned function keeps that font.
    TTF_Font* font = gui.fonts()._mb_font;
    return [font](std::string_view text, int max_w) {
        return _wrap(measure_with(font), text, max_w, WrapForm::keep_text);
    };
}

HintBlocks _hint_blocks(const HintLines& hints, int panel_w, int pad, const WrapFn& wrap,
                        const CommandLinesFn& command_lines, Rgb col) {
    HintBlocks blocks;
    // Commands and prose share this inner width. Rule blocks never come from here; they come only
    // from HintBlock::rule().
    const int width = panel_w - 2 * pad;
    for (const HintLine& hint : hints) {
        if (hint.kind == HintLine::Kind::cmd) {
            // The command text is kept apart from its display lines so the drawer can match it
            // against the copy result.
            HintBlock b{HintBlock::Kind::cmd, command_lines(hint.text, width), hint.text, {0, 0, 0}};
            blocks.push_back(std::move(b));
        } else {
            blocks.push_back(HintBlock::para(wrap(hint.text, width), col));
        }
    }
    return blocks;
}

HintBlocks _hint_blocks(GuiContext& gui, const HintLines& hints, int panel_w, int pad, Rgb col) {
    // The lambda holds a raw pointer; it is only called inside the _hint_blocks call below.
    GuiContext* owner = &gui;
    return _hint_blocks(
        hints, panel_w, pad, hint_wrap(gui),
        [owner](std::string_view command, int box_w) { return terminal_command_lines(*owner, command, box_w); }, col);
}

int _blocks_height(const HintBlocks& blocks, int lh, int cmd_lh) {
    // Sums in 64 bits and clamps to 1<<30 so the int result cannot overflow. Example with lh 18
    // and cmd_lh 16: a 3-line paragraph adds 3*18+8 = 62, a 2-line box adds 2*16+14+8 = 54, and a
    // rule adds 15.
    long long h = 0;
    for (const HintBlock& b : blocks) {
        switch (b.kind) {
            case HintBlock::Kind::para: h += static_cast<long long>(b.lines.size()) * lh + 8; break;
            case HintBlock::Kind::rule: h += 15; break;
            case HintBlock::Kind::cmd: h += static_cast<long long>(b.lines.size()) * cmd_lh + 14 + 8; break;
        }
    }
    return static_cast<int>(std::min<long long>(h, 1 << 30));
}

int _draw_blocks(GuiContext& gui, SDL_Surface* panel, ModalPanel& panel_ui, const HintBlocks& blocks, int ty,
                 int panel_w, int pad, int lh, int cmd_lh, const CopyResult& copy_result) {
    int y = ty;
    TTF_Font* font = gui.fonts()._mb_font;
    for (const HintBlock& b : blocks) {
        switch (b.kind) {
            case HintBlock::Kind::para:
                for (const std::string& line : b.lines) {
                    blit_text(panel, render_text(font, line, b.color), pad, y);
                    y += lh;
                }
                y += 8;
                break;
            case HintBlock::Kind::rule:
                // The rule sits 7 below y and the next block starts 8 below it, the 15 counted in
                // _blocks_height.
                y += 7;
                render::draw_line(panel, {pad, y}, {panel_w - pad, y}, {70, 70, 90, 255}, render::Blend::blend);
                y += 8;
                break;
            case HintBlock::Kind::cmd: {
                // 14 is the box's height beyond its lines, and the 8 after it is the gap counted
                // in _blocks_height.
                const int box_h = static_cast<int>(b.lines.size()) * cmd_lh + 14;
                // Only the box whose command equals the last copied one shows its status; the
                // others show none.
                const std::string status = copy_result.command == b.command ? copy_result.status : std::string();
                panel_ui.emplace<TerminalCommandWidget>(Rect{pad, y, panel_w - 2 * pad, box_h}, b.command, status,
                                                        WidgetAction(CommonAction::copy_command, b.command));
                y += box_h + 8;
                break;
            }
        }
    }
    return y;
}

}  // namespace korvi::ui
