#pragma once
// The copyable shell command box: a dark terminal-style box with a "$" prompt,
// the command in green monospace wrapped onto as many lines as it needs, and a
// copy label at its right end. The whole box is the click target.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace korvi::ui {

inline constexpr int TERM_PAD = 9;
inline constexpr int TERM_GAP = 7;
inline constexpr int TERM_LABEL_GAP = 12;
inline constexpr std::array<std::string_view, 3> TERM_LABELS{"Copy", "Copied", "Copy failed"};

class TerminalCommandWidget final : public ModalWidget {
public:
    // status: "" (nothing copied), "copied" or "failed"; anything else shows as "".
    TerminalCommandWidget(const Rect& rect, std::string command, std::string status = {},
                          std::optional<WidgetAction> action = std::nullopt)
        : ModalWidget(rect, true, std::move(action), true), command(std::move(command)), status(std::move(status)) {}
    void draw(SDL_Surface* panel, GuiContext& owner, bool hovered) const override;
    bool draws_like(const ModalWidget& other) const override;
    std::optional<Rect> drawn_area(GuiContext& owner) const override;

    std::string command;
    std::string status;
};

// The command's steps, each ending with the operator ("&&", "||", ";") that
// closes it; possibly empty.
std::vector<std::string> _split_after_operators(std::string_view command);

// Greedy wrap at single spaces; a word wider than avail stands alone, unbroken.
std::vector<std::string> _wrap_words(const TextMeasure& measure, std::string_view text, int avail);

// The lines a box box_w wide shows for the command; never empty.
//  mono: measures in the command font; label: measures in the dialog font.
std::vector<std::string> terminal_command_lines(const TextMeasure& mono, const TextMeasure& label,
                                                std::string_view command, int box_w);
std::vector<std::string> terminal_command_lines(GuiContext& owner, std::string_view command, int box_w);

}  // namespace korvi::ui
