#pragma once
// The five fonts of the GUI layer. Dialogs are laid out at their design size and
// scaled as whole panels, so the fonts stay at their base sizes; the window
// resets the set every frame, which hands out the same cached fonts.
#include <SDL_ttf.h>

#include <string>

#include "render/fonts.h"

namespace korvi::ui {

// The fonts as the window hands them to dialogs; owned by the scaler's cache.
struct DialogFonts {
    TTF_Font* _mb_font = nullptr;
    TTF_Font* _toast_font = nullptr;
    TTF_Font* _prog_font = nullptr;
    TTF_Font* _prog_warn = nullptr;
    TTF_Font* _dlg_title_font = nullptr;
};

class ModalFontScaler {
public:
    explicit ModalFontScaler(std::string font_path) : _fonts(std::move(font_path)) {}

    // Sets the five fonts of `owner` at their base sizes, each opened once.
    // Throws std::runtime_error when the font file cannot be opened.
    void reset(DialogFonts& owner);

    const std::string& font_path() const { return _fonts.path(); }
    std::size_t cached_fonts() const { return _fonts.size(); }

private:
    TTF_Font* _get_font(int points, bool bold);

    render::FontCache _fonts;
};

}  // namespace korvi::ui
