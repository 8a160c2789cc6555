/*
 * Turns the comma-separated type lists a device reports into merged, ordered counts, formats
 * durations, maps controller names to keys and picture paths, and draws picture strips, chip rows
 * and tooltips. DevIcons caches source sizes, per-group tallest heights and scaled surfaces, keyed
 * so that repeated frames read no files. Each picture in a group is scaled by the one factor that
 * brings the group's tallest source to the target height, so a group keeps its relative sizes.
 * _draw_icon_strip asks DevIcons for each entry's scaled size and then its surface, lays tiles out
 * in wrapping rows, and hands the hovered tile's tooltip back to the caller for drawing.
 */
#include "ui/menubar/device_icons.h"

#include <algorithm>
#include <tuple>

#include "app/paths.h"
#include "render/draw.h"
#include "skins/image.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi::ui {
namespace {

// A decimal count with an optional sign, clamped far beyond what is drawn;
// anything else counts 1.
std::int64_t parse_count(std::string_view text) {
    // When no decimal value can be parsed, the count is 1.
    const auto n = util::parse_decimal_digits(text);
    if (!n) return 1;
    return std::clamp<std::int64_t>(n->value, -1'000'000'000, 1'000'000'000);
}

// N64, GC and WCC rank 0 to 2 and every other key ranks 3, so the stable sort leaves those others
// in map (code point) order.
int ctrl_rank(const std::string& key) {
    if (key == "N64") return 0;
    if (key == "GC") return 1;
    if (key == "WCC") return 2;
    return 3;
}

Rgba rgba(Rgb c) { return {c.r, c.g, c.b, 255}; }

}  // namespace

TypeCounts _parse_type_counts(std::string_view text) {
    std::map<std::string, std::int64_t> totals;
    std::size_t start = 0;
    // The test uses <= so that the piece after the last comma is still handled; once the last
    // piece is done, start becomes size()+1 and the loop ends.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const std::string_view piece = util::ascii_strip(text.substr(start, comma - start));
        start = comma + 1;
        // Empty pieces, such as those from ",," or a trailing comma, are skipped.
        if (piece.empty()) continue;
        std::string key;
        std::int64_t cnt = 1;
        // For example, " gc : 3 " gives key "GC" with count 3, while "n64" with no colon gives key
        // "N64" with count 1.
        if (const auto colon = piece.find(':'); colon != std::string::npos) {
            key = util::ascii_upper(util::ascii_strip(piece.substr(0, colon)));
            cnt = parse_count(util::ascii_strip(piece.substr(colon + 1)));
        } else {
            key = util::ascii_upper(piece);
        }
        // Empty keys such as ":3" and counts of zero or less are dropped.
        if (key.empty() || cnt <= 0) continue;
        auto& total = totals[key];
        // Duplicate keys are summed: "GC:2,gc:3" gives GC 5, and any total above TYPE_COUNT_MAX
        // stays at that cap.
        total = std::min(total + cnt, TYPE_COUNT_MAX);  // both at most 1e9: no overflow
    }
    // The map has already sorted the keys, which gives the sort its base order.
    TypeCounts out(totals.begin(), totals.end());
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return ctrl_rank(a.first) < ctrl_rank(b.first); });
    return out;
}

std::string _format_duration(std::int64_t ns) {
    if (ns <= 0) return "0s";
    // Sub-second remainders are truncated, so 500 ms comes out as "0s".
    std::int64_t s = ns / 1'000'000'000;
    const std::int64_t days = s / 86400;
    s %= 86400;
    const std::int64_t hours = s / 3600;
    s %= 3600;
    const std::int64_t minutes = s / 60;
    s %= 60;
    std::string out;
    auto add = [&out](std::int64_t v, char unit) {
        if (!out.empty()) out += ' ';
        out += std::to_string(v);
        out += unit;
    };
    // The seconds are always appended: 3600 s gives "1h 0s", and 90061 s gives "1d 1h 1m 1s".
    if (days) add(days, 'd');
    if (hours) add(hours, 'h');
    if (minutes) add(minutes, 'm');
    add(s, 's');
    return out;
}

