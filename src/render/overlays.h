#pragma once
// The information boxes over the view: which skin is shown (bottom left), the
// active key bindings of the controller type (bottom right), and the frame rate
// (top right, off by default).
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <string_view>
#include <vector>

#include "keys/buttons.h"
#include "render/constants.h"
#include "util/color.h"

namespace korvi {
class Skin;
struct Background;
}  // namespace korvi

namespace korvi::render {

inline constexpr int INFO_PAD = 6;
inline constexpr int INFO_BOTTOM_GAP = 12;
inline constexpr int INFO_SIDE_GAP = 8;
inline constexpr Rgba INFO_FILL{8, 10, 16, 205};
inline constexpr Rgba INFO_OUTLINE{70, 84, 108, 110};
inline constexpr Rgb INFO_LABEL{150, 160, 178};
inline constexpr Rgb INFO_VALUE{218, 224, 235};
inline constexpr Rgb INFO_HEADER{232, 196, 104};
inline constexpr std::size_t KEYBINDS_MAX_ROWS = 5;

// The box of both overlays: the fill, then a rounded 1-pixel outline that takes
// the place of the fill's pixels (square fill corners stay outside it).
void draw_info_box(SDL_Surface* gui, SDL_Rect box);

struct InfoRow {
    std::string label, value;
    friend bool operator==(const InfoRow&, const InfoRow&) = default;
};

// "Skin name:", "Background:", "Author:" with their values; "—" for an empty one.
std::vector<InfoRow> skin_info_rows(std::string_view skin_name, std::string_view background_name,
                                    std::string_view author);

// Draws nothing without a skin or a background. Values from the skin file are
// shortened so the box fits the GUI layer's width.
void _draw_skin_info_overlay(SDL_Surface* gui, int gw, int gh, TTF_Font* font, const Skin* skin,
                             const Background* bg);

// "1 keybinding active", "7 keybindings active".
std::string keybinds_header(std::size_t count);

// The controller type whose bindings are listed: the live one, else the shown
// skin's type, else none.
std::string keybinds_ctrl_type(std::string_view last_ctrl_type, const Skin* skin);

struct KeybindRow {
    std::string name;         // empty for none (and for the "+N more…" row)
    std::string description;  // already shortened
    friend bool operator==(const KeybindRow&, const KeybindRow&) = default;
};

// The keybinds box laid out for a GUI layer gw wide.
struct KeybindsBox {
    std::string header;
    std::vector<KeybindRow> rows;
    int max_line_w = 0;
    int name_w = 0;  // name column with its 12-pixel gap, 0 when no shown binding has a name
    int content_w = 0;
    int block_w = 0, block_h = 0;
};
KeybindsBox keybinds_box(TTF_Font* font, const std::vector<ActiveBinding>& bindings, std::string_view ctrl_type,
                         int gw);

// Draws nothing while key bindings are off.
void _draw_keybinds_info_overlay(SDL_Surface* gui, int gw, int gh, TTF_Font* font, bool bindings_enabled,
                                 const std::vector<ActiveBinding>& bindings, std::string_view ctrl_type);

// "FPS: n" at the top right; the caller draws it only when SHOW_RATE_COUNTERS.
void _draw_rate_counters(SDL_Surface* gui, int gw, TTF_Font* font, int fps);

}  // namespace korvi::render
