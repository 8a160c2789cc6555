// The render thread as the dialogs' host: what dialogs see of the window, and
// presses, wheel turns and keys reaching the open dialog through the event pump.
#include "render_fixture.h"
#include "ui/kit/modal_draw.h"
#include "ui/dialogs/hint_dialogs.h"

namespace korvi::testing {
namespace {

using Dialogs = RenderCore;

SDL_Event press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    return e;
}

// The test dialog's one action, which no kind's dispatcher knows.
enum class TestAction { ok };

// A dialog drawn at a fixed rectangle with one button in its top-left quarter.
ui::DrawCb fixed_dialog(ui::Rect at) {
    return [at](ui::Dialogs& d, ui::DialogRecord& m) {
        auto panel = render::make_argb_surface(at.w, at.h);
        ui::ModalPanel& widgets = ui::_begin_modal_panel(d, m, at.x, at.y, at.w, at.h);
        widgets.emplace<ui::ButtonWidget>(ui::Rect{0, 0, at.w / 2, at.h / 2}, "OK",
                                          ui::ButtonStyle{{1, 2, 3}, {4, 5, 6}}, true, ui::WidgetAction(TestAction::ok));
        ui::_blit_modal_panel(d, m, panel.get(), at.x, at.y, at.w, at.h);
    };
}

TEST_F(Dialogs, HostShowsTheWindowAsItIs) {
    add_skin("gc", "gamecube", "Cube");
    start(catalog());
    ui::Host& host = *rt;
    user_drag(800, 560);
    RenderThreadTestApi(*rt).draw_frame();
    const ui::GuiLayer layer = host.gui_layer();
    EXPECT_EQ(layer.target, screen().display());
    EXPECT_EQ(std::tuple(layer.gui_w, layer.gui_h, layer.win_w, layer.win_h, layer.gui_scale),
              std::tuple(screen().win_w(), screen().win_h(), screen().win_w(), screen().win_h(), 1.0));
    EXPECT_EQ(host.shown_skin(), presenter().skin());
    EXPECT_EQ(host.shown_background(), presenter().bg());
    EXPECT_EQ(host.catalog().size(), 1u);
    EXPECT_EQ(&host.clock(), static_cast<const util::Clock*>(&clock));
    EXPECT_EQ(&host.settings(), settings.get());
    for (TTF_Font* f : {host.fonts()._mb_font, host.fonts()._toast_font, host.fonts()._prog_font,
                        host.fonts()._prog_warn, host.fonts()._dlg_title_font})
        EXPECT_NE(f, nullptr);
    EXPECT_NE(host.mono_font(), nullptr);
    EXPECT_EQ(&host.desktop(), desktop.get());  // the fixture's recording launcher
    EXPECT_TRUE(host.desktop().open_url("https://example.org/"));
    EXPECT_EQ(desktop->opened_urls, std::vector<std::string>{"https://example.org/"});

    // A small window: the layer is the scaled one, the pointer mapped into it.
    user_resize(400, 300);
    RenderThreadTestApi(*rt).draw_frame();
    screen().set_mouse_pos({399, 299});
    EXPECT_EQ(host.gui_layer().target, screen().gui_surface());
    EXPECT_EQ(std::pair(host.gui_layer().gui_w, host.gui_layer().gui_h), std::pair(570, 428));
    EXPECT_EQ(host.mouse_gui(), (ui::Point{568, 426}));
}

TEST_F(Dialogs, PostToastAndHandCursor) {
    start({});
    ui::Host& host = *rt;
    host.post(UiEvent{UiEventKind::close_port, {}});
    const auto posted = ui_q.drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, UiEventKind::close_port);

