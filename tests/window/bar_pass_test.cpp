// With the menu bar shown, a pass with nothing new keeps the picture, a pointer
// moving over the bar redraws only the bar's strip, and the open port list is
// redrawn only when its text changed; every kept or changed picture equals a
// full pass of the same state.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "render_fixture.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

using Kind = RenderThreadTestApi::PassKind;

struct WindowSize {
    int w, h;
    bool layer_is_window;  // else a bigger GUI layer is scaled onto it
};
// The GUI layer at the window's size, and one scaled down onto a small window.
constexpr WindowSize SIZES[] = {{600, 225, true}, {400, 150, false}};

class BarPass : public RenderCore {
protected:
    // The window at w x h with no device: the pointer in it shows the bar.
    void begin(int w, int h) {
        write_busy_skin(tmp / "skins" / "busy", "gamecube", 400, 150, 30, 2);
        start(catalog());
        user_resize(w, h);
        menu_bar().set_mouse_focus([] { return true; });
        menu_bar().state().port_lister = [this] {
            ++listed;
            return ports;
        };
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        rt->pass();
        rt->pass();
    }
    void end() {
        rt->shutdown();
        rt.reset();
        std::filesystem::remove_all(tmp / "skins");
        std::lock_guard lk(shared.lock);
        shared.cap_has_n64pak = false;
    }
    Kind pass() {
        rt->pass();
        return RenderThreadTestApi(*rt).pass_stats().last;
    }
    // The pointer moved to window (x, y), as the window system reports it.
    void move_to(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    void click_at(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // A point of the GUI layer in window space.
    std::pair<int, int> to_window(int gx, int gy) {
        const double s = screen().gui_scale();
        return {static_cast<int>(gx * s + 0.999), static_cast<int>(gy * s + 0.999)};
    }
    ui::Rect tab(int i) { return menu_bar().tab_rects(menu_bar()._mb_menu_structure())[static_cast<std::size_t>(i)]; }
    // The window as this pass left it equals a full pass over the same state.
    bool equals_a_full_pass() {
        SDL_Surface* const d = screen().display();
        SDL_Surface* kept = SDL_ConvertSurface(d, d->format, 0);
        presenter().drop_view();
        RenderThreadTestApi(*rt).mark_frame_dirty();
        rt->pass();
        const bool full = RenderThreadTestApi(*rt).pass_stats().last == Kind::full;
        const bool same = same_pixels(kept, screen().display());
        SDL_FreeSurface(kept);
        return full && same;
    }

    std::vector<PortInfo> ports{{"/dev/ttyUSB0", ""}, {"/dev/ttyS1", ""}};
    int listed = 0;
};

// The pointer resting anywhere in the window draws and presents nothing after
// the pass that showed it there.
TEST_F(BarPass, ARestingPointerKeepsThePicture) {
    for (const WindowSize win : SIZES) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        begin(win.w, win.h);
        struct Rest {
            const char* where;
            std::function<std::pair<int, int>()> at;
        };
        const Rest rests[] = {
            {"on the skin", [&] { return std::pair(win.w / 2, win.h / 2); }},
            {"on the bar between its widgets", [&] { return to_window(tab(2).x + tab(2).w + 40, 5); }},
            {"on a tab", [&] { return to_window(tab(0).x + 3, 5); }},
            {"over the skin's name box", [&] { return std::pair(12, win.h - 12); }},
            {"on the port widget", [&] { return to_window(menu_bar().state()._port_dd_rect.x + 4, 5); }},
        };
        for (const Rest& r : rests) {
            SCOPED_TRACE(r.where);
            const auto [x, y] = r.at();
            move_to(x, y);
            pass();
            const long skipped = RenderThreadTestApi(*rt).pass_stats().frames_skipped;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(pass(), Kind::skipped);
            EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped + 3);
            EXPECT_TRUE(equals_a_full_pass());
            EXPECT_EQ(pass(), Kind::skipped);
        }
        end();
    }
}

