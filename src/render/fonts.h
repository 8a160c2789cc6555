#pragma once
// Owned fonts and the per-size font cache. SDL_ttf is not thread-safe: every call
// here takes skins::text_mutex() itself, so callers must not hold it.
#include <SDL_ttf.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace korvi::render {

// Closes the font under the text mutex.
struct FontDeleter {
    void operator()(TTF_Font* font) const;
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

// Opens the font file at `points`; nothing when it cannot be opened.
FontPtr open_font(const std::string& path, int points);

// One font file, each size and style opened once and kept while the cache lives.
class FontCache {
public:
    explicit FontCache(std::string path) : path_(std::move(path)) {}

    // The font at `points`, bold or regular; null when the file cannot be opened
    // (also remembered, so a missing file is not retried every frame).
    TTF_Font* get(int points, bool bold = false);
    const std::string& path() const { return path_; }
    std::size_t size() const { return fonts_.size(); }  // sizes and styles tried, opened or not

private:
    std::string path_;
    std::map<std::pair<int, bool>, FontPtr> fonts_;
};

}  // namespace korvi::render
