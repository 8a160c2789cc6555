// The skin chooser and the skin search directories through the render thread:
// opened from the menu bar, operated with pointer and key events.
#include <SDL_image.h>

#include <cstdlib>

#include "render_fixture.h"
#include "ui/kit/modal_draw.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/dialogs/skin_dirs_dialog.h"

namespace korvi::testing {
namespace {

using SkinDialogs = RenderCore;

SDL_Event left_press(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = x;
    e.button.y = y;
    e.button.button = SDL_BUTTON_LEFT;
    return e;
}

// Runs the menu item `label` of tab `tab`, as a click on it does.
void run_menu_item(RenderThread& rt, const std::string& tab, const std::string& label) {
    for (const ui::MenuTab& t : RenderThreadTestApi(rt).menu_bar()._mb_menu_structure()) {
        if (t.label != tab) continue;
        for (const ui::MenuEntry& e : t.entries)
            if (e && e->label == label) {
                e->action();
                return;
            }
    }
    FAIL() << "no menu item " << tab << " / " << label;
}

TEST_F(SkinDialogs, SelectSkinAppliesTheChoiceAndForgetsItsSize) {
    add_skin("alpha", "snes", "Alpha");
    add_skin("beta", "snes", "Beta");
    start(catalog());
    settings->set("skin_window_sizes", Json{{"beta:Default", {500, 300}}});
    user_resize(720, 600);
    run_menu_item(*rt, "Skin", "Select Skin");
    ASSERT_EQ(open_kind(), ui::ModalKind::skin);
    auto m = dialog_host().slot().modal()->record_as<ui::SkinRecord>();
    EXPECT_EQ(m->ctrl_type, "snes");  // the shown skin's type
    rt->pass();
    ASSERT_TRUE(m->rect);
    if (const char* dir = std::getenv("KORVI_PNG_DIR"))
        IMG_SavePNG(screen().display(), (std::string(dir) + "/window_skin_chooser.png").c_str());

    // No device: a click on "Beta" shows it at once, at its background's own size.
    const ui::Rect row = ui::_modal_abs_rect(*m, ui::Rect{50, 74 + 20 + 5, 1, 1});
    SDL_Event e = left_press(row.x, row.y);
    SDL_PushEvent(&e);
    RenderThreadTestApi(*rt).handle_events();
    ASSERT_TRUE(presenter().skin());
    EXPECT_EQ(presenter().skin()->rel_dir, "beta");
    EXPECT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(200, 100));
    EXPECT_EQ(settings->get_string("skin_snes"), "beta");
    EXPECT_FALSE(settings->get("skin_window_sizes", Json::object()).contains("beta:Default"));
    EXPECT_EQ(open_kind(), ui::ModalKind::skin);
    rt->pass();
    EXPECT_EQ(dialog_host().slot().failing_passes(), 0);

    // Escape closes it.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    RenderThreadTestApi(*rt).handle_events();
    EXPECT_FALSE(open_kind());
}

// A double click on a skin whose background is smaller than the window: the
// first click shrinks the window and the dialog with it, and the second, where
// the first was, still closes the dialog.
TEST_F(SkinDialogs, ADoubleClickClosesSelectSkinThoughTheFirstClickResizedTheWindow) {
    add_skin("alpha", "snes", "Alpha");
    add_skin("beta", "snes", "Beta");
    start(catalog());
    user_resize(640, 520);
    run_menu_item(*rt, "Skin", "Select Skin");
    ASSERT_EQ(open_kind(), ui::ModalKind::skin);
    auto m = dialog_host().slot().modal()->record_as<ui::SkinRecord>();
    rt->pass();
    const ui::Rect row = ui::_modal_abs_rect(*m, ui::Rect{50, 74 + 20 + 5, 1, 1});  // "Beta"
    clock.set_ns(50'000'000'000);
    SDL_Event first = left_press(row.x, row.y);
    SDL_PushEvent(&first);
    RenderThreadTestApi(*rt).handle_events();
    ASSERT_EQ(std::pair(screen().win_w(), screen().win_h()), std::pair(200, 100));
    ASSERT_EQ(open_kind(), ui::ModalKind::skin);
    rt->pass();  // laid out again in the small window
    ASSERT_NE(ui::_modal_local_from_gui(*m, row.x, row.y), std::optional(ui::Point{50, 74 + 20 + 5}));
    clock.set_ns(50'120'000'000);
    SDL_Event second = left_press(row.x, row.y);
    SDL_PushEvent(&second);
    RenderThreadTestApi(*rt).handle_events();
    EXPECT_FALSE(open_kind());
    ASSERT_TRUE(presenter().skin());
    EXPECT_EQ(presenter().skin()->rel_dir, "beta");
}

TEST_F(SkinDialogs, SearchDirsStayOpenAndShowTheFolder) {
    start({});
    settings->set("skins_dirs", Json::array({"skins", "gone"}));
    user_resize(800, 560);
    run_menu_item(*rt, "Settings", "Skin Search Dirs");
    ASSERT_EQ(open_kind(), ui::ModalKind::skin_dirs);
    auto m = dialog_host().slot().modal()->record_as<ui::SkinDirsRecord>();
    rt->pass();
    ASSERT_TRUE(m->rect);
    auto click_design = [&](int x, int y) {
        const ui::Rect at = ui::_modal_abs_rect(*m, ui::Rect{x, y, 1, 1});
        SDL_Event e = left_press(at.x, at.y);
        SDL_PushEvent(&e);
        RenderThreadTestApi(*rt).handle_events();
        rt->pass();
    };
    // Outside the dialog: nothing closes.
    SDL_Event outside = left_press(m->rect->x - 10, m->rect->y + 10);
    SDL_PushEvent(&outside);
    RenderThreadTestApi(*rt).handle_events();
    EXPECT_EQ(open_kind(), ui::ModalKind::skin_dirs);
    // "Show in Files" on "skins" opens the folder in the application folder; on "gone" nothing.
    const ui::Rect reveal = m->_ui_panel->widgets()[3]->rect;
    click_design(reveal.x + 5, reveal.y + 5);
    EXPECT_EQ(desktop->shown_dirs, std::vector<std::string>{(tmp / "base" / "skins").string()});
    click_design(40, 46 + 24 + 10);  // the second row
    EXPECT_EQ(m->sel_idx, 1);
    click_design(reveal.x + 5, reveal.y + 5);
    EXPECT_EQ(desktop->shown_dirs.size(), 1u);
    // Add goes to the logic thread.
    const ui::Rect add = m->_ui_panel->widgets()[0]->rect;
    click_design(add.x + 5, add.y + 5);
    std::vector<UiEventKind> kinds;
    while (auto ev = ui_q.get_nowait()) kinds.push_back(ev->kind);
    EXPECT_EQ(kinds, std::vector<UiEventKind>{UiEventKind::skin_dirs_add});
    EXPECT_EQ(open_kind(), ui::ModalKind::skin_dirs);
}

}  // namespace
}  // namespace korvi::testing
