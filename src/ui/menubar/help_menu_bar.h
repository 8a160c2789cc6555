#pragma once
// What the quick start guide needs of the menu bar: its structure, the open
// tab, its drawing (onto the host's GUI layer of the moment, which the guide
// may have replaced by its scene) and the rectangles it drew. The window's menu
// bar answers it; until one is wired in, NullHelpMenuBar stands in.
#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/kit/geometry.h"

namespace korvi::ui {

struct HelpMenuTab {
    std::string label;
    std::vector<std::optional<std::string>> items;  // item labels; none for a separator
};

class HelpMenuBar {
public:
    virtual ~HelpMenuBar() = default;
    virtual std::vector<HelpMenuTab> menu_structure() = 0;
    virtual std::optional<int> open_idx() const = 0;
    virtual void set_open_idx(std::optional<int> idx) = 0;
    // Draws the bar, its tabs, badge, port widget and the open tab's drop-down;
    // refreshes port_dd_rect.
    virtual void draw_menubar() = 0;
    virtual std::vector<Rect> tab_rects(const std::vector<HelpMenuTab>& structure) = 0;
    // One rectangle per item of the tab, separators included, in item order.
    virtual std::vector<Rect> item_rects(const std::vector<HelpMenuTab>& structure, int menu_idx) = 0;
    virtual std::optional<Rect> port_dd_rect() const = 0;
};

class NullHelpMenuBar final : public HelpMenuBar {
public:
    std::vector<HelpMenuTab> menu_structure() override { return {}; }
    std::optional<int> open_idx() const override { return open_; }
    void set_open_idx(std::optional<int> idx) override { open_ = idx; }
    void draw_menubar() override {}
    std::vector<Rect> tab_rects(const std::vector<HelpMenuTab>&) override { return {}; }
    std::vector<Rect> item_rects(const std::vector<HelpMenuTab>&, int) override { return {}; }
    std::optional<Rect> port_dd_rect() const override { return std::nullopt; }

private:
    std::optional<int> open_;
};

}  // namespace korvi::ui
