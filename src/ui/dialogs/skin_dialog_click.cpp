// Clicks in the skin chooser that no widget took: a row selects (and, when the
// skin view may show it, applies) a skin or a background, a second click on
// the same row within 400 ms also closes the dialog (a second click where the
// first was in the window counts as one on its row, since the first may have
// resized the window and the dialog under the pointer), and the colour buttons
// ask the logic thread for the colour chooser or a reset.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "ui/dialogs/skin_dialog.h"
#include "ui/kit/modal_draw.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

constexpr std::int64_t DOUBLE_CLICK_MS = 400;
// How far (window pixels, either way) a second click may land from the first.
constexpr int DOUBLE_CLICK_SLOP = 4;

// A new choice of pair starts from the background's own size: the saved window
// size goes, under the current key and the older rel_dir:rel_image one.
void forget_window_size(Settings& settings, const Skin& skin, const Background& bg) {
    const std::string new_key = background_setting_key(skin, bg);
    const std::string legacy_new_key = skin.rel_dir + ":" + bg.rel_image;
    const Json sizes = settings.get("skin_window_sizes", Json::object());
    if (!sizes.is_object() || (!sizes.contains(new_key) && !sizes.contains(legacy_new_key))) return;
    // The logic thread re-keys this map on a catalog refresh: change it in place.
    settings.update("skin_window_sizes", [&](Json& v) {
        if (!v.is_object()) return;
        v.erase(new_key);
        v.erase(legacy_new_key);
    });
}

// The skin view shows a choice when no device streams or the device's type is the tab's.
bool may_apply(const SkinHost& skins, const SkinRecord& m) {
    return skins.last_ctrl_type() == m.ctrl_type || skins.device_idle();
}

// Notes the row click; true when it completes a double click.
bool note_row_click(SkinRecord& m, std::int64_t now_ms, int col, std::int64_t idx, std::optional<Point> at) {
    const bool dbl = now_ms - m._dbl_last_ms < DOUBLE_CLICK_MS && m._dbl_last_col == col && m._dbl_last_idx == idx;
    m._dbl_last_ms = now_ms;
    m._dbl_last_col = col;
    m._dbl_last_idx = idx;
    m._dbl_last_at = at;
    return dbl;
}

std::int64_t now_ms(GuiContext& gui) { return gui.clock().now_ns() / 1'000'000; }

// A GUI-space point in window pixels (the layer is scaled only while no dialog is open).
Point window_point(const GuiLayer& layer, int mx_g, int my_g) {
    const double s = layer.gui_scale > 0.0 && layer.gui_scale < 1.0 ? layer.gui_scale : 1.0;
    return {static_cast<int>(std::floor(mx_g * s)), static_cast<int>(std::floor(my_g * s))};
}

// The row under ry in a column scrolled by `scroll`, or none.
std::optional<std::int64_t> row_at(int ry, int list_top, int col_h, int item_h, int scroll, std::size_t rows) {
    if (ry < list_top || ry >= static_cast<long long>(list_top) + col_h || item_h <= 0) return std::nullopt;
    const std::int64_t i = util::floor_div(static_cast<std::int64_t>(ry) - list_top + scroll, item_h);
    if (i < 0 || i >= static_cast<std::int64_t>(rows)) return std::nullopt;
    return i;
}

void close_this(Dialogs& dialogs, const SkinRecord& m) {
    if (const auto open = dialogs.modal(); open && open->record().get() == &m) dialogs.close();
}

// True when the click hit a colour button (whether or not it did anything).
bool color_button_click(SkinHost& skins, Services& services, const SkinRecord& m, int rx, int ry) {
    const std::vector<Background>& bgs = m.sel_skin->backgrounds;
    const bool picker_open = skins.skin_bg_color_dialog_open();
    auto valid = [&](std::int64_t idx) { return idx >= 0 && idx < static_cast<std::int64_t>(bgs.size()); };
    for (const BgColorButton& e : m._bg_color_btn_rects) {
        if (e.swatch_rect && e.swatch_rect->contains(rx, ry) && valid(e.idx)) {
            if (picker_open) {
                // Its chooser is still open, perhaps behind the window: bring it forward.
                services.post(UiEvent{UiEventKind::raise_dialog, UiRaiseDialog{UiRaiseDialog::Refusal::silent}});
                return true;
            }
            const Json colours = services.settings().get("skin_bg_colors", Json::object());
            Json raw;
            if (colours.is_object()) {
                const std::string legacy = m.sel_skin->rel_dir + ":" + bgs[static_cast<std::size_t>(e.idx)].rel_image;
                if (auto it = colours.find(e.combo_key); it != colours.end())
                    raw = *it;
                else if (auto old = colours.find(legacy); old != colours.end())
                    raw = *old;
            }
            const Rgb init = stored_rgb(raw, false).value_or(e.default_rgb);
            skins.set_skin_bg_color_dialog_open(true);
            services.post(
                UiEvent{UiEventKind::pick_skin_bg_color, UiSkinBgColorRequest{e.combo_key, init, e.default_rgb}});
            return true;
        }
        if (e.reset_rect && e.reset_rect->contains(rx, ry) && valid(e.idx)) {
            if (!picker_open) services.post(UiEvent{UiEventKind::reset_skin_bg_color, UiText{e.combo_key}});
            return true;
        }
    }
    return false;
}

