// A dialog frame in which only the dialog changed puts back the kept dimmed
// backdrop instead of drawing and dimming the window again; the picture must
// be the one the full composition draws.
#include <cstring>

#include "render/draw.h"
#include "render_fixture.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/widgets.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

using DialogBackdrop = RenderCore;

// What the test dialog shows, changed by the cases.
struct Shown {
    // The bar drawn on the panel is progress * 3 pixels wide, so it starts at 30 and becomes 120
    // after the "progress" case adds 30.
    int progress = 10;
    // This value is both the width and the height of the panel rectangle {400, 400, h, h}, so the
    // two panel cases shrink it to 200 and then grow it to 340.
    int h = 300;
    ui::ModalLook look = ui::ModalLook::first;
    // When false, the draw callback skips begin_modal_frame and paints a red square straight onto
    // the GUI layer, so nothing is dimmed.
    bool dims = true;
};

// SDL_ConvertSurface makes a new surface with the same format, so later passes can redraw the
// display without changing the picture that is compared.
skins::SurfacePtr kept_copy_of(SDL_Surface* s) { return skins::SurfacePtr(SDL_ConvertSurface(s, s->format, 0)); }

TEST_F(DialogBackdrop, OnlyTheDialogRedrawnAndThePictureIsTheFullOne) {
    // Two gamecube skins give other_skin a second skin of the same type to switch to.
    add_skin("gc", "gamecube", "Cube");
    add_skin("gc2", "gamecube", "Other Cube");
    settings->set("last_controller_type", "gamecube");
    start(catalog());
    std::int64_t ts = 0;
    // ts is incremented before each report, so every report carries a later timestamp than the one
    // before.
    report("gamecube", none_pressed(64), ++ts);
    // One pass draws the skin before the dialog opens over it.
    rt->pass();

    Shown shown;
    const ui::Rect button{20, 100, 120, 32};
    // over_button uses the record to map the button's panel-relative rectangle to window
    // coordinates.
    const auto record = open_dialog(ui::ModalKind::about, [&](ui::Dialogs& d, ui::DialogRecord& m) {
        if (!shown.dims) {
            render::fill_rect(d.gui().gui_layer().target, {10, 10, 50, 50}, {200, 0, 0, 255}, render::Blend::replace);
            return;
        }
        ui::ModalFrame f = ui::begin_modal_frame(d, m, shown.look, {400, 400, shown.h, shown.h}, "Backdrop");
        // The panel pointer is checked before the progress bar is filled into it.
        if (f.panel)
            render::fill_rect(f.panel.get(), {20, 60, shown.progress * 3, 12}, {80, 200, 120, 255},
                              render::Blend::replace);
        f.ui->emplace<ui::ButtonWidget>(button, "OK", ui::ButtonStyle{{60, 120, 200}, {200, 140, 40}});
        ui::finish_modal_frame(d, m, f);
    });

    struct Case {
        const char* name;
        std::function<void()> change;
        // The expected rise in backdrop_reuses over the single pass after change: 1 when reused, 0
        // when not.
        bool reused;  // drawn over the kept backdrop
    };
    const auto over_button = [&] {
        const ui::Rect r = ui::_modal_abs_rect(*record, button);
        screen().set_mouse_pos({r.x + r.w / 2, r.y + r.h / 2});
    };
    // Applies each gamecube skin other than the shown one with its first background; with the two
    // skins added above, that is exactly one switch.
    const auto other_skin = [&] {
        const SkinPtr now = presenter().skin();
        for (const SkinPtr& s : presenter().catalog())
            if (s != now && s->type == "gamecube") presenter()._apply_skin(s, &s->backgrounds.front());
    };
    // Each change builds on the ones before it. The first six touch only the dialog; the rest
    // change the window under it or how it is dimmed, so the kept backdrop cannot be used.
    const Case cases[] = {
        {"nothing", [] {}, true},
        {"hover", over_button, true},
        {"hover ends", [&] { screen().set_mouse_pos({1, 1}); }, true},
        {"progress", [&] { shown.progress += 30; }, true},
        {"a smaller panel", [&] { shown.h = 200; }, true},
        {"a taller panel", [&] { shown.h = 340; }, true},
        {"the skin's state under the dialog", [&] { report("gamecube", all_pressed(64), ++ts); }, false},
        {"another skin under the dialog", other_skin, false},
        {"a toast", [&] { displays()._set_toast("Hi", {1, 2, 3}, 1.0); }, false},
        {"the toast's end", [&] { clock.advance_ns(2'000'000'000); }, false},
        {"a resize", [&] { user_resize(700, 500); }, false},
        {"another dim", [&] { shown.look = ui::ModalLook::second; }, false},
        {"no dim at all", [&] { shown.dims = false; }, false},
        {"dimming again", [&] { shown.dims = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three passes let the previous case's full composition settle, so a backdrop is kept
        // before the change.
        for (int i = 0; i < 3; ++i) rt->pass();  // the backdrop is kept from the second frame on
        c.change();
        // The count is read after the change and before the pass, so the difference counts only
        // that one frame.
        const long reuses = dialog_host().slot().backdrop_reuses();
        rt->pass();
        EXPECT_EQ(dialog_host().slot().backdrop_reuses() - reuses, c.reused ? 1 : 0);
        const skins::SurfacePtr seen = kept_copy_of(screen().display());

        // The same state composed in full.
        RenderThreadTestApi(*rt).forget_dialog_under();
        // With the kept backdrop forgotten, this pass has to compose the window, the dim and the
        // dialog in full.
        rt->pass();
        // The count is the same as before this pass, which shows the full composition did not
        // reuse a backdrop.
        EXPECT_EQ(dialog_host().slot().backdrop_reuses() - reuses, c.reused ? 1 : 0);
        // Pixel equality shows the reused frame matches the fully composed one.
        EXPECT_TRUE(same_pixels(seen.get(), screen().display()));
    }
}

}  // namespace
}  // namespace korvi::testing
