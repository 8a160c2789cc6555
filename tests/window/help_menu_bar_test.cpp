// The quick start guide over the window's own menu bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/constants.h"
#include "render_fixture.h"
#include "ui/menubar/device_info.h"
#include "ui/dialogs/quick_start_overlay.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/kit/text.h"

namespace korvi::testing {
namespace {

// A fixture that compares the guide's menu bar with the window's real menu bar, read through the
// same render core.
class GuideMenuBar : public RenderCore {
protected:
    // Measures with the menu-bar font so that computed rects match those of the real bar.
    ui::TextMeasure measure() const { return ui::measure_with(rt->fonts()._mb_font); }
    std::shared_ptr<ui::StartupHelpRecord> guide() const {
        const auto m = dialog_host().slot().modal();
        return m ? m->record_as<ui::StartupHelpRecord>() : nullptr;
    }
    // The window's pixel at (x, y), as RGB.
    Rgb pixel(int x, int y) const {
        SDL_Surface* s = screen().display();
        Uint32 v = 0;
        SDL_LockSurface(s);
        // Reads BytesPerPixel bytes at row offset y * pitch and column offset x * BytesPerPixel.
        // SDL_GetRGB then decodes them with the surface's own format, whatever its depth.
        std::memcpy(&v, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                    s->format->BytesPerPixel);
        SDL_UnlockSurface(s);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(v, s->format, &r, &g, &b);
        return {r, g, b};
    }
};

TEST_F(GuideMenuBar, StructureAndLayoutAreTheWindowsOwn) {
    start({});
    ui::HelpMenuBar& bar = rt->help_menu_bar();
    // Each tab's items list a label, or nothing where the real menu has a separator. Both
    // structures and their rects must match entry for entry.
    const std::vector<ui::HelpMenuTab> s = bar.menu_structure();
    const ui::MenuStructure real = menu_bar()._mb_menu_structure();
    ASSERT_EQ(s.size(), real.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(s[i].label);
        EXPECT_EQ(s[i].label, real[i].label);
        ASSERT_EQ(s[i].items.size(), real[i].entries.size());
        for (std::size_t k = 0; k < s[i].items.size(); ++k) {
            EXPECT_EQ(s[i].items[k].has_value(), real[i].entries[k].has_value());
            if (s[i].items[k]) {
                EXPECT_EQ(*s[i].items[k], real[i].entries[k]->label);
            }
        }
        // Item rects depend on the GUI width, so the real layout is measured at the current
        // screen().gui_w().
        EXPECT_EQ(bar.item_rects(s, static_cast<int>(i)),
                  ui::mb_item_rects(real, static_cast<int>(i), screen().gui_w(), measure()));
    }
    EXPECT_EQ(bar.tab_rects(s), ui::mb_tab_rects(real, measure()));
    EXPECT_EQ(s[2].label, "Skin");
    EXPECT_EQ(*s[2].items[0], "Select Skin");

    // The guide bar and the real bar share one open index: setting it on one is seen on the other,
    // in both directions.
    bar.set_open_idx(3);
    EXPECT_EQ(menu_bar().open_idx(), 3);
    menu_bar().open_idx() = 1;
    EXPECT_EQ(bar.open_idx(), 1);
}

TEST_F(GuideMenuBar, EveryPageOpensItsTabAndPointsAtTheRealWidgets) {
    start({});
    settings->set("show_startup_help", true);
    // Tab 4 is open beforehand to show the guide does not restore it when it ends.
    menu_bar().open_idx() = 4;  // the tab that was open before the guide
    dialog_host()._open_startup_help_modal();
    const auto m = guide();
    ASSERT_TRUE(m);
    const std::vector<ui::HelpMenuTab> s = rt->help_menu_bar().menu_structure();
    const int centred_x = (screen().gui_w() - ui::HELP_BUBBLE_W) / 2;
    for (std::size_t page = 0; page < m->pages.size(); ++page) {
        SCOPED_TRACE(m->pages[page].title);
        // Setting the page index by hand and running a pass lays the page out; that pass fills
        // _prev_r with the bubble's rect.
        m->idx = static_cast<long long>(page);
        rt->pass();
        EXPECT_EQ(dialog_host().slot().failing_passes(), 0);
        ASSERT_TRUE(m->_prev_r);
        const ui::HelpPage& p = m->pages[page];
        if (!p.menu_tab) {
            EXPECT_FALSE(menu_bar().open_idx());
        } else {
            ASSERT_TRUE(menu_bar().open_idx());
            EXPECT_EQ(s[static_cast<std::size_t>(*menu_bar().open_idx())].label, *p.menu_tab);
            // The open tab is drawn in its open colour.
            const ui::Rect tab = rt->help_menu_bar().tab_rects(s)[static_cast<std::size_t>(*menu_bar().open_idx())];
            // (tab.x + 2, 2) lies inside the open tab near its top edge, where the open colour
            // must show.
            EXPECT_EQ(pixel(tab.x + 2, 2), render::MB_COL_TAB_OPEN);
        }
        if (p.focus == ui::HelpFocus::port) {
            const auto port = rt->help_menu_bar().port_dd_rect();
            ASSERT_TRUE(port);
            EXPECT_EQ(*port, menu_bar().state()._port_dd_rect);
            // The bubble hangs under the port widget, not in the middle.
            EXPECT_GT(m->_prev_r->y, port->y + port->h);
            // More than 100 pixels right of the centred position shows the bubble follows the port
            // widget.
            EXPECT_GT(m->_prev_r->x, centred_x + 100);
        }
        if (p.focus == ui::HelpFocus::none) {
            // A page with no focus keeps the bubble within 16 pixels of centred_x + 14.
            EXPECT_LE(std::abs(m->_prev_r->x - (centred_x + 14)), 16);
        }
    }
    ui::_dismiss_startup_help(dialog_host().slot());
    EXPECT_EQ(menu_bar().open_idx(), std::nullopt) << "the guide ends with no menu open";
}

TEST_F(GuideMenuBar, HelpQuickStartGuideThenSkipLeavesEveryMenuShut) {
    start({});
    // Mouse focus is forced on so the pushed clicks are handled.
    menu_bar().set_mouse_focus([] { return true; });
    const ui::MenuStructure s = menu_bar()._mb_menu_structure();
    std::optional<std::size_t> help;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].label == "Help") help = i;
    ASSERT_TRUE(help);
    // Clicks the centre of a rect and runs one pass, so the click takes effect before the next
    // step.
    const auto press = [&](const ui::Rect& r) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = r.x + r.w / 2;
        e.button.y = r.y + r.h / 2;
        SDL_PushEvent(&e);
        rt->pass();
    };
    rt->pass();
    press(ui::mb_tab_rects(s, measure())[*help]);
    ASSERT_EQ(menu_bar().open_idx(), static_cast<int>(*help));
    const auto& entries = s[*help].entries;
    std::optional<std::size_t> item;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (entries[k] && entries[k]->label == "Quick Start Guide") item = k;
    ASSERT_TRUE(item);
    press(ui::mb_item_rects(s, static_cast<int>(*help), screen().gui_w(), measure())[*item]);
    const auto m = guide();
    ASSERT_TRUE(m);
    // Opening the guide from the Help menu leaves show_startup_help true; only finishing below
    // turns it off.
    EXPECT_TRUE(settings->get_bool("show_startup_help"));
    rt->pass();
    // The finish button's rect exists only after a pass has drawn the guide.
    ASSERT_TRUE(m->_finish_r);
    press(*m->_finish_r);
    EXPECT_FALSE(guide());
    // Several passes check that the Help drop-down, open before the guide, does not reappear.
    for (int i = 0; i < 3; ++i) {
        rt->pass();
        EXPECT_EQ(menu_bar().open_idx(), std::nullopt) << "the Help drop-down does not come back";
    }
    EXPECT_FALSE(settings->get_bool("show_startup_help", true));
}

