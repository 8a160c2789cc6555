#pragma once
// What the kept-panel tests share: a busy picture where the window's own
// drawing lies under a dialog, and one frame drawn as the window draws it.
#include <SDL.h>

#include "render/draw.h"
#include "ui/kit/modal.h"

namespace korvi::ui::kept_frame {

// Fills the layer with what a window would have drawn under the dialog.
inline void draw_under(SDL_Surface* layer) {
    for (int y = 0; y < layer->h; y += 8)
        for (int x = 0; x < layer->w; x += 8)
            render::fill_rect(layer, {x, y, 8, 8}, {(x * 3) % 256, (y * 5) % 256, (x + y) % 256, 255},
                              render::Blend::replace);
}

// What is under the dialog is drawn only when asked for or when the kept
// backdrop could not stand in.
inline void frame(Dialogs& dialogs, SDL_Surface* layer, Dialogs::Backdrop mode) {
    if (mode != Dialogs::Backdrop::reuse) draw_under(layer);
    dialogs.set_backdrop(mode);
    dialogs._draw_open_dialog();
    if (mode == Dialogs::Backdrop::reuse && !dialogs.backdrop_reused()) {
        draw_under(layer);
        dialogs.set_backdrop(Dialogs::Backdrop::draw);
        dialogs._draw_open_dialog();
    }
    dialogs._end_draw_pass();
}

}  // namespace korvi::ui::kept_frame
