#pragma once
// Building blocks of the connected-device panel: the type-counts text the device
// reports, duration texts, controller keys and their pictures, pictures sized
// by group so a group keeps its relative sizes, and the strips of picture tiles
// with their tooltip box.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/kit/geometry.h"
#include "ui/kit/text.h"

namespace korvi::ui {

// Counts drawn beside a tile or chip never exceed this (the device is outside input).
inline constexpr std::int64_t TYPE_COUNT_MAX = 9999;

// (key, count) pairs: N64, GC, WCC first (those present), then the rest by code point.
using TypeCounts = std::vector<std::pair<std::string, std::int64_t>>;
TypeCounts _parse_type_counts(std::string_view text);

// "1d 2h 3m 4s"; days, hours and minutes only when not zero; "0s" for ns <= 0.
std::string _format_duration(std::int64_t ns);

// "gamecube" -> "GC" ... ; the empty text for anything else.
std::string _ctrl_type_to_key(std::string_view ctrl_type);
// "GC" -> "images/controllers/GC.png" ... ; nothing for an unknown key.
std::optional<std::string> _ctrl_icon_path(std::string_view ctrl_key);

struct IconStripEntry {
    std::string rel_path;
    std::int64_t count = 1;
    bool highlighted = false;
};
using TooltipMap = std::map<std::string, std::string>;

// The device pictures and their sizes, each read once for the whole run.
class DevIcons {
public:
    using PathOf = std::function<std::string(std::string_view rel)>;
    // Default: the program's resource directory.
    explicit DevIcons(PathOf path_of = {});

    std::optional<Size> _get_dev_icon_source_size(const std::string& rel_path);
    int _get_group_tallest(const std::string& group, const std::vector<std::string>& rel_paths);
    Size _scaled_size_for_group(const std::string& rel_path, const std::string& group,
                                const std::vector<std::string>& group_paths, int target_max_h);
    // The picture scaled to w x h (null on failure, which is remembered too).
    SDL_Surface* _load_dev_icon(const std::string& rel_path, int w, int h);

    std::size_t file_reads() const { return _file_reads; }

private:
    PathOf _path_of;
    std::map<std::string, Size> _dev_icon_size_cache;
    std::map<std::string, int> _dev_group_tallest_cache;
    std::map<std::tuple<std::string, int, int>, Surface> _dev_icon_cache;
    std::size_t _file_reads = 0;
};

struct StripResult {
    int end_y = 0;
    std::optional<std::string> hover_tip;
};

// A wrapping row of tiles; pictures that fail to load take no tile.
StripResult _draw_icon_strip(SDL_Surface* panel, DevIcons& icons, TTF_Font* font, int x, int y,
                             const std::vector<IconStripEntry>& entries, const std::string& group,
                             const std::vector<std::string>& group_paths, int target_max_h, int tile_size, int max_w,
                             std::optional<Point> hover_local, const TooltipMap* tooltip_map);

// Where the tooltip box goes: near the pointer, inside the panel.
Rect tooltip_box(Size text, Point hover_local, int panel_w, int panel_h);
void _draw_panel_tooltip(SDL_Surface* panel, TTF_Font* font, const std::string& text, Point hover_local, int panel_w,
                         int panel_h);

// Rounded chips "GC x2"; the y below the last row.
int _draw_type_chips(SDL_Surface* panel, TTF_Font* font, int x, int y, const TypeCounts& chips, int max_w);

}  // namespace korvi::ui
