// Window events pushed into SDL's queue on the dummy driver, pumped by the
// stepped core, and what reaches the UI event queue.
#include <climits>
#include <functional>

#include "keys/keybinds.h"
#include "render/constants.h"
#include "support/recording_injector.h"
#include "ui/kit/text.h"
#include "window/render_fixture.h"

namespace korvi::testing {
namespace {

using render::MB_H;

}  // namespace
}  // namespace korvi::testing
namespace korvi {
// Readable failures: the kind, and a command's name and parameter bytes.
inline void PrintTo(const UiEvent& e, std::ostream* os) {
    *os << kind_name(e.kind);
    // GoogleTest finds this PrintTo by argument-dependent lookup, which is why it sits in korvi
    // beside UiEvent. A command prints its name bytes as characters and each parameter byte as a
    // decimal number, so MenuCursorXY {21, 6} reads "cmd MenuCursorXY 21 6" in a failure.
    if (const auto* c = std::get_if<UiCmd>(&e.payload)) {
        *os << " " << std::string(c->name.begin(), c->name.end());
        for (auto b : c->params) *os << " " << int(b);
    }
}
}  // namespace korvi
namespace korvi::testing {
namespace {

// Builds the command event that routed input posts. The name goes through ui::command_bytes, so an
// expectation built here compares equal to what the render thread puts on ui_q. The parameters
// default to none.
UiEvent cmd(std::string_view name, Bytes params = {}) {
    return {UiEventKind::cmd, UiCmd{ui::command_bytes(name), std::move(params)}};
}

// The fixture queues SDL events by hand and handles them one step at a time. A test calls begin
// first, then sets the device flags, places the picture, queues events and compares what pump
// returns. ports is the list the bar's port lister hands out.
class Input : public RenderCore {
protected:
    // Every test, and every table row after rt.reset(), starts here. Focus returning true keeps
    // the bar shown. The lister captures this, so ports may be filled before begin. Pumping and
    // then flushing empties SDL's queue, so only events pushed after begin are handled.
    void begin(SkinCatalog skins = {}) {
        start(std::move(skins));
        menu_bar().set_mouse_focus([] { return true; });
        menu_bar().state().port_lister = [this] { return ports; };
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // These flags are written under shared.lock. KeyRoutingTable shows what they gate: arrows need
    // both flags set, while Escape needs normal mode alone.
    void device(bool normal, bool cmds) {
        std::lock_guard lk(shared.lock);
        shared.normal_mode = normal;
        shared.device_supports_cmds = cmds;
    }
    // A progress with a flash label, or with the MemPak write kind, makes a close show a toast
    // instead of quitting, as CloseTable lays out. std::nullopt clears it.
    void progress(std::optional<ProgressInfo> p) {
        std::lock_guard lk(shared.lock);
        shared.progress = std::move(p);
    }
    // A 128 x 64 picture, placed as a win_w x win_h window would place it:
    // the default puts it at (4, 4, 512, 256).
    void oled(int win_w = 520, int win_h = 264) {
        // The update must succeed, or there is no picture surface for place_oled to draw.
        ASSERT_TRUE(displays().oled().update(std::make_shared<const std::vector<std::uint8_t>>(1024, 0x00), {128, 64}));
        place_oled(win_w, win_h);
    }
    // Drawing the picture onto a throwaway surface of the window's size is what records where it
    // sits. The scratch surface is dropped at the end of the call. The size is kept so that
    // frame() can put the picture back in the same place.
    void place_oled(int win_w, int win_h) {
        oled_window = {win_w, win_h};
        const render::SurfacePtr scratch = render::make_argb_surface(win_w, win_h);
        displays().oled().draw(scratch.get(), win_w, win_h);
    }
    // The window size last given to place_oled. It stays {0, 0} until oled() runs.
    std::pair<int, int> oled_window{0, 0};
    // SDL_PushEvent returns 1 when the event was queued. ASSERT_EQ returns from this helper only,
    // so a failed push is reported but the caller goes on.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    // Only the keycode is set. Every other field stays zero from the value-initialised SDL_Event.
    void key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        push(e);
    }
    // The button number is stored in SDL's 8-bit field. PointerTrackingLeaveAndSideButtons passes
    // 4 to send a button that the picture ignores.
    void click(int x, int y, int button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = static_cast<Uint8>(button);
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    // Only y is set, and it carries no pointer position. The handler therefore goes by the tracked
    // mouse position, which is why WheelScrollsTheOpenPortList sets it by hand.
    void wheel(Sint32 y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        push(e);
    }
    // For a resize, a and b carry the new width and height. For close and leave they stay 0.
    void window_event(Uint8 what, int a = 0, int b = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.data1 = a;
        e.window.data2 = b;
        push(e);
    }
    // Pumps the queued events and gives what was posted.
    std::vector<UiEvent> pump() {
        // This handles only the queued events and draws nothing. Draining ui_q afterwards means
        // each call returns just the events posted since the previous pump.
        RenderThreadTestApi(*rt).handle_events();
        return ui_q.drain();
    }
    // Draws a frame so the bar's widgets record their rectangles (the picture
    // keeps the place the test gave it).
    void frame() {
        RenderThreadTestApi(*rt).draw_frame();
        // The frame may draw the picture elsewhere, so it is placed again at oled_window. When the
        // picture has been cleared there is no surface, and this step is skipped.
        if (displays().oled().surface()) place_oled(oled_window.first, oled_window.second);
    }
    // The tab rectangles are rebuilt from the same menu structure and font measure the bar uses. A
    // click at tab(i).x + 3, y 5 therefore lands inside tab i, counted from 0.
    ui::Rect tab(int i) {
        return ui::mb_tab_rects(menu_bar()._mb_menu_structure(),
                                ui::measure_with(rt->fonts()._mb_font))[static_cast<std::size_t>(i)];
    }
    // The entry rectangles of one tab's open menu, laid out for the current gui width. entry
    // indexes that menu's entries in order.
    ui::Rect item(int tab_idx, int entry) {
        return ui::mb_item_rects(menu_bar()._mb_menu_structure(), tab_idx, screen().gui_w(),
                                 ui::measure_with(rt->fonts()._mb_font))[static_cast<std::size_t>(entry)];
    }

    std::vector<PortInfo> ports;
};

TEST_F(Input, TheMenuIsBuiltOnlyForTheBarAndUinputIsAskedAtMostOnceASecond) {
    RecordingInjector injector;
    KeybindEngine engine(injector);
    keybinds = &engine;
    begin();
    menu_bar().set_mouse_focus([] { return false; });  // the bar stays hidden
    // The injector is cleared after this first hidden pass, so the counts below start from zero.
    rt->pass();
    injector.clear();
    // Idle passes with the bar hidden, a second apart: no menu, no look at /dev/uinput.
    for (int i = 0; i < 5; ++i) {
        clock.advance_ns(1'000'000'000);
        rt->pass();
    }
    // Nor for events that never reach the bar.
    motion(300, 300);
    wheel(1);
    rt->pass();
    EXPECT_EQ(injector.count("is_supported"), 0);

    // The bar shown: drawn every pass, asked once a second.
    menu_bar().set_mouse_focus([] { return true; });
    // Ten passes 50 ms apart cover half a second. Only the first pass with the bar shown asks,
    // which gives 1. A further full second allows exactly one more ask, which gives 2.
    for (int i = 0; i < 10; ++i) {
        clock.advance_ns(50'000'000);
        rt->pass();
    }
    EXPECT_EQ(injector.count("is_supported"), 1);
    clock.advance_ns(1'000'000'000);
    rt->pass();
    EXPECT_EQ(injector.count("is_supported"), 2);
    // The engine and injector are locals, so the fixture must not keep pointing at them after the
    // test.
    keybinds = nullptr;
}

TEST_F(Input, TheKeyBindingSwitchFlipsOnTheFirstPassAfterTheEngineAnswered) {
    RecordingInjector injector;
    KeybindEngine engine(injector);
    keybinds = &engine;
    begin();
    menu_bar().set_mouse_focus([] { return false; });
    settings->set("keybinds_enabled", false);
    rt->pass();
    rt->pass();
    // Two passes with nothing new skip frames. The count must be above zero so that the final
    // comparison can show the pass that takes the answer draws rather than skips.
    const long skipped = RenderThreadTestApi(*rt).pass_stats().frames_skipped;
    ASSERT_GT(skipped, 0);
    rt->set_keybinds_enabled(true);
    // The switch runs on a worker. wait_idle allows it up to 10 seconds. After that the engine is
    // enabled, but the setting only changes on the next pass.
    ASSERT_TRUE(RenderThreadTestApi(*rt).keybind_switch().wait_idle(10.0));
    EXPECT_TRUE(engine.is_enabled());
    EXPECT_FALSE(settings->get_bool("keybinds_enabled")) << "taken by a pass, not by the worker";
    rt->pass();
    EXPECT_TRUE(settings->get_bool("keybinds_enabled"));
    EXPECT_EQ(RenderThreadTestApi(*rt).pass_stats().frames_skipped, skipped) << "the pass that took the answer draws";
    // The core is shut down while the engine it points to still exists.
    rt->shutdown();
    keybinds = nullptr;
}

TEST_F(Input, CloseTable) {
    using K = ProgressKind;
    struct Row {
        std::optional<ProgressInfo> progress;
        bool quits;
        const char* toast;
    };
    const char* const flashing = "Firmware update in progress - close is temporarily disabled.";
    const char* const writing = "MemPak write in progress - close is temporarily disabled.";
    // The fourth field does not decide the outcome for a flash: a flash with it true still blocks.
    // A MemPak write with it true quits. A mempak_read, or a write of kind other, never blocks.
    const Row rows[] = {
        {std::nullopt, true, ""},
        // A flash is told by its label, whatever the kind.
        {ProgressInfo{"Flashing page 3", 1, 2, false, K::firmware_flash}, false, flashing},
        {ProgressInfo{"Flashing page 3", 1, 2, true, K::firmware_flash}, false, flashing},
        {ProgressInfo{"Entering BOOTLOADER", 1, 2, false}, false, flashing},
        // A MemPak write is told by its kind, not by the wording.
        {ProgressInfo{"Writing", 1, 2, false, K::mempak_write}, false, writing},
        {ProgressInfo{"Saving block 3", 1, 2, false, K::mempak_write}, false, writing},
        {ProgressInfo{"Writing", 1, 2, false, K::other}, true, ""},
        {ProgressInfo{"Reading", 1, 2, false, K::mempak_read}, true, ""},
        {ProgressInfo{"Write failed at 0x0100", 1, 2, true, K::mempak_write}, true, ""},
    };
    // Each row runs twice, once with SDL_QUIT and once with a window close, and both must give the
    // same answer.
    for (const Row& r : rows)
        for (bool window_close : {false, true}) {
            begin();
            if (r.progress) progress(*r.progress);
            if (window_close)
                window_event(SDL_WINDOWEVENT_CLOSE);
            else {
                SDL_Event q{};
                q.type = SDL_QUIT;
                push(q);
            }
            pump();
            EXPECT_EQ(rt->quit_requested(), r.quits) << (r.progress ? r.progress->label : "none");
            EXPECT_EQ(displays().toast()._status_msg, r.toast);
            if (!r.quits) {
                // A refused close shows its toast in (235, 120, 120) until exactly 2 s past the
                // fixture clock's now.
                EXPECT_EQ(displays().toast()._status_color, (Rgb{235, 120, 120}));
                EXPECT_EQ(displays().toast()._status_until_ns, clock.now_ns() + 2'000'000'000);
            }
            // Shutting down and resetting rt makes the next begin build a fresh core, with no
            // progress and no toast left over.
            rt->shutdown();
            rt.reset();
        }
}

TEST_F(Input, AcceptedCloseLeavesTheRestUnrouted) {
    begin();
    device(true, true);
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    key(SDLK_UP);
    // The quit is taken before the UP key behind it. The key is not routed even though the device
    // accepts commands, so nothing is posted.
    EXPECT_TRUE(pump().empty());
    EXPECT_TRUE(rt->quit_requested());
}

TEST_F(Input, PointerTrackingLeaveAndSideButtons) {
    begin();
    window_event(SDL_WINDOWEVENT_LEAVE);
    pump();
    EXPECT_EQ(screen().mouse_pos(), std::pair(400, 2560));
    device(true, true);
    oled();
    // Button 4 over the picture at (100, 50) posts nothing, yet it still updates the tracked
    // pointer position.
    click(100, 50, 4);
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(screen().mouse_pos(), std::pair(100, 50));
}

TEST_F(Input, ResizeLastSizeWinsAndNothingBelowOneIsStored) {
    add_skin("gc", "gamecube", "Cube");
    begin(catalog());
    ASSERT_TRUE(presenter().skin());
    const std::string key = background_setting_key(*presenter().skin(), *presenter().bg());
    frame();
    // Three resizes are handled in one pump. 500 x 300 is overwritten by 640 x 400. The 0 x 0
    // event is ignored rather than stored, so 640 x 400 is what screen and skin_window_sizes keep,
    // under the key of the current skin and background.
    window_event(SDL_WINDOWEVENT_RESIZED, 500, 300);
    window_event(SDL_WINDOWEVENT_RESIZED, 640, 400);
    window_event(SDL_WINDOWEVENT_RESIZED, 0, 0);
    pump();
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(640, 400));
    EXPECT_EQ(settings->get("skin_window_sizes")[key], Json::array({640, 400}));
    EXPECT_EQ(menu_bar().bar_surface(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(screen().window(), &w, &h);
    EXPECT_NE(std::pair(w, h), std::pair(640, 400));  // the window is never sized in answer
}

TEST_F(Input, KeyRoutingTable) {
    enum Open { nothing, panel, dropdown, tab, dialog, forced_dialog };
    struct Row {
        Open open;
        bool normal, cmds;
        SDL_Keycode key;
        std::vector<UiEvent> posted;
        bool still_open;
    };
    // With nothing open, arrows, Space, Return and Backspace become menu commands only when both
    // flags are set. Keypad Enter becomes nothing. Anything open takes Escape and closes, posting
    // nothing. Any other key is swallowed and leaves it open, except for the dialog that refuses
    // Escape.
    const std::vector<Row> rows{
        {nothing, true, true, SDLK_UP, {cmd("MenuUp")}, false},
        {nothing, true, true, SDLK_DOWN, {cmd("MenuDown")}, false},
        {nothing, true, true, SDLK_LEFT, {cmd("MenuLeft")}, false},
        {nothing, true, true, SDLK_RIGHT, {cmd("MenuRight")}, false},
        {nothing, true, true, SDLK_SPACE, {cmd("MenuSelect")}, false},
        {nothing, true, true, SDLK_RETURN, {cmd("MenuSelect")}, false},
        {nothing, true, true, SDLK_BACKSPACE, {cmd("MenuBack")}, false},
        {nothing, true, true, SDLK_KP_ENTER, {}, false},
        {nothing, true, false, SDLK_UP, {}, false},
        {nothing, false, true, SDLK_UP, {}, false},
        {nothing, true, false, SDLK_ESCAPE, {cmd("MenuBack")}, false},  // Escape needs normal mode alone
        {nothing, false, true, SDLK_ESCAPE, {}, false},
        {panel, true, true, SDLK_ESCAPE, {}, false},
        {dropdown, true, true, SDLK_ESCAPE, {}, false},
        {tab, true, true, SDLK_ESCAPE, {}, false},
        {dropdown, true, true, SDLK_UP, {}, true},
        {tab, true, true, SDLK_UP, {}, true},
        {panel, true, true, SDLK_RETURN, {}, true},
        {dialog, true, true, SDLK_UP, {}, true},
        {dialog, true, true, SDLK_ESCAPE, {}, false},
        {forced_dialog, true, true, SDLK_ESCAPE, {}, true},
    };
    for (const Row& r : rows) {
        begin();
        device(r.normal, r.cmds);
        switch (r.open) {
            case panel: menu_bar().state()._dev_info_open = true; break;
            case dropdown: menu_bar().state()._port_dd_open = true; break;
            // Index 1 opens the second tab.
            case tab: menu_bar().open_idx() = 1; break;
            case dialog: open_dialog(ui::ModalKind::about); break;
            case forced_dialog: {
                // A dialog that must stay takes Escape in its own key callback.
                auto record = std::make_shared<ui::DialogRecord>(ui::ModalKind::fw_update_available);
                auto modal = ui::_make_modal(record, {});
                // The callback returns true for Escape. The row expects that to keep the dialog
                // open and post nothing, unlike the plain about dialog.
                modal->set_key_cb([](ui::Dialogs&, ui::DialogRecord&, const SDL_KeyboardEvent& k) {
                    return k.keysym.sym == SDLK_ESCAPE;
                });
                dialog_host().slot().open(modal);
                break;
            }
            case nothing: break;
        }
        key(r.key);
        EXPECT_EQ(pump(), r.posted) << SDL_GetKeyName(r.key) << " open " << r.open;
        // open_idx counts as open whenever it holds a value, 0 included.
        const bool open = menu_bar().state()._dev_info_open || menu_bar().state()._port_dd_open ||
                          menu_bar().open_idx() || dialog_host().slot().is_open();
        EXPECT_EQ(open, r.still_open) << SDL_GetKeyName(r.key) << " open " << r.open;
        rt->shutdown();
        rt.reset();
    }
}

TEST_F(Input, EscapeClosesOneThingAtATime) {
    begin();
    device(true, true);
    menu_bar().state()._dev_info_open = true;
    menu_bar().state()._port_dd_open = true;
    menu_bar().open_idx() = 0;
    // Four Escapes meet three open things. Each of the first three closes one of them, so exactly
    // one MenuBack reaches the device.
    for (int i = 0; i < 4; ++i) key(SDLK_ESCAPE);
    EXPECT_EQ(pump(), std::vector<UiEvent>{cmd("MenuBack")});
    EXPECT_FALSE(menu_bar().state()._dev_info_open || menu_bar().state()._port_dd_open || menu_bar().open_idx());
}

TEST_F(Input, MotionMapsOntoTheOledPicture) {
    begin();
    device(true, true);
    oled();
    // The picture at (4, 4, 512, 256) has 4 window pixels per picture pixel. (88, 30) maps to ((88
    // - 4) / 4, (30 - 4) / 4) = (21, 6), with 6.5 cut down. (4, 4) maps to (0, 0), and (515, 259)
    // maps to (127, 63). The last two motions lie just outside and post nothing.
    motion(88, 30);
    motion(4, 4);
    motion(515, 259);
    motion(516, 100);  // x = r.x + r.w is outside
    motion(3, 100);
    EXPECT_EQ(pump(), (std::vector<UiEvent>{cmd("MenuCursorXY", {21, 6}), cmd("MenuCursorXY", {0, 0}),
                                            cmd("MenuCursorXY", {127, 63})}));
    // 300 x 150 is not a whole multiple of 128 x 64. The last pixel, (303, 153), must still give
    // (127, 63): 299 × 128 / 300 ≈ 127.6 and 149 × 64 / 150 ≈ 63.6, both cut down.
    oled(308, 158);  // at (4, 4, 300, 150)
    motion(303, 153);
    EXPECT_EQ(pump(), std::vector<UiEvent>{cmd("MenuCursorXY", {127, 63})});

    // Blockers 0 to 3 are, in turn, the open dropdown, the device panel, an open first tab and a
    // cleared picture. Under each one the motion over the picture posts nothing.
    for (int blocker = 0; blocker < 4; ++blocker) {
        menu_bar().state()._port_dd_open = blocker == 0;
        menu_bar().state()._dev_info_open = blocker == 1;
        if (blocker == 2) menu_bar().open_idx() = 0;
        if (blocker == 3) displays().oled().clear();
        motion(100, 50);
        EXPECT_TRUE(pump().empty()) << blocker;
    }
}

TEST_F(Input, MotionSwitchesTheOpenTabAlongTheBar) {
    begin();
    menu_bar().open_idx() = 0;
    const ui::Rect t2 = tab(2);
    // y 5 is inside the bar, so with a tab open, passing over tab 2 switches to it.
    motion(t2.x + 1, 5);
    pump();
    EXPECT_EQ(menu_bar().open_idx(), 2);
    motion(tab(3).x + 1, MB_H);  // below the bar
    pump();
    EXPECT_EQ(menu_bar().open_idx(), 2);
    // With no tab open, hovering over a tab does not open one.
    menu_bar().open_idx().reset();
    motion(t2.x + 1, 5);
    pump();
    EXPECT_FALSE(menu_bar().open_idx());
}

// SDL tells a pointer leaving the window as a motion to the nearest point
// inside, then the leave; that point hovers nothing, and the open menu stays.
TEST_F(Input, APointerLeavingTheWindowHoversNoTabNorItem) {
    begin();
    struct Case {
        const char* name;
        std::function<std::pair<int, int>()> edge;  // where SDL puts the leaving pointer
        bool leaves;
        int open_after;
    };
    const Case cases[] = {
        {"out across the top edge above Settings", [this] { return std::pair(tab(3).x + 1, 0); }, true, 1},
        {"the window moved away, the pointer above-left of it", [] { return std::pair(0, 0); }, true, 1},
        // Still inside: the bar's own switch along the tabs.
        {"on the top row above Settings, staying", [this] { return std::pair(tab(3).x + 1, 0); }, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab 1 is reopened and the item re-hovered each case, so the cases do not depend on one
        // another.
        menu_bar().open_idx() = 1;
        const ui::Rect write_vpak = item(1, 4);
        motion(write_vpak.x + 5, write_vpak.y + 5);
        pump();
        // The hover must be on entry 4 before the edge motion, or the cleared hover below would
        // prove nothing.
        ASSERT_EQ(menu_bar().look().hover.item, 4u);
        const auto [x, y] = c.edge();
        motion(x, y);
        // The leave comes right after the motion to the edge, in the order SDL sends them. Without
        // it, the same point on row 0 switches to tab 3, as the last case expects.
        if (c.leaves) window_event(SDL_WINDOWEVENT_LEAVE);
        pump();
        EXPECT_EQ(menu_bar().open_idx(), c.open_after);
        const auto hover = menu_bar().look().hover;
        if (c.leaves) {
            EXPECT_FALSE(hover.tab);
            EXPECT_FALSE(hover.item);
        } else {
            EXPECT_EQ(hover.tab, 3u);
        }
    }
}

TEST_F(Input, WheelMapping) {
    begin();
    device(true, true);
    // The byte is -y clamped to -128..127 and stored in two's complement. For example, 1 becomes
    // -1, stored as 255. 3 becomes -3, stored as 253. 200 becomes -128, stored as 128. -300 clamps
    // to 127. The int32 extremes clamp the same way.
    const std::pair<Sint32, std::uint8_t> rows[] = {{1, 255},   {-1, 1},   {3, 253},
                                                    {200, 128}, {-300, 127}, {INT32_MIN, 127}, {INT32_MAX, 128}};
    for (const auto& [y, byte] : rows) {
        wheel(y);
        EXPECT_EQ(pump(), std::vector<UiEvent>{cmd("MenuScroll", {byte})}) << y;
    }
    wheel(0);
    EXPECT_TRUE(pump().empty());
    // With a tab open the wheel does not reach the device.
    menu_bar().open_idx() = 1;
    wheel(1);
    EXPECT_TRUE(pump().empty());
}

TEST_F(Input, WheelScrollsTheOpenPortList) {
    for (int i = 0; i < 10; ++i) ports.push_back({"COM" + std::to_string(i), ""});
    begin();
    device(true, true);
    frame();
    click(menu_bar().state()._port_dd_rect.x + 5, 5);  // opens the dropdown
    pump();
    ASSERT_TRUE(menu_bar().state()._port_dd_open);
    frame();
    // Four visible rows out of ten ports give a scroll range of 0..6.
    menu_bar().state()._port_dd_visible_rows = 4;  // as a lower window would show
    const ui::Rect drop = *menu_bar().state()._port_dd_drop_rect;
    // The wheel event carries no position, so this tracked position is what puts the wheel over
    // the list.
    screen().set_mouse_pos({drop.x + 5, drop.y + 10});
    // The scroll moves by -y rows and is clamped. -1 gives 1. -6 gives 7, held at 6. -1 more stays
    // at 6. 1 gives 5. INT32_MAX gives 0. INT32_MIN gives 6. 0 leaves it alone. None of these
    // posts an event.
    const std::pair<Sint32, int> rows[] = {{-1, 1}, {-6, 6}, {-1, 6}, {1, 5}, {INT32_MAX, 0}, {INT32_MIN, 6}, {0, 6}};
    for (const auto& [y, scroll] : rows) {
        wheel(y);
        EXPECT_TRUE(pump().empty());
        EXPECT_EQ(menu_bar().state()._port_dd_scroll, scroll) << y;
    }
    screen().set_mouse_pos({5, 400});  // outside the panel: neither scrolls nor reaches the device
    wheel(1);
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(menu_bar().state()._port_dd_scroll, 6);
}

TEST_F(Input, ClickPrecedence) {
    begin();
    device(true, true);
    oled();
    {
        std::lock_guard lk(shared.lock);
        // With a device name and version set, the frame draws the badge and records its rectangle.
        shared.device_name = "Pad";
        shared.device_version = "1.0";
    }
    frame();
    ASSERT_TRUE(menu_bar().state()._dev_badge_rect);
    const ui::Rect badge = *menu_bar().state()._dev_badge_rect;
    const ui::Rect widget = menu_bar().state()._port_dd_rect;
    // (100, 250) on the 4-to-1 picture is ((100 - 4) / 4, (250 - 4) / 4) = (24, 61). The click
    // command is posted before the position.
    const std::vector<UiEvent> oled_click{cmd("MenuCursorClick"), cmd("MenuCursorXY", {24, 61})};  // at (100, 250)

    // The badge opens the panel and closes a tab and the dropdown; a second press closes it.
    menu_bar().open_idx() = 1;
    menu_bar().state()._port_dd_open = true;
    click(badge.x + 2, badge.y + 2);
    EXPECT_TRUE(pump().empty());
    EXPECT_TRUE(menu_bar().state()._dev_info_open);
    EXPECT_FALSE(menu_bar().open_idx() || menu_bar().state()._port_dd_open);
    frame();
    ASSERT_TRUE(menu_bar().state()._dev_info_rect);
    const ui::Rect panel = *menu_bar().state()._dev_info_rect;
    click(panel.x + 5, panel.y + 5);
    pump();
    EXPECT_TRUE(menu_bar().state()._dev_info_open);  // inside the panel: nothing
    click(100, 250);  // outside: closes it and reaches the picture in the same press
    EXPECT_EQ(pump(), oled_click);
    EXPECT_FALSE(menu_bar().state()._dev_info_open);

    // With the dropdown open a tab press only closes it.
    menu_bar().state()._port_dd_open = true;
    click(tab(0).x + 3, 5);
    pump();
    EXPECT_FALSE(menu_bar().state()._port_dd_open);
    EXPECT_FALSE(menu_bar().open_idx());
    // A dropdown closed below the strip lets the press reach the picture.
    menu_bar().state()._port_dd_open = true;
    frame();
    click(100, 250);
    EXPECT_EQ(pump(), oled_click);
    EXPECT_FALSE(menu_bar().state()._port_dd_open);

    // Tabs toggle; another tab switches; the port widget opens the dropdown and closes the tab.
    click(tab(1).x + 3, 5);
    pump();
    EXPECT_EQ(menu_bar().open_idx(), 1);
    click(tab(2).x + 3, 5);
    pump();
    EXPECT_EQ(menu_bar().open_idx(), 2);
    click(tab(2).x + 3, 5);
    pump();
    EXPECT_FALSE(menu_bar().open_idx());
    menu_bar().open_idx() = 0;
    click(widget.x + 3, 5);
    pump();
    EXPECT_TRUE(menu_bar().state()._port_dd_open);
    EXPECT_FALSE(menu_bar().open_idx());
    click(widget.x + 3, 5);
    pump();
    EXPECT_FALSE(menu_bar().state()._port_dd_open);

    // An open menu: separator and disabled items keep it; an enabled item runs and closes it;
    // below the items closes it and shields the picture.
    menu_bar().open_idx() = 4;  // Help
    // Entry 2 of Help does not run, so the menu stays on tab 4.
    click(item(4, 2).x + 3, item(4, 2).y + 3);
    pump();
    EXPECT_EQ(menu_bar().open_idx(), 4);
    click(item(4, 5).x + 3, item(4, 5).y + 3);  // "Exit Korvi"
    EXPECT_EQ(pump(), (std::vector<UiEvent>{{UiEventKind::exit_app, {}}}));
    EXPECT_FALSE(menu_bar().open_idx());
    menu_bar().open_idx() = 1;  // MemPak: nothing enabled without a device's paks
    click(item(1, 0).x + 3, item(1, 0).y + 3);
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(menu_bar().open_idx(), 1);
    // y 300 lies below the open menu's items. The press closes the menu and posts nothing.
    click(100, 300);
    EXPECT_TRUE(pump().empty());
    EXPECT_FALSE(menu_bar().open_idx());

    // A right press goes to the picture alone; middle does nothing; the bar hidden lets the top rows through.
    click(100, 250, SDL_BUTTON_RIGHT);
    EXPECT_EQ(pump(), (std::vector<UiEvent>{cmd("MenuCursorRClick"), cmd("MenuCursorXY", {24, 61})}));
    menu_bar().open_idx() = 0;
    // A right press with a tab open posts nothing and leaves the tab open.
    click(100, 130, SDL_BUTTON_RIGHT);
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(menu_bar().open_idx(), 0);
    menu_bar().open_idx().reset();
    click(100, 130, SDL_BUTTON_MIDDLE);
    EXPECT_TRUE(pump().empty());
    // With the bar hidden and the badge rectangle dropped, a press in the bar's rows reaches the
    // picture. y 5 maps to (5 - 4) / 4 = 0.
    menu_bar().set_mouse_focus([] { return false; });
    menu_bar().state()._dev_badge_rect.reset();
    const int top_x = tab(0).x + 7;
    ASSERT_GE(top_x, 4);  // on the picture at (4, 4, 512, 256)
    click(top_x, 5);
    EXPECT_EQ(pump(), (std::vector<UiEvent>{cmd("MenuCursorClick"), cmd("MenuCursorXY", {static_cast<std::uint8_t>((top_x - 4) / 4), 0})}));

    // A dialog takes every press.
    open_dialog(ui::ModalKind::about);
    click(100, 130, SDL_BUTTON_RIGHT);
    click(100, 130);
    EXPECT_TRUE(pump().empty());
}

TEST_F(Input, NothingButCloseIsRoutedUnderTheProgressOverlay) {
    ports = {{"COM1", ""}};
    begin();
    device(true, true);
    oled();
    {
        std::lock_guard lk(shared.lock);
        shared.port_open = true;
        shared.port_name = "COM1";
    }
    frame();
    menu_bar().state()._port_dd_open = true;
    frame();
    const ui::Rect drop = *menu_bar().state()._port_dd_drop_rect;
    // A MemPak write in progress hides the bar. The click on Disconnect, Escape, UP, the motion
    // and the wheel that follow all post nothing, and the dropdown is neither used nor closed.
    progress(ProgressInfo{"Writing", 1, 2, false, ProgressKind::mempak_write});
    EXPECT_FALSE(menu_bar()._mb_should_show());
    click(drop.x + 5, drop.y + drop.h - 3);  // where Disconnect was drawn
    key(SDLK_ESCAPE);
    key(SDLK_UP);
    motion(100, 50);
    wheel(1);
    EXPECT_TRUE(pump().empty());
    EXPECT_TRUE(menu_bar().state()._port_dd_open);
}

TEST_F(Input, PortDropdownClicks) {
    ports = {{"COM3", ""}, {"COM1", ""}, {"COM2", ""}};
    begin();
    {
        std::lock_guard lk(shared.lock);
        shared.port_open = true;
        shared.port_name = "COM1";
    }
    frame();
    // Opening goes through a real click on the port widget. The frame after it records the drop
    // rectangle the clicks below use.
    auto open_dd = [&] {
        click(menu_bar().state()._port_dd_rect.x + 3, 5);
        pump();
        ASSERT_TRUE(menu_bar().state()._port_dd_open);
        frame();
    };
    open_dd();
    // The lister's order, COM3, COM1, COM2, is sorted for display.
    EXPECT_EQ(menu_bar().state()._port_list, (std::vector<std::string>{"COM1", "COM2", "COM3"}));
    const ui::Rect drop = *menu_bar().state()._port_dd_drop_rect;
    // The height is a 4-pixel inset at the top and one at the bottom, three 22-pixel port rows, a
    // 9-pixel separator and a 22-pixel Disconnect row.
    EXPECT_EQ(drop.h, 8 + 3 * 22 + 9 + 22);

    // drop.y + 4 + 22 + 3 is 3 pixels into the second row, which after sorting is COM2.
    click(drop.x + 5, drop.y + 4 + 22 + 3);  // COM2
    EXPECT_EQ(pump(), (std::vector<UiEvent>{{UiEventKind::open_port, UiPort{"COM2"}}}));
    EXPECT_EQ(settings->get_string("port"), "COM2");
    EXPECT_FALSE(menu_bar().state()._port_dd_open);

    // The setting is emptied so the next click can show that choosing the open port writes
    // nothing.
    settings->set("port", "");
    open_dd();
    click(drop.x + 5, drop.y + 4 + 3);  // COM1 is the open port: nothing posted, nothing written
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(settings->get_string("port"), "");
    EXPECT_FALSE(menu_bar().state()._port_dd_open);

    open_dd();
    click(drop.x + 5, drop.y + 2);  // top inset
    // drop.y + 4 + 66 + 4 falls 4 pixels into the 9-pixel separator, below the three rows. Neither
    // press posts anything or closes the dropdown.
    click(drop.x + 5, drop.y + 4 + 66 + 4);  // separator band
    EXPECT_TRUE(pump().empty());
    EXPECT_TRUE(menu_bar().state()._port_dd_open);
    // Disconnect still answers at the right edge and in the bottom inset, one pixel above drop.y +
    // drop.h.
    click(drop.x + drop.w - 2, drop.y + drop.h - 1);  // Disconnect area, edge and bottom inset
    EXPECT_EQ(pump(), (std::vector<UiEvent>{{UiEventKind::close_port, {}}}));
    EXPECT_FALSE(menu_bar().state()._port_dd_open);

    // The lister runs when the dropdown opens, then at most once a second while it stays open.
    open_dd();
    const std::size_t n = menu_bar().state().refreshes;
    clock.advance_ns(1'000'000'000);
    frame();
    EXPECT_EQ(menu_bar().state().refreshes, n);
    // Exactly one second after opening does not refresh. One millisecond more does, so the second
    // must be exceeded, not just reached.
    clock.advance_ns(1'000'000);
    frame();
    EXPECT_EQ(menu_bar().state().refreshes, n + 1);
}

}  // namespace
}  // namespace korvi::testing
