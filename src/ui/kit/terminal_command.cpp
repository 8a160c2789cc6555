/*
 * Lays out and draws the copy-command box. terminal_command_lines finds the width left for the
 * command after padding, prompt, gaps and the widest copy label. A command that fits, or a box
 * with no room left, gets one line. Otherwise the command is split after its shell operators,
 * over-long steps are word-wrapped, and every line is ellipsized. draw and drawn_area both call it
 * and repeat the same placements, so a change to where draw puts a text must be made in drawn_area
 * too, or a partial redraw misses those pixels.
 */
#include "ui/kit/terminal_command.h"

#include <algorithm>
#include <typeinfo>

#include "render/draw.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi::ui {
// Example: "a && b; c" gives "a &&", "b;", "c". The two-character operators are tested before ';'.
std::vector<std::string> _split_after_operators(std::string_view command) {
    std::vector<std::string> out;
    std::string piece;
    std::size_t i = 0;
    while (i < command.size()) {
        const std::string_view two = command.substr(i, 2);
        if (two == "&&" || two == "||") {
            // Pieces are stripped of ASCII whitespace; an operator with nothing before it stands
            // alone, e.g. "&& x" gives "&&", "x".
            out.push_back(std::string(util::ascii_strip(piece + std::string(two))));
            piece.clear();
            i += 2;
        } else if (command[i] == ';') {
            out.push_back(std::string(util::ascii_strip(piece + ";")));
            piece.clear();
            i += 1;
        } else {
            piece += command[i];
            i += 1;
        }
    }
    // A trailing step with no closing operator is kept only when it is not blank.
    if (const std::string_view rest = util::ascii_strip(piece); !rest.empty()) out.push_back(std::string(rest));
    return out;
}

std::vector<std::string> _wrap_words(const TextMeasure& measure, std::string_view text, int avail) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // The loop runs while start <= size so the last word, after the final space, is handled; end +
    // 1 then passes size and ends it.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string word(text.substr(start, end - start));
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (measure(candidate) <= avail) {
            line = candidate;
        } else {
            if (!line.empty()) lines.push_back(line);
            line = word;
        }
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> terminal_command_lines(const TextMeasure& mono, const TextMeasure& label,
                                                std::string_view command, int box_w) {
    int label_w = 0;
    for (std::string_view l : TERM_LABELS) label_w = std::max(label_w, label(l));
    // The arithmetic is in long long so an extreme box_w cannot overflow. Room is always kept for
    // the widest label, so the wrapping does not change when the status turns to "Copied" or "Copy
    // failed".
    const long long avail_ll =
        static_cast<long long>(box_w) - 2LL * TERM_PAD - mono("$") - TERM_GAP - TERM_LABEL_GAP - label_w;
    const std::string whole(command);
    // With no room left, the whole command is one unclipped line.
    if (avail_ll <= 0 || mono(whole) <= avail_ll) return {whole};
    // Capped at 2^30 so it fits an int.
    const int avail = static_cast<int>(std::min<long long>(avail_ll, 1 << 30));

    std::vector<std::string> lines;
    for (const std::string& piece : _split_after_operators(command)) {
        if (mono(piece) <= avail) {
            lines.push_back(piece);
        } else {
            for (std::string& l : _wrap_words(mono, piece, avail)) lines.push_back(std::move(l));
        }
    }
    // Every line is ellipsized, because _wrap_words leaves a word wider than avail unbroken.
    for (std::string& l : lines) l = _ellipsize(mono, l, avail);
    // Only a blank command splits into nothing; this keeps the promise of at least one line.
    if (lines.empty()) return {whole};
    return lines;
}

std::vector<std::string> terminal_command_lines(GuiContext& owner, std::string_view command, int box_w) {
    // The command font measures the command; the dialog font measures the labels.
    return terminal_command_lines(measure_with(owner.mono_font()), measure_with(owner.fonts()._mb_font), command,
                                  box_w);
}

}  // namespace korvi::ui

