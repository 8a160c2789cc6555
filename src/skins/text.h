#pragma once
// Counter text: font lookup by family name, the shared font cache and the one
// text mutex. SDL_ttf is not thread-safe, so every call into it (here and in the
// render thread's own text drawing) holds text_mutex().
#include <SDL_ttf.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korvi::skins {

std::mutex& text_mutex();

// The font file used when no installed family matches: font.ttf beside the
// executable unless set otherwise.
void set_default_font_path(const std::string& path);
std::string default_font_path();

// The file of an installed font whose family is `family` (letter case and blanks
// ignored), or nothing. Cached per family.
std::optional<std::string> find_font_file(const std::string& family);

// Fonts kept open by the cache; the least recently used is closed beyond this.
inline constexpr std::size_t FONT_CACHE_CAPACITY = 32;
// The largest point size a font is opened at (a counter's size is checked against it).
inline constexpr int MAX_FONT_POINTS = 1000;

// A font of `family` at `points`, else the default font at that size; opened
// once per file and size while it stays among the cache's most recently used.
// Nothing when neither can be opened or `points` is outside 1..MAX_FONT_POINTS. Caller holds text_mutex(), and uses and
// drops the font before releasing it (a held font stays open).
std::shared_ptr<TTF_Font> open_font_locked(const std::string& family, int points);

// How many fonts the cache holds open now. Caller holds text_mutex().
std::size_t open_font_count_locked();

}  // namespace korvi::skins
