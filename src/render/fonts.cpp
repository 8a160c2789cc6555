/*
 * Opens, styles, caches and closes SDL_ttf fonts, taking skins::text_mutex around each SDL_ttf
 * call. FontCache::get keeps every result it opens, null included, keyed by size and boldness.
 */
#include "render/fonts.h"

#include <mutex>

#include "skins/text.h"

namespace korvi::render {

void FontDeleter::operator()(TTF_Font* font) const {
    if (!font) return;
    std::lock_guard lock(skins::text_mutex());
    TTF_CloseFont(font);
}

FontPtr open_font(const std::string& path, int points) {
    std::lock_guard lock(skins::text_mutex());
    // SDL_ttf is initialised on first use under the same lock. If initialisation fails, nothing is
    // opened.
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    return FontPtr(TTF_OpenFont(path.c_str(), points));
}

TTF_Font* FontCache::get(int points, bool bold) {
    auto key = std::make_pair(points, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    FontPtr font = open_font(path_, points);
    if (font && bold) {
        // open_font has already released the mutex, so it is taken again for the style change.
        std::lock_guard lock(skins::text_mutex());
        TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    }
    return fonts_.emplace(key, std::move(font)).first->second.get();
}

}  // namespace korvi::render
