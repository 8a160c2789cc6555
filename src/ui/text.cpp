#include "ui/text.h"

#include <string>

#include "util/utf8.h"

namespace korvi::ui {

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
