#pragma once
// The window's menu bar as the quick start guide sees it: the same structure,
// layout and drawing the window uses, drawn onto whatever GUI layer the guide
// has put in place.
#include "ui/menubar/help_menu_bar.h"
#include "window/menubar.h"

namespace korvi {

class WindowHelpMenuBar final : public ui::HelpMenuBar {
public:
    explicit WindowHelpMenuBar(window::MenuBar& bar) : _bar(bar) {}

    std::vector<ui::HelpMenuTab> menu_structure() override;
    std::optional<int> open_idx() const override;
    void set_open_idx(std::optional<int> idx) override;
    void draw_menubar() override;
    std::vector<ui::Rect> tab_rects(const std::vector<ui::HelpMenuTab>& structure) override;
    std::vector<ui::Rect> item_rects(const std::vector<ui::HelpMenuTab>& structure, int menu_idx) override;
    std::optional<ui::Rect> port_dd_rect() const override;

private:
    window::MenuBar& _bar;
};

}  // namespace korvi