// A pointer moving over the bar: what it is over changing redraws the bar's
// strip alone where the layer is the window itself; moving within one widget,
// or over the skin, draws nothing. A menu opening or closing is a full pass.
TEST_F(BarPass, APointerMovingOverTheBarRedrawsItsStrip) {
    for (const WindowSize win : SIZES) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        begin(win.w, win.h);
        const Kind strip = win.layer_is_window ? Kind::changed : Kind::full;
        struct Step {
            const char* news;
            std::function<void()> make;
            Kind kind;
        };
        const Step steps[] = {
            {"onto the first tab", [&] { auto [x, y] = to_window(tab(0).x + 2, 4); move_to(x, y); }, strip},
            {"within it", [&] { auto [x, y] = to_window(tab(0).x + 6, 8); move_to(x, y); }, Kind::skipped},
            {"onto the next tab", [&] { auto [x, y] = to_window(tab(1).x + 2, 4); move_to(x, y); }, strip},
            {"off the tabs, still on the bar",
             [&] { auto [x, y] = to_window(tab(2).x + tab(2).w + 40, 4); move_to(x, y); }, strip},
            {"onto the port widget",
             [&] { auto [x, y] = to_window(menu_bar().state()._port_dd_rect.x + 4, 4); move_to(x, y); }, strip},
            {"down onto the skin", [&] { move_to(win.w / 2, win.h / 2); }, strip},
            {"across the skin", [&] { move_to(win.w / 2 + 9, win.h / 2 - 7); }, Kind::skipped},
            {"a menu opening", [&] { auto [x, y] = to_window(tab(1).x + 2, 4); click_at(x, y); }, Kind::full},
            {"over its first item",
             [&] {
                 const auto items = menu_bar().item_rects(menu_bar()._mb_menu_structure(), 1);
                 auto [x, y] = to_window(items[0].x + 4, items[0].y + 2);
                 move_to(x, y);
             },
             Kind::full},
            {"resting there", [] {}, Kind::skipped},
            // Its items come alive: the menu is built again.
            {"the adapter reporting a pak",
             [&] {
                 std::lock_guard lk(shared.lock);
                 shared.cap_has_n64pak = true;
             },
             Kind::full},
            {"resting on the live item", [] {}, Kind::skipped},
            {"over its second item",
             [&] {
                 const auto items = menu_bar().item_rects(menu_bar()._mb_menu_structure(), 1);
                 auto [x, y] = to_window(items[1].x + 4, items[1].y + 2);
                 move_to(x, y);
             },
             Kind::full},
            {"the menu closing", [&] { auto [x, y] = to_window(tab(1).x + 2, 4); click_at(x, y); }, Kind::full},
            {"resting on the tab", [] {}, Kind::skipped},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.news);
            s.make();
            EXPECT_EQ(pass(), s.kind);
            EXPECT_TRUE(equals_a_full_pass());
        }
        end();
    }
}

// The open port list is enumerated again once a second; the same ports draw
// nothing, other ports redraw the list.
TEST_F(BarPass, ThePortListRedrawsOnlyWhenItsTextChanges) {
    for (const WindowSize win : SIZES) {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        begin(win.w, win.h);
        {
            auto [x, y] = to_window(menu_bar().state()._port_dd_rect.x + 4, 4);
            click_at(x, y);
        }
        ASSERT_EQ(pass(), Kind::full);
        ASSERT_TRUE(menu_bar().state()._port_dd_open);
        ASSERT_EQ(pass(), Kind::skipped);
        struct Step {
            const char* news;
            std::vector<PortInfo> ports;
            std::int64_t later_ms;
            bool enumerated;
            Kind kind;
        };
        const Step steps[] = {
            {"a second later, the same ports", ports, 1001, true, Kind::skipped},
            {"another port, before the second is up", {{"/dev/ttyUSB3", ""}}, 500, false, Kind::skipped},
            {"then, once it is", {{"/dev/ttyUSB3", ""}}, 501, true, Kind::full},
            {"the same again", {{"/dev/ttyUSB3", ""}}, 1001, true, Kind::skipped},
            {"one port more", {{"/dev/ttyUSB3", ""}, {"/dev/ttyACM0", ""}}, 1001, true, Kind::full},
            {"none left", {}, 1001, true, Kind::full},
            {"still none", {}, 1001, true, Kind::skipped},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.news);
            ports = s.ports;
            clock.advance_ns(s.later_ms * 1'000'000);
            const int before = listed;
            EXPECT_EQ(pass(), s.kind);
            EXPECT_EQ(listed > before, s.enumerated);
            // The full pass refreshes nothing: the second is not up again.
            EXPECT_TRUE(equals_a_full_pass());
            EXPECT_EQ(listed > before, s.enumerated);
        }
        end();
    }
}

}  // namespace
}  // namespace korvi::testing
