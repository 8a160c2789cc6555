#include "ui/kit/button_art.h"

#include <filesystem>
#include <system_error>

#include "skins/image.h"
#include "util/path_text.h"

namespace korvi::ui {

ButtonArtCache::ButtonArtCache(std::function<std::string(std::string_view)> resolve) : _resolve(std::move(resolve)) {}

std::shared_ptr<SDL_Surface> ButtonArtCache::_load_button_image(const std::string& rel_path) {
    if (const auto it = _btn_img_cache.find(rel_path); it != _btn_img_cache.end()) return it->second;
    try {
        const std::string path = _resolve ? _resolve(rel_path) : rel_path;
        std::error_code ec;
        if (path.empty() || !std::filesystem::is_regular_file(util::u8_path(path), ec)) return nullptr;
        ++_decodes;
        skins::SurfacePtr raw = skins::loadImage(path);
        skins::SurfacePtr converted = skins::to_blit_format(raw.get());
        if (!converted) return nullptr;
        // Always blended: the pickers fade the art through its alpha modulation.
        SDL_SetSurfaceBlendMode(converted.get(), SDL_BLENDMODE_BLEND);
        std::shared_ptr<SDL_Surface> image(converted.release(), SDL_FreeSurface);
        _btn_img_cache.emplace(rel_path, image);
        return image;
    } catch (...) {
        // Unreadable art is shown as a chip (or left out); nothing to tell the user.
        return nullptr;
    }
}

}  // namespace korvi::ui
