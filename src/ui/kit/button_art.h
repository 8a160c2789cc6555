#pragma once
// The button art cache of the binding editors: one surface per relative path,
// loaded once and kept for the life of its owner (the render thread). Only
// successes are kept; a missing file costs one file-existence test per call and
// is found once it appears. Render thread only.
#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace korvi::ui {

class ButtonArtCache {
public:
    // resolve turns a relative path into a file path (resource_path in the program).
    explicit ButtonArtCache(std::function<std::string(std::string_view)> resolve);

    // The image, ARGB8888 with alpha; null when missing or unreadable. Never throws.
    std::shared_ptr<SDL_Surface> _load_button_image(const std::string& rel_path);

    std::size_t size() const { return _btn_img_cache.size(); }
    // Files decoded so far (what the cache saves).
    int decodes() const { return _decodes; }

private:
    std::function<std::string(std::string_view)> _resolve;
    std::map<std::string, std::shared_ptr<SDL_Surface>, std::less<>> _btn_img_cache;
    int _decodes = 0;
};

}  // namespace korvi::ui