    clock.set_ns(1'000'000'000);
    host.show_toast("Copied.", {1, 2, 3}, 2.5);
    EXPECT_EQ(displays().toast()._status_msg, "Copied.");
    EXPECT_EQ(displays().toast()._status_color, (Rgb{1, 2, 3}));
    EXPECT_EQ(displays().toast()._status_until_ns, 3'500'000'000);

    // The hand stays while some frame asks for it, and goes with the first frame that does not.
    bool want = true;
    open_dialog(ui::ModalKind::about, [&](ui::Dialogs& d, ui::DialogRecord&) {
        if (want) d.gui().request_hand_cursor();
    });
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_TRUE(screen().cursor_is_hand());
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_TRUE(screen().cursor_is_hand());
    want = false;
    RenderThreadTestApi(*rt).draw_frame();
    EXPECT_FALSE(screen().cursor_is_hand());
}

TEST_F(Dialogs, PressesGoToTheOpenDialog) {
    start({});
    int clicks = 0;
    std::optional<std::pair<int, int>> at;
    auto open = [&](ui::ModalKind kind, bool outside_dismiss) {
        dialog_host().slot().open(ui::_make_modal(
            std::make_shared<ui::DialogRecord>(kind), fixed_dialog({100, 50, 400, 200}),
            [&](ui::Dialogs&, ui::DialogRecord&, int x, int y) {
                ++clicks;
                at = std::pair(x, y);
                return true;
            },
            {}, outside_dismiss));
        RenderThreadTestApi(*rt).draw_frame();
    };
    auto route = [&](SDL_Event e) {
        SDL_PushEvent(&e);
        RenderThreadTestApi(*rt).handle_events();
    };

    // On the button: the dispatcher declines (no actions yet), so the press reaches the callback.
    open(ui::ModalKind::about, true);
    route(press(150, 60));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(at, std::pair(150, 60));
    EXPECT_EQ(screen().mouse_pos(), std::pair(150, 60));
    // A dispatcher that carries the action out keeps the press from the callback.
    std::vector<ui::ActionId> actions;
    dialog_host().slot().set_action_handler(
        [&](ui::Dialogs&, const std::shared_ptr<ui::DialogRecord>&, const std::optional<ui::WidgetAction>& a) {
            if (a) actions.push_back(a->id);
            return a.has_value();
        });
    route(press(150, 60));
    EXPECT_EQ(actions, std::vector<ui::ActionId>{TestAction::ok});
    EXPECT_EQ(clicks, 1);
    // Right press inside: swallowed. A release is no press.
    route(press(400, 200, SDL_BUTTON_RIGHT));
    SDL_Event up = press(400, 200);
    up.type = SDL_MOUSEBUTTONUP;
    route(up);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(dialog_host().slot().is_open());
    // Outside: closes the kinds that allow it, keeps the others.
    route(press(500, 120));
    EXPECT_FALSE(dialog_host().slot().is_open());
    open(ui::ModalKind::keybinds, false);
    route(press(99, 120));
    EXPECT_TRUE(dialog_host().slot().is_open());
}

TEST_F(Dialogs, DialogThatClosesItselfInItsOwnCallbacks) {
    start({});
    auto record = std::make_shared<ui::DialogRecord>(ui::ModalKind::skin_dirs);
    std::weak_ptr<ui::DialogRecord> watch = record;
    dialog_host().slot().open(ui::_make_modal(
        std::move(record), fixed_dialog({0, 0, 200, 100}),
        [this](ui::Dialogs& d, ui::DialogRecord& m, int, int) {
            d.close();
            m.rect.reset();  // the record is still ours for the rest of the call
            open_dialog(ui::ModalKind::about);
            return true;
        },
        [](ui::Dialogs& d, ui::DialogRecord& m, const SDL_MouseWheelEvent&, int, int) {
            d.close();
            m._ui_panel.reset();
            return true;
        },
        false));
    RenderThreadTestApi(*rt).draw_frame();
    SDL_Event e = press(150, 80);  // beside the button
    SDL_PushEvent(&e);
    RenderThreadTestApi(*rt).handle_events();
    EXPECT_EQ(open_kind(), ui::ModalKind::about);
    EXPECT_TRUE(watch.expired());
}

TEST_F(Dialogs, WheelAndKeysGoToTheDialogFirst) {
    start({});
    std::vector<std::string> seen;
    bool take = true;
    auto modal = ui::_make_modal(std::make_shared<ui::DialogRecord>(ui::ModalKind::skin), {}, {},
                                 [&](ui::Dialogs&, ui::DialogRecord&, const SDL_MouseWheelEvent& w, int x, int y) {
                                     seen.push_back("wheel " + std::to_string(w.y) + " at " + std::to_string(x) +
                                                    "," + std::to_string(y));
                                     return take;
                                 });
    modal->set_key_cb([&](ui::Dialogs&, ui::DialogRecord&, const SDL_KeyboardEvent& k) {
        seen.push_back("key " + std::to_string(k.keysym.sym));
        return take;
    });
    dialog_host().slot().open(modal);
    screen().set_mouse_pos({30, 40});
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    for (bool t : {true, false}) {
        take = t;
        SDL_PushEvent(&wheel);
        SDL_PushEvent(&key);
        RenderThreadTestApi(*rt).handle_events();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"wheel -2 at 30,40", "key 27", "wheel -2 at 30,40", "key 27"}));
    EXPECT_EQ(screen().mouse_pos(), std::pair(30, 40));  // a wheel turn does not move the pointer
}

TEST_F(Dialogs, PortErrorDialogIsDrawnOverTheWindow) {
    start({});
    dialog_host()._open_port_error_modal("/dev/ttyUSB3", "[Errno 13] Permission denied");
    ASSERT_EQ(open_kind(), ui::ModalKind::port_error);
    const auto record = dialog_host().slot().modal()->record_as<ui::PortErrorRecord>();
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->hint_lines.empty());
    rt->pass();
    ASSERT_TRUE(record->rect);
    const ui::Rect r = *record->rect;
    EXPECT_GT(r.w, 300);
    // Dimmed beside the panel, the panel's own fill inside it.
    EXPECT_LT(pixel_at(screen().display(), 2, 2).r, 20);
    const Rgba inside = pixel_at(screen().display(), r.x + r.w / 2, r.y + r.h - 6);
    EXPECT_NEAR(inside.r, 34, 3);  // (34, 34, 40) at alpha 248 over the dimmed window
    EXPECT_NEAR(inside.b, 40, 3);
    // Other port errors open nothing and leave the open dialog.
    dialog_host()._open_port_error_modal("/dev/ttyUSB3", "no such device");
    EXPECT_EQ(dialog_host().slot().modal()->record_as<ui::PortErrorRecord>(), record);
}

}  // namespace
}  // namespace korvi::testing
