/*
 * Adapts window::MenuBar to the help menu bar interface by converting between the two menu shapes,
 * keeping only tab labels and which entries are separators. The open tab index and drawing pass
 * straight to the bar, and layout queries rebuild a bar-shaped structure from the given one before
 * asking the bar for rects.
 */
#include "window/help_menu_bar.h"

#include "ui/menubar/device_info.h"

namespace korvi {

namespace {

// Layout reads labels and which entries are separators, nothing else.
ui::MenuStructure layout_structure(const std::vector<ui::HelpMenuTab>& structure) {
    ui::MenuStructure out;
    out.reserve(structure.size());
    for (const ui::HelpMenuTab& tab : structure) {
        ui::MenuTab t{tab.label, {}};
        // An empty entry stays a separator; an item keeps only its label, with its other fields
        // left empty.
        for (const auto& item : tab.items)
            t.entries.push_back(item ? ui::MenuEntry(ui::MenuItem{*item, {}, {}}) : std::nullopt);
        out.push_back(std::move(t));
    }
    return out;
}

bool non_empty(const ui::Rect& r) { return r.w > 0 && r.h > 0; }

}  // namespace

std::vector<ui::HelpMenuTab> WindowHelpMenuBar::menu_structure() {
    std::vector<ui::HelpMenuTab> out;
    for (const ui::MenuTab& tab : _bar._mb_menu_structure()) {
        ui::HelpMenuTab t{tab.label, {}};
        // The reverse trip drops each item's enabled test and action, keeping the label alone.
        for (const ui::MenuEntry& e : tab.entries)
            t.items.push_back(e ? std::optional<std::string>(e->label) : std::nullopt);
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<int> WindowHelpMenuBar::open_idx() const { return _bar.open_idx(); }

void WindowHelpMenuBar::set_open_idx(std::optional<int> idx) { _bar.open_idx() = idx; }

void WindowHelpMenuBar::draw_menubar() { _bar._draw_menubar(); }

std::vector<ui::Rect> WindowHelpMenuBar::tab_rects(const std::vector<ui::HelpMenuTab>& structure) {
    return _bar.tab_rects(layout_structure(structure));
}

std::vector<ui::Rect> WindowHelpMenuBar::item_rects(const std::vector<ui::HelpMenuTab>& structure, int menu_idx) {
    return _bar.item_rects(layout_structure(structure), menu_idx);
}

std::optional<ui::Rect> WindowHelpMenuBar::port_dd_rect() const {
    // A zero or negative width or height means no port dropdown is laid out, reported as absent.
    const ui::Rect& r = _bar.state()._port_dd_rect;
    return non_empty(r) ? std::optional<ui::Rect>(r) : std::nullopt;
}


}  // namespace korvi