std::string _ctrl_type_to_key(std::string_view ctrl_type) {
    // Matching ignores case and surrounding ASCII spaces, so " GameCube " gives "GC".
    const std::string t = util::ascii_lower(util::ascii_strip(ctrl_type));
    if (t == "gamecube") return "GC";
    if (t == "n64") return "N64";
    if (t == "classiccontroller") return "WCC";
    if (t == "nes") return "NES";
    if (t == "snes") return "SNES";
    return {};
}

std::optional<std::string> _ctrl_icon_path(std::string_view ctrl_key) {
    // Several aliases share one picture; for example, "WII" and "CLASSICCONTROLLER" both map to
    // the WCC image.
    const std::string k = util::ascii_upper(util::ascii_strip(ctrl_key));
    if (k == "GC" || k == "GAMECUBE") return "images/controllers/GC.png";
    if (k == "N64") return "images/controllers/N64.png";
    if (k == "WCC" || k == "WII" || k == "CLASSICCONTROLLER") return "images/controllers/WCC.png";
    if (k == "NES") return "images/controllers/NES.png";
    if (k == "SNES") return "images/controllers/SNES.png";
    return std::nullopt;
}

DevIcons::DevIcons(PathOf path_of) : _path_of(std::move(path_of)) {
    // An empty function is replaced by one that resolves paths under the resource directory.
    if (!_path_of) _path_of = [](std::string_view rel) { return resource_path(rel); };
}

std::optional<Size> DevIcons::_get_dev_icon_source_size(const std::string& rel_path) {
    // A cache hit returns without counting a file read.
    if (auto it = _dev_icon_size_cache.find(rel_path); it != _dev_icon_size_cache.end()) return it->second;
    ++_file_reads;
    try {
        const skins::SurfacePtr img = skins::loadImage(_path_of(rel_path));
        // A null image is not cached either, so the next call tries to read the file again.
        if (!img) return std::nullopt;
        // Both dimensions are at least 1 so that later scale divisions never see zero.
        const Size size{std::max(1, img->w), std::max(1, img->h)};
        _dev_icon_size_cache.emplace(rel_path, size);
        return size;
    } catch (...) {
        return std::nullopt;  // not remembered: read again next time
    }
}

int DevIcons::_get_group_tallest(const std::string& group, const std::vector<std::string>& rel_paths) {
    // The paths are sorted so the cache key does not depend on their order; the key looks like
    // "controllers:a.png|b.png".
    std::vector<std::string> sorted = rel_paths;
    std::sort(sorted.begin(), sorted.end());
    std::string key = group + ":";
    for (std::size_t i = 0; i < sorted.size(); ++i) key += (i ? "|" : "") + sorted[i];
    if (auto it = _dev_group_tallest_cache.find(key); it != _dev_group_tallest_cache.end()) return it->second;
    // The tallest height starts at 1, so a group with no readable picture reports 1.
    int tallest = 1;
    bool all_read = true;
    for (const std::string& p : rel_paths) {
        if (auto size = _get_dev_icon_source_size(p))
            tallest = std::max(tallest, size->h);
        else
            all_read = false;
    }
    // A picture that failed this time may read later; only a complete answer is kept.
    if (all_read) _dev_group_tallest_cache.emplace(key, tallest);
    return tallest;
}

