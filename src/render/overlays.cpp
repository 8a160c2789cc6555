/*
 * Draws three overlays on the GUI layer: the skin box at the bottom left, the keybinds box at the
 * bottom right and the frame-rate counter at the top right. Each box is measured first, then
 * painted with draw_info_box, then filled with text one line height per row. The keybinds layout
 * lives in keybinds_box, which works out every row and width before anything is drawn;
 * _draw_keybinds_info_overlay only places and paints that result. The draw functions do nothing
 * when the layer or font is null.
 */
#include "render/overlays.h"

#include <algorithm>

#include "render/draw.h"
#include "render/surface.h"
#include "render/text.h"
#include "skins/elements.h"
#include "skins/skin.h"

namespace korvi::render {
namespace {

constexpr std::string_view EM_DASH = "\u2014";

// Rows sit one font line skip plus one pixel apart, in both boxes.
int line_height(TTF_Font* font) { return font_line_skip(font) + 1; }

}  // namespace

void draw_info_box(SDL_Surface* gui, SDL_Rect box) {
    // The box is built on its own surface with Blend::replace, so the outline pixels take the
    // place of the fill's instead of mixing with it. That surface is then put on the layer in one
    // blit. If the surface can't be made, nothing is drawn.
    SurfacePtr s = make_argb_surface(box.w, box.h);
    if (!s) return;
    fill_rect(s.get(), {0, 0, box.w, box.h}, INFO_FILL, Blend::replace);
    draw_rounded_rect(s.get(), {0, 0, box.w, box.h}, 4, 1, INFO_OUTLINE, Blend::replace);
    blit_at(s.get(), gui, box.x, box.y);
}

std::vector<InfoRow> skin_info_rows(std::string_view skin_name, std::string_view background_name,
                                    std::string_view author) {
    auto value = [](std::string_view v) { return std::string(v.empty() ? EM_DASH : v); };
    return {{"Skin name:", value(skin_name)}, {"Background:", value(background_name)}, {"Author:", value(author)}};
}

void _draw_skin_info_overlay(SDL_Surface* gui, int gw, int gh, TTF_Font* font, const Skin* skin,
                             const Background* bg) {
    if (!gui || !font || !skin || !bg) return;
    std::vector<InfoRow> rows = skin_info_rows(skin->name, bg->name, skin->author);
    int max_w = 0;
    for (InfoRow& row : rows) {
        // Names come from skin files: keep the box within the layer's width.
        const int label_w = text_width(font, row.label + " ");
        // A value gets the layer width less both side gaps, both paddings and its label. With gw
        // 400 and a label 80 wide, that is 400 - 16 - 12 - 80 = 292 pixels.
        row.value = _ellipsize(font, row.value, gw - 2 * INFO_SIDE_GAP - 2 * INFO_PAD - label_w);
        max_w = std::max(max_w, text_width(font, row.label + " " + row.value));
    }
    const int lh = line_height(font);
    // The height allows exactly three lines, matching the three rows that skin_info_rows returns.
    const int block_w = max_w + 2 * INFO_PAD, block_h = lh * 3 + 2 * INFO_PAD;
    const int bx = INFO_SIDE_GAP, by = gh - block_h - INFO_BOTTOM_GAP;
    draw_info_box(gui, {bx, by, block_w, block_h});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int ty = by + INFO_PAD + static_cast<int>(i) * lh;
        draw_text(gui, font, rows[i].label, INFO_LABEL, bx + INFO_PAD, ty);
        // The value starts after the label and a space, the same width used when measuring at the
        // top.
        draw_text(gui, font, rows[i].value, INFO_VALUE, bx + INFO_PAD + text_width(font, rows[i].label + " "), ty);
    }
}

std::string keybinds_header(std::size_t count) {
    return std::to_string(count) + " keybinding" + (count == 1 ? "" : "s") + " active";
}

std::string keybinds_ctrl_type(std::string_view last_ctrl_type, const Skin* skin) {
    // A live controller type wins over the skin's type; with neither, the result is empty and no
    // binding matches.
    if (!last_ctrl_type.empty()) return std::string(last_ctrl_type);
    if (skin && !skin->type.empty()) return skin->type;
    return {};
}