// A click on row i of the skins column.
void click_skin_row(Dialogs& dialogs, SkinRecord& m, std::int64_t i, std::int64_t now, std::optional<Point> at) {
    SkinHost& skins = dialogs.skins();
    Settings& settings = dialogs.services().settings();
    const bool dbl = note_row_click(m, now, 0, i, at);
    const SkinPtr sk = m.skins[static_cast<std::size_t>(i)];
    m.sel_skin = sk;
    m.scroll_b = 0;
    const Background* bg = preferred_background(*sk, background_map(settings["skin_backgrounds"]));
    if (bg) forget_window_size(settings, *sk, *bg);
    if (bg && may_apply(skins, m)) {
        skins.apply_skin(sk, bg);
        skins.set_last_ctrl_type(sk->type);
        settings.set_no_save("last_controller_type", sk->type);
    }
    settings.set_no_save("skin_" + sk->type, sk->rel_dir);
    settings.save();
    if (dbl) close_this(dialogs, m);
}

// A click on row i of the backgrounds column of the selected skin.
void click_background_row(Dialogs& dialogs, SkinRecord& m, std::int64_t i, std::int64_t now, std::optional<Point> at) {
    SkinHost& skins = dialogs.skins();
    Settings& settings = dialogs.services().settings();
    const SkinPtr sel = m.sel_skin;
    const bool dbl = note_row_click(m, now, 1, i, at);
    const Background& bg = sel->backgrounds[static_cast<std::size_t>(i)];
    forget_window_size(settings, *sel, bg);
    if (may_apply(skins, m)) skins.apply_skin(sel, &bg);
    const std::string id = background_id(bg);
    settings.update("skin_backgrounds", [&](Json& v) {
        if (!v.is_object()) v = Json::object();
        v[sel->rel_dir] = id;
    });
    if (dbl) close_this(dialogs, m);
}

}  // namespace

bool _modal_click_skin(Dialogs& dialogs, SkinRecord& m, int mx_g, int my_g) {
    const std::optional<Point> local = _modal_local_from_gui(m, mx_g, my_g);
    if (!local) return false;
    _handle_skin_modal_click(dialogs, m, local->x, local->y, window_point(dialogs.gui().gui_layer(), mx_g, my_g));
    return true;
}

void _handle_skin_modal_click(Dialogs& dialogs, SkinRecord& m, int rx, int ry, std::optional<Point> at) {
    const int item_h = m.item_h.value_or(20);
    const int col_w = m.col_w.value_or(200);
    const int list_top = m.list_top.value_or(40);
    const int col_h = m.col_h.value_or(0);  // nothing drawn yet: no row to hit
    if (m.skins.empty()) return;
    const std::int64_t now = now_ms(dialogs.gui());

    if (rx < col_w) {
        if (const auto i = row_at(ry, list_top, col_h, item_h, m.scroll_s, m.skins.size()))
            click_skin_row(dialogs, m, *i, now, at);
        return;
    }

    if (!m.sel_skin) return;
    if (color_button_click(dialogs.skins(), dialogs.services(), m, rx, ry)) return;
    if (const auto i = row_at(ry, list_top, col_h, item_h, m.scroll_b, m.sel_skin->backgrounds.size()))
        click_background_row(dialogs, m, *i, now, at);
}

bool _modal_press_skin(Dialogs& dialogs, SkinRecord& m, int mx_g, int my_g) {
    if (m.skins.empty() || !m._dbl_last_at) return false;
    const std::int64_t now = now_ms(dialogs.gui());
    const Point at = window_point(dialogs.gui().gui_layer(), mx_g, my_g);
    const Point& last = *m._dbl_last_at;
    if (now - m._dbl_last_ms >= DOUBLE_CLICK_MS || std::abs(at.x - last.x) > DOUBLE_CLICK_SLOP ||
        std::abs(at.y - last.y) > DOUBLE_CLICK_SLOP)
        return false;
    const std::int64_t i = m._dbl_last_idx;
    if (m._dbl_last_col == 0 && i >= 0 && i < static_cast<std::int64_t>(m.skins.size())) {
        click_skin_row(dialogs, m, i, now, at);
        return true;
    }
    if (m._dbl_last_col == 1 && m.sel_skin && i >= 0 && i < static_cast<std::int64_t>(m.sel_skin->backgrounds.size())) {
        click_background_row(dialogs, m, i, now, at);
        return true;
    }
    return false;
}

}  // namespace korvi::ui