TEST_F(GuideMenuBar, ASmallWindowDrawsTheBarOnTheSceneAndGetsItsLayerBack) {
    start({});
    // 400 x 150 is below the 570 x 190 that full scale needs. With the guide open the layer is
    // still expected to be the window at 1:1 on every page checked.
    user_resize(400, 150);
    dialog_host()._open_startup_help_modal();
    for (int page = 0; page < 3; ++page) {
        guide()->idx = page;
        rt->pass();
        EXPECT_EQ(dialog_host().slot().failing_passes(), 0);
        EXPECT_EQ(rt->gui_layer().gui_w, 400);
        EXPECT_EQ(rt->gui_layer().gui_h, 150);
        EXPECT_EQ(rt->gui_layer().target, screen().display());
    }
}

TEST_F(GuideMenuBar, DrawingTheBarPlacesTheBadgeOfAConnectedDevice) {
    start({});
    ui::HelpMenuBar& bar = rt->help_menu_bar();
    bar.draw_menubar();
    // With no connected device, drawing the bar places no badge.
    EXPECT_FALSE(menu_bar().state()._dev_badge_rect);
    {
        std::lock_guard lk(shared.lock);
        shared.normal_mode = true;
        shared.device_name = "Bridge";
        shared.device_version = "V1.2.0";
    }
    bar.draw_menubar();
    EXPECT_TRUE(menu_bar().state()._dev_badge_rect);
}

TEST_F(GuideMenuBar, ThePortWidgetListsWhatTheSeamLists) {
    RenderSeams seams;
    // Lists the ports in the order USB10, then USB2.
    seams.port_lister = [] { return std::vector<PortInfo>{{"/dev/ttyUSB10", ""}, {"/dev/ttyUSB2", "x"}}; };
    start({}, std::move(seams));
    ui::_handle_port_dd_header_click(menu_bar().state(), menu_bar().open_idx(), menu_bar()._tick_ms());
    // The list is expected in numeric order: USB2 before USB10. Plain string order would put USB10
    // first.
    EXPECT_EQ(menu_bar().state()._port_list, (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10"}));
}

}  // namespace
}  // namespace korvi::testing