Size DevIcons::_scaled_size_for_group(const std::string& rel_path, const std::string& group,
                                      const std::vector<std::string>& group_paths, int target_max_h) {
    const auto src = _get_dev_icon_source_size(rel_path);
    // An unreadable source falls back to a square of the target height.
    if (!src) return {target_max_h, target_max_h};
    const int tallest = _get_group_tallest(group, group_paths);
    // For example, with target 42 and tallest 84 the scale is 0.5, so a 60x84 source becomes 30x42
    // and a 40x30 source becomes 20x15. When rounding yields no value the size is 1, and no side
    // is ever below 1.
    const double scale = static_cast<double>(target_max_h) / std::max(1, tallest);
    auto scaled = [scale](int v) {
        return static_cast<int>(std::max<std::int64_t>(1, util::round_half_even_int(v * scale).value_or(1)));
    };
    return {scaled(src->w), scaled(src->h)};
}

SDL_Surface* DevIcons::_load_dev_icon(const std::string& rel_path, int w, int h) {
    const auto key = std::make_tuple(rel_path, w, h);
    // The cache key includes the size, so one picture at two sizes makes two entries.
    if (auto it = _dev_icon_cache.find(key); it != _dev_icon_cache.end()) return it->second.get();
    Surface out;
    ++_file_reads;
    try {
        // Sizes outside 1..4096 load nothing, but the null result is still cached below.
        if (w >= 1 && h >= 1 && w <= 4096 && h <= 4096) {
            const skins::SurfacePtr img = skins::loadImage(_path_of(rel_path));
            if (img) {
                const skins::SurfacePtr argb = skins::to_blit_format(img.get());
                out = skins::scale_image(argb.get(), w, h);
                // The scaled copy is set to blend by its own alpha when blitted.
                if (out) SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
            }
        }
    } catch (...) {
        out.reset();
    }
    // The raw pointer is taken before the move; the cache entry keeps ownership, so callers must
    // not free it.
    SDL_Surface* raw = out.get();
    _dev_icon_cache.emplace(key, std::move(out));
    return raw;
}

StripResult _draw_icon_strip(SDL_Surface* panel, DevIcons& icons, TTF_Font* font, int x, int y,
                             const std::vector<IconStripEntry>& entries, const std::string& group,
                             const std::vector<std::string>& group_paths, int target_max_h, int tile_size, int max_w,
                             std::optional<Point> hover_local, const TooltipMap* tooltip_map) {
    // Each row reserves 20 px below its tiles for the count labels.
    const int row_h = tile_size + 20;
    int cx = x, cy = y;
    bool drawn = false;
    StripResult result;
    for (const IconStripEntry& e : entries) {
        const Size is = icons._scaled_size_for_group(e.rel_path, group, group_paths, target_max_h);
        SDL_Surface* icon = icons._load_dev_icon(e.rel_path, is.w, is.h);
        // A picture that fails to load takes no tile and does not advance cx.
        if (!icon) continue;
        // A tile that would pass x + max_w starts a new row; the sum is taken in long long to
        // avoid overflow.
        if (static_cast<long long>(cx) + tile_size > static_cast<long long>(x) + max_w) {
            cx = x;
            cy += row_h;
        }
        const Rect tile{cx, cy, tile_size, tile_size};
        if (hover_local && tile.contains(hover_local->x, hover_local->y)) {
            // The tip is reset first, so a hovered tile with no tooltip entry reports none.
            result.hover_tip.reset();
            if (tooltip_map)
                if (auto it = tooltip_map->find(e.rel_path); it != tooltip_map->end()) result.hover_tip = it->second;
        }
        const SDL_Rect r{cx, cy, tile_size, tile_size};
        render::fill_rounded_rect(panel, r, 6, e.highlighted ? rgba({56, 82, 62}) : rgba({34, 42, 56}),
                                  render::Blend::blend);
        render::draw_rounded_rect(panel, r, 6, 1, e.highlighted ? rgba({124, 196, 138}) : rgba({62, 76, 98}),
                                  render::Blend::blend);
        // The icon is centred in the tile with floor halves.
        render::blit_at(icon, panel, cx + util::floor_div(tile_size - is.w, 2), cy + util::floor_div(tile_size - is.h, 2));
        // A count of 1 gets no label; larger counts are shown capped at 9999.
        if (e.count > 1) {
            const Surface label =
                render_text(font, "x" + std::to_string(std::min(e.count, TYPE_COUNT_MAX)), {210, 224, 240});
            blit_text(panel, label, cx + util::floor_div(tile_size - surface_w(label), 2), cy + tile_size + 1);
        }
        cx += tile_size + 10;
        drawn = true;
    }
    // When no tile was drawn, either because there were no entries or all failed, "N/A" is centred
    // vertically on the target height.
    if (!drawn) {
        const Surface na = render_text(font, "N/A", {150, 160, 175});
        blit_text(panel, na, x, y + util::floor_div(target_max_h - font_height(font), 2));
    }
    // end_y is one full row below the last row's top, which includes the label space, even when
    // nothing was drawn.
    result.end_y = cy + row_h;
    return result;
}

