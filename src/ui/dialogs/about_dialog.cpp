/*
 * Opens and draws the About dialog. Opening stores the version in a shared record and registers a
 * typed modal that has only a draw callback. Each draw lays out a new frame: the logo scaled into
 * a right-hand box, the name with version and the maker line on the left, then the product-page
 * link and the OK button. Both widgets carry generic actions handled elsewhere, which is why
 * about_action has nothing to do.
 */
#include "ui/dialogs/about_dialog.h"

#include <algorithm>
#include <cmath>

#include "maintenance/site.h"
#include "render/constants.h"
#include "render/draw.h"
#include "render/text.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/program_logo.h"

namespace korvi::ui {

std::shared_ptr<AboutRecord> _open_about_modal(Dialogs& dialogs, std::string version) {
    auto rec = std::make_shared<AboutRecord>();
    rec->version = std::move(version);
    ModalCallbacks<AboutRecord> cb;
    cb.draw = _draw_about_modal;
    dialogs.open(make_typed_modal(rec, std::move(cb), true));
    return rec;
}

bool about_action(Dialogs&, const std::shared_ptr<AboutRecord>&, const WidgetAction&) {
    return false;
}

// The box is 38% of the panel width but at least 80 wide, and the height below the title less 56
// but at least 40. At 520×520 the width is trunc(197.6) = 197.
std::pair<int, int> about_logo_box(int panel_w, int panel_h) {
    return {std::max(80, static_cast<int>(std::trunc(panel_w * 0.38))), std::max(40, panel_h - _TITLE_H - 56)};
}

void _draw_about_modal(Dialogs& dialogs, AboutRecord& m) {
    GuiContext& gui = dialogs.gui();
    HelpHost& help = dialogs.help();
    TTF_Font* mb = gui.fonts()._mb_font;
    ModalFrame frame = begin_modal_frame(dialogs, m, ModalLook::second, {520, 520, 200, 280}, "About Korvi");
    SDL_Surface* panel = frame.panel.get();
    // Without a panel surface there is nothing to draw into, and the frame is not finished.
    if (!panel) return;
    const int pw = frame.design.w;
    const int ph = frame.design.h;
    ModalPanel& ui = *frame.ui;

    const auto [box_w, box_h] = about_logo_box(pw, ph);
    // The scaled logo is placed against the right edge, 6 px in, just below the title bar; if
    // scaling gives nothing, the logo is skipped.
    if (SDL_Surface* logo = help.program_logo().scaled(box_w, box_h))
        render::blit_at(logo, panel, pw - logo->w - 6, _TITLE_H + 8);

    int ty = _TITLE_H + 14;
    render::draw_text(panel, gui.fonts()._prog_font, "Korvi " + m.version, {255, 215, 80}, 14, ty);
    ty += 30;
    render::draw_text(panel, mb, "Developed by Bramblecroft", render::MB_COL_TEXT, 14, ty);
    ty += 26;
    const render::TextSize url = render::text_size(mb, PRODUCT_PAGE_URL);
    // The link's hit box is the measured size of the URL text in the same font, so clicks match
    // what is drawn.
    ui.emplace<LinkWidget>(Rect{14, ty, url.w, url.h}, PRODUCT_PAGE_URL,
                           WidgetAction(CommonAction::open_url, PRODUCT_PAGE_URL));
    ui.emplace<ButtonWidget>(Rect{pw - 96, ph - 34, 84, 24}, "OK", ButtonStyle::primary, true,
                             WidgetAction(CommonAction::close_modal));
    finish_modal_frame(dialogs, m, frame);
}

}  // namespace korvi::ui