namespace korvi::ui {

void TerminalCommandWidget::draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const {
    const SDL_Rect box{rect.x, rect.y, rect.w, rect.h};
    // Replace blending writes the fill, alpha included, over whatever the panel held.
    render::fill_rounded_rect(panel, box, 4, {14, 15, 18, 255}, render::Blend::replace);
    render::draw_rounded_rect(panel, box, 4, 1, hovered ? Rgba{92, 104, 92, 255} : Rgba{56, 62, 56, 255},
                              render::Blend::replace);
    TTF_Font* font = owner.mono_font();
    TTF_Font* label_font = owner.fonts()._mb_font;
    const int lh = font_line_skip(font);
    const std::vector<std::string> lines = terminal_command_lines(owner, command, rect.w);

    std::string_view label = "Copy";
    Rgb label_col = hovered ? Rgb{200, 205, 212} : Rgb{118, 124, 132};
    // Any other status shows "Copy".
    if (status == "copied") {
        label = "Copied", label_col = {150, 225, 150};
    } else if (status == "failed") {
        label = "Copy failed", label_col = {226, 150, 92};
    }
    const Surface label_s = render_text(label_font, label, label_col);
    const Surface prompt = render_text(font, "$", {108, 118, 108});

    // The prompt's rendered width here must match mono("$") in terminal_command_lines, or the
    // lines may overflow the box.
    const int text_x = rect.x + TERM_PAD + surface_w(prompt) + TERM_GAP;
    // The block of lines is centred vertically with floor division: rect.h 40 with 2 lines of lh
    // 16 puts top 4 below rect.y.
    const int top = rect.y + static_cast<int>(util::floor_div(
                                 static_cast<long long>(rect.h) - static_cast<long long>(lines.size()) * lh, 2));
    // The prompt is centred on the first line's slot.
    blit_text(panel, prompt, rect.x + TERM_PAD, top + static_cast<int>(util::floor_div(lh - surface_h(prompt), 2)));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Surface s = render_text(font, lines[i], {152, 226, 152});
        blit_text(panel, s, text_x,
                  top + static_cast<int>(i) * lh + static_cast<int>(util::floor_div(lh - surface_h(s), 2)));
    }
    // The label sits at the right edge, centred on the whole box, not on a line.
    blit_text(panel, label_s, rect.x + rect.w - TERM_PAD - surface_w(label_s),
              rect.y + static_cast<int>(util::floor_div(static_cast<long long>(rect.h) - surface_h(label_s), 2)));
}

}  // namespace korvi::ui

namespace korvi::ui {

bool TerminalCommandWidget::draws_like(const ModalWidget& other) const {
    // Only the same dynamic type compares; hover is not a field because draw takes it as an
    // argument.
    if (typeid(other) != typeid(*this)) return false;
    const auto& o = static_cast<const TerminalCommandWidget&>(other);
    return o.rect == rect && o.enabled == enabled && o.command == command && o.status == status;
}

std::optional<Rect> TerminalCommandWidget::drawn_area(GuiContext& owner) const {
    // The places draw() puts its texts at, by the same layout.
    TTF_Font* font = owner.mono_font();
    TTF_Font* label_font = owner.fonts()._mb_font;
    const int lh = font_line_skip(font);
    const std::vector<std::string> lines = terminal_command_lines(owner, command, rect.w);
    std::string_view label = "Copy";
    if (status == "copied") {
        label = "Copied";
    } else if (status == "failed") {
        label = "Copy failed";
    }
    const render::TextSize prompt = render::text_size(font, "$");
    const render::TextSize label_s = render::text_size(label_font, label);
    const int text_x = rect.x + TERM_PAD + prompt.w + TERM_GAP;
    const int top = rect.y + static_cast<int>(util::floor_div(
                                 static_cast<long long>(rect.h) - static_cast<long long>(lines.size()) * lh, 2));
    // The union starts with rect, so the box and its border are always covered, whatever texts
    // overhang it.
    Rect area = bounding_rect(rect, text_area(font, "$", rect.x + TERM_PAD,
                                              top + static_cast<int>(util::floor_div(lh - prompt.h, 2))));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Sizes come from text_size rather than rendering, with the same floor-centred offsets
        // draw uses.
        const render::TextSize s = render::text_size(font, lines[i]);
        area = bounding_rect(area, text_area(font, lines[i], text_x,
                                             top + static_cast<int>(i) * lh +
                                                 static_cast<int>(util::floor_div(lh - s.h, 2))));
    }
    return bounding_rect(
        area, text_area(label_font, label, rect.x + rect.w - TERM_PAD - label_s.w,
                        rect.y + static_cast<int>(util::floor_div(static_cast<long long>(rect.h) - label_s.h, 2))));
}

}  // namespace korvi::ui