Rect tooltip_box(Size text, Point hover_local, int panel_w, int panel_h) {
    const int tw = text.w + 16;
    const int th = text.h + 10;
    // The box sits 12 px right of the pointer, kept at least 8 px from the left edge and ending 8
    // px before the right edge. For example, with panel 620, box 200 and pointer x 500, tx is
    // min(512, 412) = 412; when the box is wider than the panel, 8 wins.
    const int tx = std::min(std::max(8, hover_local.x + 12), std::max(8, panel_w - tw - 8));
    int ty = hover_local.y - th - 10;
    // By default the box goes above the pointer; if its top would be above y 38, it moves 12 px
    // below the pointer, limited so it ends 8 px above the panel bottom.
    if (ty < 38) ty = std::min(panel_h - th - 8, hover_local.y + 12);
    return {tx, ty, tw, th};
}

void _draw_panel_tooltip(SDL_Surface* panel, TTF_Font* font, const std::string& text, Point hover_local, int panel_w,
                         int panel_h) {
    // Empty text, or text that fails to render, draws no box.
    if (text.empty()) return;
    const Surface t = render_text(font, text, {230, 236, 246});
    if (!t) return;
    const Rect box = tooltip_box({t->w, t->h}, hover_local, panel_w, panel_h);
    const SDL_Rect r{box.x, box.y, box.w, box.h};
    render::fill_rounded_rect(panel, r, 5, rgba({14, 18, 26}), render::Blend::blend);
    render::draw_rounded_rect(panel, r, 5, 1, rgba({92, 112, 142}), render::Blend::blend);
    blit_text(panel, t, box.x + 8, box.y + 5);
}

int _draw_type_chips(SDL_Surface* panel, TTF_Font* font, int x, int y, const TypeCounts& chips, int max_w) {
    constexpr int chip_h = 20;
    int cx = x, cy = y;
    for (const auto& [key, cnt] : chips) {
        const Surface t =
            render_text(font, key + " x" + std::to_string(std::min(cnt, TYPE_COUNT_MAX)), {210, 224, 240});
        // Each chip is the text width plus 14 px, which is 7 px on each side and matches the cx +
        // 7 text offset.
        const int w = surface_w(t) + 14;
        // A chip that would pass x + max_w wraps to a new row 24 px lower.
        if (static_cast<long long>(cx) + w > static_cast<long long>(x) + max_w) {
            cx = x;
            cy += chip_h + 4;
        }
        const SDL_Rect r{cx, cy, w, chip_h};
        render::fill_rounded_rect(panel, r, 10, rgba({52, 64, 84}), render::Blend::blend);
        render::draw_rounded_rect(panel, r, 10, 1, rgba({82, 98, 124}), render::Blend::blend);
        blit_text(panel, t, cx + 7, cy + util::floor_div(chip_h - surface_h(t), 2));
        cx += w + 6;
    }
    // This returns the bottom of the last row; with no chips it returns y + 20.
    return cy + chip_h;
}

}  // namespace korvi::ui