KeybindsBox keybinds_box(TTF_Font* font, const std::vector<ActiveBinding>& bindings, std::string_view ctrl_type,
                         int gw) {
    KeybindsBox box;
    std::vector<const ActiveBinding*> of_type;
    // An empty type lists nothing, giving "0 keybindings active" and no rows.
    if (!ctrl_type.empty())
        for (const ActiveBinding& b : bindings)
            if (b.ctrl_type == ctrl_type) of_type.push_back(&b);
    const std::size_t shown = std::min(of_type.size(), KEYBINDS_MAX_ROWS);
    // With 8 matching bindings, 5 rows are shown, the header says 8, and a "+3 more…" row follows.
    const std::size_t overflow = of_type.size() - shown;
    box.header = keybinds_header(of_type.size());
    // The box may use 46% of the layer width less its padding, and never less than 1. With gw 400
    // that is 184 - 12 = 172.
    box.max_line_w = std::max(1, static_cast<int>(gw * 0.46) - 2 * INFO_PAD);

    int name_w = 0;
    for (std::size_t i = 0; i < shown; ++i)
        if (!of_type[i]->name.empty()) name_w = std::max(name_w, text_width(font, of_type[i]->name + ":"));
    // The name column is capped at 40% of the line width (172 gives 68). When any shown binding
    // has a name, a 12-pixel gap is added, making 80.
    name_w = std::min(name_w, static_cast<int>(box.max_line_w * 0.4));
    if (name_w != 0) name_w += 12;
    box.name_w = name_w;

    // Descriptions get whatever the name column leaves, but at least 8 pixels.
    const int desc_room = std::max(8, box.max_line_w - name_w);
    for (std::size_t i = 0; i < shown; ++i)
        box.rows.push_back({of_type[i]->name, _ellipsize(font, describe(*of_type[i]), desc_room)});
    if (overflow > 0) box.rows.push_back({"", "+" + std::to_string(overflow) + " more\u2026"});

    int content_w = text_width(font, box.header);
    for (const KeybindRow& row : box.rows) content_w = std::max(content_w, name_w + text_width(font, row.description));
    box.content_w = std::min(content_w, box.max_line_w);
    box.block_w = box.content_w + 2 * INFO_PAD;
    // The extra line is the header above the rows.
    box.block_h = line_height(font) * static_cast<int>(box.rows.size() + 1) + 2 * INFO_PAD;
    return box;
}

void _draw_keybinds_info_overlay(SDL_Surface* gui, int gw, int gh, TTF_Font* font, bool bindings_enabled,
                                 const std::vector<ActiveBinding>& bindings, std::string_view ctrl_type) {
    if (!gui || !font || !bindings_enabled) return;
    const KeybindsBox box = keybinds_box(font, bindings, ctrl_type, gw);
    const int bx = gw - box.block_w - INFO_SIDE_GAP, by = gh - box.block_h - INFO_BOTTOM_GAP;
    const int lh = line_height(font);
    draw_info_box(gui, {bx, by, box.block_w, box.block_h});
    draw_text(gui, font, box.header, INFO_HEADER, bx + INFO_PAD, by + INFO_PAD);
    for (std::size_t i = 0; i < box.rows.size(); ++i) {
        const KeybindRow& row = box.rows[i];
        // i + 1, because the header takes the first line.
        const int ty = by + INFO_PAD + static_cast<int>(i + 1) * lh;
        if (box.name_w != 0 && !row.name.empty())
            draw_text(gui, font, _ellipsize(font, row.name + ":", box.name_w - 8), INFO_LABEL, bx + INFO_PAD, ty);
        draw_text(gui, font, row.description, INFO_VALUE, bx + INFO_PAD + box.name_w, ty);
    }
}

void _draw_rate_counters(SDL_Surface* gui, int gw, TTF_Font* font, int fps) {
    if (!gui || !font) return;
    const std::string text = "FPS: " + std::to_string(fps);
    const TextSize size = text_size(font, text);
    // The backdrop's right edge stays 8 pixels in from the layer's edge, and its top 8 pixels
    // down.
    const int x = gw - size.w - 2 * INFO_PAD - 8;
    fill_rect(gui, {x, 8, size.w + 2 * INFO_PAD, size.h + 2 * INFO_PAD}, {0, 0, 0, 150}, Blend::blend);
    draw_text(gui, font, text, {235, 235, 235}, x + INFO_PAD, 8 + INFO_PAD);
}

}  // namespace korvi::render
