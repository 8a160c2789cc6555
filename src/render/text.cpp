#include "render/text.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "skins/system_fonts.h"
#include "skins/text.h"
#include "util/numeric.h"
#include "util/utf8.h"

namespace korvi::render {
namespace {

// Byte offsets of code-point starts, found only as far as they are asked for:
// offset(n) ends the first n characters.
class Boundaries {
public:
    explicit Boundaries(std::string_view text) : text_(text) { offsets_.push_back(0); }
    std::size_t offset(std::size_t n) {
        while (offsets_.size() <= n && !done()) {
            std::size_t i = offsets_.back() + 1;
            while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
            offsets_.push_back(i);
        }
        return offsets_[std::min(n, offsets_.size() - 1)];
    }
    // Characters in the text; counts them all (once).
    std::size_t count() {
        offset(text_.size());
        return offsets_.size() - 1;
    }

private:
    bool done() const { return offsets_.back() >= text_.size(); }
    std::string_view text_;
    std::vector<std::size_t> offsets_;
};

// The first of 1, 2, 4, ... characters at which the text ends or `within`
// fails: a long text is measured (and even walked) only as far as the width
// reaches.
template <class Within>
std::size_t gallop(Boundaries& at, std::size_t size, const Within& within) {
    std::size_t probe = 1;
    while (at.offset(probe) < size && within(probe)) probe *= 2;
    return probe;
}

// The most characters in [lo, hi] that fit, by bisection (lo is taken to fit).
template <class Fits>
std::size_t most_that_fit(std::size_t lo, std::size_t hi, const Fits& fits) {
    const std::size_t last = hi;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    // Kerning can make a width step back by a pixel; look one or two further.
    for (std::size_t k = lo + 1; k <= std::min(lo + 2, last); ++k)
        if (fits(k)) lo = k;
    return lo;
}

// Bytes in the longest code-point prefix of the text that fits max_w (the whole
// text when it fits).
std::size_t longest_fit(const TextMeasure& measure, std::string_view text, int max_w) {
    Boundaries at(text);
    auto fits = [&](std::size_t k) { return measure(text.substr(0, at.offset(k))) <= max_w; };
    const std::size_t probe = gallop(at, text.size(), fits);
    const bool reached_end = at.offset(probe) >= text.size();
    if (reached_end && measure(text) <= max_w) return text.size();
    // The answer lies in [probe / 2, last]: the gallop passed probe / 2, and
    // probe (or, at the end, the whole text) is too wide.
    const std::size_t last = (reached_end ? at.count() : probe) - 1;
    return at.offset(most_that_fit(probe / 2, last, fits));
}

// Bytes in the first code point of the text.
std::size_t first_code_point(std::string_view text) { return Boundaries(text).offset(1); }

// The system lookup may answer with its best face even when none is monospace.
std::optional<std::string> system_monospace() {
    const std::optional<skins::FontMatch> match = skins::system_font_match({std::nullopt, true});
    if (!match || !match->monospace) return std::nullopt;
    return match->file;
}

}  // namespace

TextSize text_size(TTF_Font* font, std::string_view text) {
    if (!font) return {};
    const std::string owned(text);
    int w = 0, h = 0;
    std::lock_guard lock(skins::text_mutex());
    if (TTF_SizeUTF8(font, owned.c_str(), &w, &h) != 0) return {};
    return {w, h};
}

int text_width(TTF_Font* font, std::string_view text) { return text_size(font, text).w; }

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

SurfacePtr render_text(TTF_Font* font, std::string_view text, Rgb color) {
    if (!font || text.empty()) return nullptr;
    const std::string owned(text);
    const SDL_Color c{static_cast<Uint8>(color.r), static_cast<Uint8>(color.g), static_cast<Uint8>(color.b), 255};
    std::lock_guard lock(skins::text_mutex());
    return SurfacePtr(TTF_RenderUTF8_Blended(font, owned.c_str(), c));
}

TextSize draw_text(SDL_Surface* dst, TTF_Font* font, std::string_view text, Rgb color, int x, int y) {
    SurfacePtr s = render_text(font, text, color);
    if (!s || !dst) return {};
    blit_at(s.get(), dst, x, y);
    return {s->w, s->h};
}

std::string _ellipsize(TTF_Font* font, std::string_view text, int max_w) {
    return _ellipsize([font](std::string_view t) { return text_width(font, t); }, text, max_w);
}

std::string _ellipsize(const TextMeasure& measure, std::string_view text, int max_w) {
    if (max_w <= 0) return {};
    Boundaries at(text);
    auto prefix = [&](std::size_t k) { return text.substr(0, at.offset(k)); };
    auto fits = [&](std::size_t k) {
        std::string s(prefix(k));
        s += ELLIPSIS_SUFFIX;
        return measure(s) <= max_w;
    };

    // A prefix wider than max_w means the whole text is too.
    const std::size_t probe = gallop(at, text.size(), [&](std::size_t k) { return measure(prefix(k)) <= max_w; });
    const bool reached_end = at.offset(probe) >= text.size();
    if (reached_end && measure(text) <= max_w) return util::utf8_sanitize(text);
    const std::size_t n = reached_end ? at.count() : probe + 1;  // more than probe when not at the end
    if (n == 0) return {};

    // The longest prefix that fits with the suffix, in [1, n - 1].
    const std::size_t lo = most_that_fit(0, std::min(probe, n - 1), fits);
    if (lo == 0) return {};
    return util::utf8_sanitize(prefix(lo)) + std::string(ELLIPSIS_SUFFIX);
}

std::optional<std::string> _ellipsize_after(TTF_Font* font, std::string_view lead, std::string_view text, int max_w) {
    return _ellipsize_after([font](std::string_view t) { return text_width(font, t); }, lead, text, max_w);
}

std::optional<std::string> _ellipsize_after(const TextMeasure& measure, std::string_view lead, std::string_view text,
                                            int max_w) {
    if (max_w <= 0) return std::nullopt;
    Boundaries at(text);
    auto with_lead = [&](std::size_t k) {
        std::string s(lead);
        s += text.substr(0, at.offset(k));
        return s;
    };
    auto fits = [&](std::size_t k) { return measure(with_lead(k) + std::string(ELLIPSIS_SUFFIX)) <= max_w; };

    const std::size_t probe =
        gallop(at, text.size(), [&](std::size_t k) { return measure(with_lead(k)) <= max_w; });
    const bool reached_end = at.offset(probe) >= text.size();
    if (reached_end && measure(with_lead(at.count())) <= max_w) return util::utf8_sanitize(with_lead(at.count()));
    if (!fits(0)) return std::nullopt;
    const std::size_t n = reached_end ? at.count() : probe + 1;
    const std::size_t lo = most_that_fit(0, n == 0 ? 0 : std::min(probe, n - 1), fits);
    return util::utf8_sanitize(with_lead(lo)) + std::string(ELLIPSIS_SUFFIX);
}

std::vector<std::string> wrap_to_width(TTF_Font* font, std::string_view text, int max_w, std::size_t max_lines) {
    return wrap_to_width([font](std::string_view t) { return text_width(font, t); }, text, max_w, max_lines);
}

std::vector<std::string> wrap_to_width(const TextMeasure& measure, std::string_view text, int max_w,
                                       std::size_t max_lines) {
    std::vector<std::string> lines;
    if (max_w <= 0 || max_lines == 0) return lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view rest = text.substr(pos);
        const std::size_t fit = longest_fit(measure, rest, max_w);
        if (fit == rest.size()) {
            lines.push_back(util::utf8_sanitize(rest));
            break;
        }
        if (lines.size() + 1 == max_lines) {
            lines.push_back(_ellipsize(measure, rest, max_w));
            break;
        }
        // The last run of spaces at or just after what fits ends the line;
        // without one the word itself is broken where the width ends.
        std::size_t end = 0, next = 0;
        if (const std::size_t space = rest.find_last_of(' ', fit); space != std::string_view::npos) {
            end = space;
            while (end > 0 && rest[end - 1] == ' ') --end;
            next = space + 1;
        }
        if (end == 0) {
            end = fit > 0 ? fit : first_code_point(rest);
            next = end;
        }
        lines.push_back(util::utf8_sanitize(rest.substr(0, end)));
        while (next < rest.size() && rest[next] == ' ') ++next;
        pos += next;
    }
    return lines;
}

bool _copy_to_clipboard(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string want = util::utf8_sanitize(text);
    if (SDL_SetClipboardText(want.c_str()) != 0) return false;
    char* raw = SDL_GetClipboardText();
    std::string got;
    if (raw) {
        got = util::utf8_sanitize(raw);
        SDL_free(raw);
    }
    return got == want;
}

std::optional<std::string> find_mono_font_file() {
    for (std::string_view family : MONO_FAMILIES) {
        if (family == "monospace") {
            if (auto file = system_monospace()) return file;
            continue;
        }
        if (auto file = skins::find_font_file(std::string(family))) return file;
    }
    return std::nullopt;
}

TTF_Font* MonoFont::_mono_font(TTF_Font* mb_font) {
    const int want_h = font_height(mb_font);
    if (height_ && *height_ == want_h) return font_;
    FontPtr opened;
    if (auto file = find_mono_font_file()) {
        const int points = std::max<int>(8, static_cast<int>(util::round_half_even(want_h * 0.76)));
        opened = open_font(*file, points);
    }
    height_ = want_h;
    owned_ = std::move(opened);
    font_ = owned_ ? owned_.get() : mb_font;
    return font_;
}

}  // namespace korvi::render
