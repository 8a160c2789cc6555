#pragma once
// The five fonts of the GUI layer. Dialogs are laid out at their design size and
// scaled as whole panels, so the window resets the set to its base sizes every
// frame; a smaller scale only ever shrinks the fonts (never below 8 points).
#include <SDL_ttf.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace korvi::ui {

enum class FontKey { mb, toast, prog, prog_warn, dlg_title };

struct _FontSpec {
    int size = 0;
    bool bold = false;
};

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
    explicit ModalFontScaler(std::string font_path);

    // max(8, base x clamp(scale, 0, 1) rounded half to even).
    static int _scaled_size(int base_size, double ui_scale);

    // The font of `key` at the scaled size, opened once per (key, size).
    // Throws std::runtime_error when the font file cannot be opened.
    TTF_Font* _get_font(FontKey key, double ui_scale);

    // Sets the five fonts of `owner` at ui_scale; reset() restores the base sizes.
    void apply(DialogFonts& owner, double ui_scale);
    void reset(DialogFonts& owner) { apply(owner, 1.0); }

    const std::string& font_path() const { return _font_path; }
    std::size_t cached_fonts() const { return _cache.size(); }

private:
    struct FontCloser {
        void operator()(TTF_Font* f) const;
    };

    std::string _font_path;
    std::map<FontKey, _FontSpec> _specs;
    std::map<std::pair<FontKey, int>, std::unique_ptr<TTF_Font, FontCloser>> _cache;
};

}  // namespace korvi::ui
