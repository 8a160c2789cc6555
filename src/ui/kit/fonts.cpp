/*
 * Fills a DialogFonts with the five dialog fonts at fixed sizes, fetched through the font cache.
 * _get_font throws std::runtime_error on a null font, so fonts set before a failing one stay
 * assigned in owner.
 */
#include "ui/kit/fonts.h"

#include <stdexcept>

namespace korvi::ui {

TTF_Font* ModalFontScaler::_get_font(int points, bool bold) {
    TTF_Font* font = _fonts.get(points, bold);
    if (!font) throw std::runtime_error("cannot open font " + _fonts.path());
    return font;
}

void ModalFontScaler::reset(DialogFonts& owner) {
    owner._mb_font = _get_font(13, false);
    owner._toast_font = _get_font(15, false);
    owner._prog_font = _get_font(16, false);
    owner._prog_warn = _get_font(15, true);
    owner._dlg_title_font = _get_font(17, true);
}

}  // namespace korvi::ui
