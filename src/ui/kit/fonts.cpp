#include "ui/kit/fonts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "skins/text.h"
#include "util/numeric.h"

namespace korvi::ui {

void ModalFontScaler::FontCloser::operator()(TTF_Font* f) const {
    std::lock_guard lock(skins::text_mutex());
    TTF_CloseFont(f);
}

ModalFontScaler::ModalFontScaler(std::string font_path)
    : _font_path(std::move(font_path)),
      _specs{{FontKey::mb, {13, false}},
             {FontKey::toast, {15, false}},
             {FontKey::prog, {16, false}},
             {FontKey::prog_warn, {15, true}},
             {FontKey::dlg_title, {17, true}}} {}

int ModalFontScaler::_scaled_size(int base_size, double ui_scale) {
    // NaN clamps to 0 as well: both comparisons are false for it.
    const double s = ui_scale > 0.0 ? std::min(1.0, ui_scale) : 0.0;
    const double scaled = util::round_half_even(static_cast<double>(base_size) * s);
    return std::max(8, static_cast<int>(scaled));
}

TTF_Font* ModalFontScaler::_get_font(FontKey key, double ui_scale) {
    const _FontSpec& spec = _specs.at(key);
    const int size = _scaled_size(spec.size, ui_scale);
    const auto cache_key = std::make_pair(key, size);
    if (auto it = _cache.find(cache_key); it != _cache.end()) return it->second.get();
    TTF_Font* font = nullptr;
    std::string error;
    {
        std::lock_guard lock(skins::text_mutex());
        font = TTF_OpenFont(_font_path.c_str(), size);
        if (!font)
            error = TTF_GetError();
        else if (spec.bold)
            TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    if (!font) throw std::runtime_error("cannot open font " + _font_path + ": " + error);
    // The closer takes the text mutex itself, so the handle is owned outside the lock.
    _cache.emplace(cache_key, std::unique_ptr<TTF_Font, FontCloser>(font));
    return font;
}

void ModalFontScaler::apply(DialogFonts& owner, double ui_scale) {
    owner._mb_font = _get_font(FontKey::mb, ui_scale);
    owner._toast_font = _get_font(FontKey::toast, ui_scale);
    owner._prog_font = _get_font(FontKey::prog, ui_scale);
    owner._prog_warn = _get_font(FontKey::prog_warn, ui_scale);
    owner._dlg_title_font = _get_font(FontKey::dlg_title, ui_scale);
}

}  // namespace korvi::ui
