/*
 * Holds per-controller-type tables (button centres, art directory, which buttons hit-test as
 * circles) and per-button art stem and alias tables, and uses them to build the key-binding
 * picker. place_keybind_picker walks the type's button order and skips buttons with no layout
 * position. It turns each position into pixels and tries the button's own art, then its alias's
 * art. Buttons with art become image toggles at once; the rest are gathered and added afterwards
 * as text chips. The image toggles hit-test through _keybind_hit_test, which picks a circle or a
 * rectangle per button from the type's circle list.
 */
#include "ui/dialogs/button_picker.h"

#include <array>
#include <cmath>
#include <vector>

#include "keys/buttons.h"
#include "ui/kit/host.h"
#include "ui/kit/panel.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"

namespace korvi::ui {
namespace {

// Each entry is a button name and its centre. Both coordinates are multiplied by the layout width
// over 100 when placed, so x 16 on a 300-pixel-wide rectangle lands 48 pixels in.
constexpr LayoutPos NES_LAYOUT[] = {{"up", 16, 17},     {"down", 16, 29},  {"left", 10, 23}, {"right", 22, 23},
                                    {"select", 42, 23}, {"start", 58, 23}, {"b", 76, 23},    {"a", 90, 23}};
constexpr LayoutPos SNES_LAYOUT[] = {{"l", 16, 4},       {"r", 84, 4},      {"up", 16, 15},   {"down", 16, 27},
                                     {"left", 10, 21},   {"right", 22, 21}, {"select", 42, 24}, {"start", 56, 24},
                                     {"y", 72, 21},      {"x", 82, 13},     {"b", 82, 29},    {"a", 92, 21}};
constexpr LayoutPos N64_LAYOUT[] = {{"a", 74, 31},     {"b", 68, 23},     {"z", 50, 5},       {"start", 50, 20},
                                    {"cup", 84, 14},   {"cdown", 84, 26}, {"cleft", 78, 20},  {"cright", 90, 20},
                                    {"l", 16, 3},      {"r", 84, 3},      {"up", 16, 14},     {"down", 16, 26},
                                    {"left", 10, 20},  {"right", 22, 20}};
constexpr LayoutPos GAMECUBE_LAYOUT[] = {{"a", 82, 25},    {"b", 71, 31},    {"x", 93, 23},    {"y", 80, 14},
                                         {"z", 65, 4},     {"start", 50, 21}, {"l", 16, 5},    {"r", 84, 5},
                                         {"up", 17, 17},   {"down", 17, 27}, {"left", 12, 22}, {"right", 22, 22}};
constexpr LayoutPos CLASSIC_LAYOUT[] = {{"a", 93.5, 21.5}, {"b", 84, 28},    {"x", 84, 15},     {"y", 74.5, 21.5},
                                        {"minus", 41, 21}, {"plus", 59, 21}, {"home", 50, 21},  {"zl", 40, 5},
                                        {"zr", 60, 5},     {"l", 16, 5},     {"r", 84, 5},      {"up", 16, 15},
                                        {"down", 16, 27},  {"left", 10, 21}, {"right", 22, 21}};

// One row per controller type: the key that ctrl_type is matched against, its layout, its art
// directory and the names hit-tested as circles.
struct TypeTables {
    std::string_view ctrl_type;
    std::span<const LayoutPos> layout;
    std::string_view img_dir;
    std::vector<std::string_view> circles;
};

// Built once, on the first call; the spans refer to the constexpr layout arrays above.
const std::array<TypeTables, 5>& tables() {
    static const std::array<TypeTables, 5> t{{
        {"nes", NES_LAYOUT, "NES", {"a", "b"}},
        {"snes", SNES_LAYOUT, "SNES", {"a", "b", "x", "y"}},
        {"n64", N64_LAYOUT, "N64", {"a", "b", "start", "cup", "cdown", "cleft", "cright"}},
        {"gamecube", GAMECUBE_LAYOUT, "GC", {"a", "b", "start"}},
        {"classiccontroller", CLASSIC_LAYOUT, "WCC", {"a", "b", "x", "y", "minus", "home", "plus"}},
    }};
    return t;
}

// Linear search; the first row whose key matches wins. Null for an unknown type, which each caller
// turns into an empty span, an empty view or false.
const TypeTables* tables_of(std::string_view ctrl_type) {
    for (const TypeTables& t : tables())
        if (t.ctrl_type == ctrl_type) return &t;
    return nullptr;
}

struct Stem {
    std::string_view name, stem;
};
// Only d-pad and C buttons get a different file stem; every other button's stem is its own name.
constexpr Stem KB_IMG_STEMS[] = {{"up", "d_up"},     {"down", "d_down"},   {"left", "d_left"},   {"right", "d_right"},
                                 {"cup", "c_up"},    {"cdown", "c_down"},  {"cleft", "c_left"},  {"cright", "c_right"}};

struct Alias {
    std::string_view ctrl_type, name, borrows;
};
// The button whose art is tried when a button's own file does not load; for example, an nes "b"
// with no art borrows the art of "a".
constexpr Alias KB_IMG_ALIASES[] = {{"nes", "b", "a"}, {"nes", "select", "start"}, {"snes", "select", "start"}};

// Truncates toward zero rather than flooring, so -2.5 becomes -2 and 2.5 becomes 2.
int trunc_int(double v) {
    return static_cast<int>(std::trunc(v));
}

}  // namespace

std::span<const LayoutPos> kb_layout(std::string_view ctrl_type) {
    const TypeTables* t = tables_of(ctrl_type);
    return t ? t->layout : std::span<const LayoutPos>{};
}

std::optional<LayoutPos> kb_layout_position(std::string_view ctrl_type, std::string_view name) {
    for (const LayoutPos& p : kb_layout(ctrl_type))
        if (p.name == name) return p;
    return std::nullopt;
}

std::string_view kb_img_dir(std::string_view ctrl_type) {
    const TypeTables* t = tables_of(ctrl_type);
    return t ? t->img_dir : std::string_view{};
}

std::string kb_img_stem(std::string_view name) {
    for (const Stem& s : KB_IMG_STEMS)
        if (s.name == name) return std::string(s.stem);
    return std::string(name);
}

std::string_view kb_img_alias(std::string_view ctrl_type, std::string_view name) {
    for (const Alias& a : KB_IMG_ALIASES)
        if (a.ctrl_type == ctrl_type && a.name == name) return a.borrows;
    return {};
}

bool kb_is_circle(std::string_view ctrl_type, std::string_view name) {
    const TypeTables* t = tables_of(ctrl_type);
    if (!t) return false;
    for (std::string_view c : t->circles)
        if (c == name) return true;
    return false;
}

std::string keybind_art_path(std::string_view img_dir, std::string_view name) {
    return "images/buttons/" + std::string(img_dir) + "/" + kb_img_stem(name) + ".png";
}

std::shared_ptr<SDL_Surface> _load_keybind_button_image(EditorHost& editors, std::string_view img_dir,
                                                        std::string_view ctrl_type, std::string_view name) {
    // Own art first. The alias is tried only one step deep, and a failed alias load gives null,
    // which the picker draws as a chip.
    if (auto own = editors.load_button_image(keybind_art_path(img_dir, name))) return own;
    const std::string_view alias = kb_img_alias(ctrl_type, name);
    if (alias.empty()) return nullptr;
    return editors.load_button_image(keybind_art_path(img_dir, alias));
}

bool circle_or_rect_hit(const Rect& rect, bool circle, int x, int y) {
    if (!circle) return rect.contains(x, y);
    // The centre uses rect.w / 2 before the addition. With rect {10, 20, 25, 25}, the centre is
    // (22, 32) and r is 12.5. A point exactly on the circle counts as a hit, and r is at least 1.
    const double cx = rect.x + rect.w / 2;
    const double cy = rect.y + rect.h / 2;
    const double r = std::max(1.0, std::min(rect.w, rect.h) * 0.5);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

bool _keybind_hit_test(const Rect& rect, const std::string& ctrl_type, const std::string& btn_name, int x, int y) {
    return circle_or_rect_hit(rect, kb_is_circle(ctrl_type, btn_name), x, y);
}

void place_keybind_picker(GuiContext& gui, EditorHost& editors, ModalPanel& scene, const Rect& layout_rect,
                          const std::string& ctrl_type, const std::set<std::string>& selected, ActionId toggle) {
    // One scale for both axes, taken from the width alone.
    const double layout_scale = layout_rect.w / 100.0;
    const std::string_view img_dir = kb_img_dir(ctrl_type);
    struct Chip {
        std::string name;
        int cx, cy;
    };
    std::vector<Chip> chips;
    for (std::string_view button : button_order(ctrl_type)) {
        const std::optional<LayoutPos> pos = kb_layout_position(ctrl_type, button);
        if (!pos) continue;
        // With layout_rect.x 40, width 300 and pos->x 16, cx = 40 + trunc(48) = 88.
        const int cx = layout_rect.x + trunc_int(pos->x * layout_scale);
        const int cy = layout_rect.y + trunc_int(pos->y * layout_scale);
        const std::string name(button);
        std::shared_ptr<SDL_Surface> art = _load_keybind_button_image(editors, img_dir, ctrl_type, name);
        if (!art) {
            chips.push_back({name, cx, cy});
            continue;
        }
        // Centres the art on the button's point: a 30×20 image at cx 88 starts at x trunc(73) =
        // 73.
        const Rect r{trunc_int(cx - art->w * 0.5), trunc_int(cy - art->h * 0.5), art->w, art->h};
        scene.emplace<ImageButtonWidget>(r, std::move(art), selected.contains(name), ctrl_type, name, _keybind_hit_test,
                                         WidgetAction(toggle, name));
    }
    // Chips are added only after every image toggle, in the order their buttons were met.
    TTF_Font* font = gui.fonts()._mb_font;
    for (const Chip& c : chips) {
        const std::string label = button_label(ctrl_type, c.name);
        // 18 pixels of padding around the label. The 22-pixel height is centred on cy: a label 40
        // wide gives w 58, x cx - 29 and y cy - 11.
        const int w = text_width(font, label) + 18;
        const Rect r{trunc_int(c.cx - w * 0.5), c.cy - 11, w, 22};
        scene.emplace<ChipWidget>(r, label, selected.contains(c.name), true, WidgetAction(toggle, c.name), true);
    }
}

}  // namespace korvi::ui
