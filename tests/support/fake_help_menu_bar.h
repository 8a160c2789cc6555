/*
 * Stands in for the real menu bar with fixed geometry, so tests can check where the quick start
 * guide points and what happens when drawing throws. draw_menubar reads the host's current GUI
 * layer each time and records it in drawn_on. The port rectangle it sets is what port_dd_rect
 * later reports.
 */
#pragma once
// A stand-in menu bar for the quick start guide: five 60-pixel tabs, a grey
// band drawn on whatever GUI layer is in place, the port widget at the right,
// and a switch that makes drawing fail.
#include <optional>
#include <stdexcept>
#include <vector>

#include "render/draw.h"
#include "ui/menubar/help_menu_bar.h"
#include "ui/kit/host.h"

namespace korvi::testing {

using ui::GuiContext;
using ui::GuiLayer;
using ui::HelpMenuBar;
using ui::HelpMenuTab;
using ui::Rect;

class FakeMenuBar final : public HelpMenuBar {
public:
    explicit FakeMenuBar(GuiContext& host) : host_(host) {}
    std::vector<HelpMenuTab> menu_structure() override {
        // A nullopt item is a separator, and item_rects gives it a shorter slot.
        return {{"Device", {"Connect", std::nullopt, "Open Menu", "Update Firmware"}},
                {"MemPak", {"Read"}},
                {"Skin", {"Select Skin", "Reload Skins"}},
                {"Settings", {"Deadzones"}},
                {"Help", {"About", "Quick Start Guide"}}};
    }
    std::optional<int> open_idx() const override { return open_; }
    void set_open_idx(std::optional<int> idx) override { open_ = idx; }
    void draw_menubar() override {
        const GuiLayer l = host_.gui_layer();
        // The layer is recorded before the failure check, so throwing draws still show up in
        // drawn_on.
        drawn_on.push_back(l);
        if (fail) throw std::runtime_error("menu bar failed");
        render::fill_rect(l.target, {0, 0, l.gui_w, 22}, {30, 30, 30, 210}, render::Blend::blend);
        // Set only after a draw that does not throw, so a failing draw keeps the previous value.
        // At gui_w 800 the box spans x 613 to 788.
        port_ = with_port ? std::optional<Rect>(Rect{l.gui_w - 187, 0, 175, 22}) : std::nullopt;
    }
    std::vector<Rect> tab_rects(const std::vector<HelpMenuTab>& s) override {
        std::vector<Rect> out;
        // Tab i starts at 60 * i, so the fourth tab starts at x 180.
        for (std::size_t i = 0; i < s.size(); ++i) out.push_back({static_cast<int>(i) * 60, 0, 60, 22});
        return out;
    }
    std::vector<Rect> item_rects(const std::vector<HelpMenuTab>& s, int idx) override {
        std::vector<Rect> out;
        // Items stack from y 26, with 22 for an item and 9 for a separator. Device's items start
        // at y 26, 48, 57 and 79.
        int y = 26;
        for (const auto& item : s[static_cast<std::size_t>(idx)].items) {
            const int h = item ? 22 : 9;
            out.push_back({idx * 60, y, 200, h});
            y += h;
        }
        return out;
    }
    std::optional<Rect> port_dd_rect() const override { return port_; }

    bool with_port = true;
    bool fail = false;
    std::vector<GuiLayer> drawn_on;

private:
    GuiContext& host_;
    std::optional<int> open_;
    std::optional<Rect> port_;
};

}  // namespace korvi::testing
