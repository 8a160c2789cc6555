#include "ui/text.h"

#include <mutex>
#include <string>

#include "skins/text.h"
#include "util/utf8.h"

namespace korvi::ui {

Surface render_text(TTF_Font* font, std::string_view text, Rgb color) {
    if (!font || text.empty()) return nullptr;
    const std::string s(text);
    const SDL_Color c{static_cast<Uint8>(color.r), static_cast<Uint8>(color.g), static_cast<Uint8>(color.b), 255};
    std::lock_guard lock(skins::text_mutex());
    return Surface(TTF_RenderUTF8_Blended(font, s.c_str(), c));
}

int text_width(TTF_Font* font, std::string_view text) {
    if (!font || text.empty()) return 0;
    const std::string s(text);
    int w = 0, h = 0;
    std::lock_guard lock(skins::text_mutex());
    if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

int font_height(TTF_Font* font) {
    if (!font) return 0;
    std::lock_guard lock(skins::text_mutex());
    return TTF_FontHeight(font);
}

int font_line_skip(TTF_Font* font) {
    if (!font) return 0;
    std::lock_guard lock(skins::text_mutex());
    return TTF_FontLineSkip(font);
}

void blit_text(SDL_Surface* target, const Surface& text, int x, int y) {
    if (!target || !text) return;
    SDL_Rect dst{x, y, text->w, text->h};
    SDL_BlitSurface(text.get(), nullptr, target, &dst);
}

TextMeasure measure_with(TTF_Font* font) {
    return [font](std::string_view text) { return text_width(font, text); };
}

std::string _ellipsize(const TextMeasure& measure, std::string_view text, int max_w) {
    if (max_w <= 0) return {};
    if (measure(text) <= max_w) return std::string(text);
    // The widest prefix that still fits with the dots, found by bisection over
    // code-point counts (widths grow with the prefix).
    const std::u32string cps = util::utf8_decode(text);
    std::size_t lo = 0, hi = cps.size();  // prefix lengths; answer in [0, hi)
    auto fits = [&](std::size_t n) {
        return measure(util::utf8_encode(std::u32string_view(cps).substr(0, n)) + "...") <= max_w;
    };
    if (!fits(0)) return {};
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid;
    }
    if (lo == 0) return {};
    return util::utf8_encode(std::u32string_view(cps).substr(0, lo)) + "...";
}

}  // namespace korvi::ui
