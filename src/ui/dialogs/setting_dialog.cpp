/*
 * Builds the two settings presets, draws their rows each frame and applies their button clicks.
 * open_setting fills a SettingRecord with rows and opens it as a modal whose only callback is
 * _draw_setting_modal. That drawer lays each row out in three columns, reading the store and each
 * row's enabled rule on every pass. It emits widgets whose WidgetAction carries either a bare key
 * (switches) or a key, step, min and max tuple (steppers). setting_action decodes those payloads
 * without looking at the record's rows, writes the store and posts settings_changed, so the bounds
 * it enforces are the ones the drawer packed.
 */
#include "ui/dialogs/setting_dialog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/settings.h"
#include "render/constants.h"
#include "render/draw.h"
#include "render/text.h"
#include "skins/skin.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/modal_draw.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

// Design width; the height is worked out from the row count in the drawer, and both bounds are
// pinned so the panel never resizes.
constexpr int PANEL_W = 440;
// Pitch from one row to the next; widgets are BTN_H tall, which leaves a 10-unit gap.
constexpr int ROW_H = 30;
constexpr int BTN_H = 20;
constexpr int COL1_X = 10;
constexpr int STEP_W = 22;

constexpr Rgb LABEL_COL{210, 224, 240};
constexpr Rgb LABEL_DIS{120, 130, 145};

// U+2212, the typographic minus, so the decrement label matches the width of "+".
const std::string MINUS = "\u2212";

// On overflow the true sum lies beyond the range in b's direction, so the result pins to max for
// positive b and to min otherwise. Example: INT64_MAX + 5 gives INT64_MAX, so plus pressed at the
// top can never wrap round to a negative.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
    return r;
}
// Subtraction overflows upward only when b is negative, hence the flipped test. Example: INT64_MIN
// - 1 gives INT64_MIN.
std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
    return r;
}

// A row without a rule counts as enabled; a rule is called afresh on each pass, so its answer can
// change from one frame to the next.
bool row_enabled(const SettingRow& row) {
    return row.enabled_fn ? static_cast<bool>(row.enabled_fn()) : true;
}

// The order key, step, min, max is the one setting_action checks item by item; it refuses any
// other size or type.
ActionTuple step_payload(const std::string& key, const SettingRow& row) {
    return ActionTuple{{key, row.step, row.min, row.max}};
}

void post_change(Services& services, const std::string& key, Json value) {
    services.post(UiEvent{UiEventKind::settings_changed, UiSettingsChanged{key, std::move(value)}});
}

// Combo rows count 0..127 by 1 and carry no enabled rule, so their steppers are gated by their own
// switch.
SettingRow combo(std::string label, std::string toggle_key, std::string value_key) {
    SettingRow r;
    r.kind = SettingRowKind::combo;
    r.label = std::move(label);
    r.toggle_key = std::move(toggle_key);
    r.value_key = std::move(value_key);
    r.min = 0;
    r.max = 127;
    r.step = 1;
    return r;
}

// invert is for keys that store the opposite meaning, such as the disable_*_check flags below; an
// empty enabled means always enabled.
SettingRow toggle(std::string label, std::string key, bool invert = false, std::function<bool()> enabled = {}) {
    SettingRow r;
    r.kind = SettingRowKind::toggle;
    r.label = std::move(label);
    r.key = std::move(key);
    r.invert = invert;
    r.enabled_fn = std::move(enabled);
    return r;
}

// Draws a text centred vertically in the widget band of the row at y.
void band_text(SDL_Surface* panel, TTF_Font* font, const std::string& text, Rgb color, int x, int y) {
    // The text is offset by half the gap between the band height and the text height, so it sits
    // centred in the BTN_H band.
    const render::TextSize s = render::text_size(font, text);
    render::draw_text(panel, font, text, color, x, y + half(static_cast<long long>(BTN_H) - s.h));
}

}  // namespace

// A key missing from DEFAULTS, or one whose default is not an integer, falls back to 0.
std::int64_t setting_number(const Settings& settings, const std::string& key) {
    std::int64_t fallback = 0;
    const Json& defaults = DEFAULTS();
    if (const auto it = defaults.find(key); it != defaults.end() && it->is_number_integer())
        fallback = it->get<std::int64_t>();
    return settings.get_int(key, fallback);
}

std::shared_ptr<SettingRecord> open_setting(Dialogs& dialogs, std::string_view kind) {
    UpdateHost& updates = dialogs.updates();
    const bool port_open = updates.device_facts().port_open;
    auto rec = std::make_shared<SettingRecord>();
    rec->kind = std::string(kind);
    if (kind == "deadzones") {
        rec->title = "Deadzone Settings";
        rec->rows = {combo("N64 Stick", "n64_dz_en", "n64_dz"), combo("GameCube Stick", "gc_dz_en", "gc_dz"),
                     combo("GameCube C-Stick", "gc_c_dz_en", "gc_c_dz")};
    } else if (kind == "advanced") {
        // The enabled lambdas below keep these raw pointers inside the record's rows, so the hosts
        // must outlive the open dialog.
        SkinHost* skins = &dialogs.skins();
        Services* services = &dialogs.services();
        rec->title = "Advanced Settings";
        rec->rows.push_back(toggle("Show Device Menu", "show_adapter_menu"));
        // Read live through the shown skin, so switching to a skin without counters greys this row
        // on the next pass.
        rec->rows.push_back(toggle("Show Counters", "show_counters", false, [skins] {
            const SkinPtr skin = skins->shown_skin();
            return skin && skin->hasCounters();
        }));
        // The port as it was when the dialog opened: reopen the dialog to see a change.
        rec->rows.push_back(toggle("Force Legacy Mode", "force_legacy_mode", false, [port_open] { return !port_open; }));
        // The row exists only when baud negotiation is built in; legacy mode is read live, so
        // switching it on greys this row at once.
        if constexpr (render::ENABLE_BAUD_NEGOTIATION)
            rec->rows.push_back(toggle("Force Low Baud", "force_low_baud", false, [services, port_open] {
                return !port_open && !services->settings().get_bool("force_legacy_mode", false);
            }));
        // The stored keys disable the checks, so with invert the switch shows ON while checks are
        // active.
        rec->rows.push_back(toggle("App Update Check", "disable_update_check", true));
        rec->rows.push_back(toggle("Firmware Update Check", "disable_fw_update_check", true));
    } else {
        // An unknown kind returns before dialogs.open, so no modal is created.
        return nullptr;
    }
    ModalCallbacks<SettingRecord> cb;
    cb.draw = _draw_setting_modal;
    dialogs.open(make_typed_modal(rec, std::move(cb), true));
    return rec;
}

// True means the action belongs to this dialog, even when nothing changed; false means a foreign
// action or a malformed payload.
bool setting_action(Dialogs& dialogs, const std::shared_ptr<SettingRecord>& m, const WidgetAction& action) {
    if (!m) return false;
    Services& services = dialogs.services();
    Settings& settings = services.settings();
    if (action.id == SettingAction::toggle || action.id == SettingAction::toggle_inverted) {
        const auto* key = std::get_if<std::string>(&action.payload);
        if (!key || key->empty()) return false;
        const bool cur = settings.get_bool(*key, false);
        // The plain toggle stores the integer 0 or 1, the inverted one a boolean; both are read
        // back through get_bool. Example: stored false gives 1 and true respectively.
        const Json nv = action.id == SettingAction::toggle ? Json(cur ? 0 : 1) : Json(!cur);
        settings.set(*key, nv);
        post_change(services, *key, nv);
        return true;
    }
    if (action.id == SettingAction::inc || action.id == SettingAction::dec) {
        const auto* t = std::get_if<ActionTuple>(&action.payload);
        // The payload must have exactly the four items step_payload packs.
        if (!t || t->items.size() != 4) return false;
        const auto* key = std::get_if<std::string>(&t->items[0]);
        const auto* step = std::get_if<std::int64_t>(&t->items[1]);
        const auto* lo = std::get_if<std::int64_t>(&t->items[2]);
        const auto* hi = std::get_if<std::int64_t>(&t->items[3]);
        if (!key || key->empty() || !step || !lo || !hi) return false;
        const std::int64_t cur = setting_number(settings, *key);
        // Example: cur 126, step 1, hi 127 gives 127; at 127, min keeps 127, so nv equals cur.
        const std::int64_t nv =
            action.id == SettingAction::inc ? std::min(*hi, sat_add(cur, *step)) : std::max(*lo, sat_sub(cur, *step));
        // Unchanged values are neither written nor posted, so clicking at a bound sends no event.
        if (nv != cur) {
            settings.set(*key, nv);
            post_change(services, *key, nv);
        }
        return true;
    }
    return false;
}

void _draw_setting_modal(Dialogs& dialogs, SettingRecord& m) {
    GuiContext& gui = dialogs.gui();
    Services& services = dialogs.services();
    const Settings& settings = services.settings();
    TTF_Font* mb = gui.fonts()._mb_font;
    const int n = static_cast<int>(m.rows.size());
    // For three rows this is _TITLE_H + 154, and never under 200; both bounds take it, so height
    // tracks the preset.
    const int natural_h = std::max(200, _TITLE_H + 14 + ROW_H * n + 50);
    ModalFrame frame = begin_modal_frame(dialogs, m, ModalLook::second, {PANEL_W, PANEL_W, natural_h, natural_h},
                                         m.title.value_or("Settings"));
    SDL_Surface* panel = frame.panel.get();
    // Without a panel nothing is drawn and no widgets exist this frame.
    if (!panel) return;
    const int pw = frame.design.w;
    const int ph = frame.design.h;
    ModalPanel& ui = *frame.ui;

    // For a 440-wide design: col2_x 184, col3_x 299, col2_w 107, col3_w 131.
    const int col2_x = static_cast<int>(std::trunc(pw * 0.42));
    const int col3_x = static_cast<int>(std::trunc(pw * 0.68));
    const int col2_w = col3_x - col2_x - 8;
    const int col3_w = pw - col3_x - 10;

    int y = _TITLE_H + 10;
    for (const SettingRow& row : m.rows) {
        const bool enabled = row_enabled(row);
        band_text(panel, mb, row.label, enabled ? LABEL_COL : LABEL_DIS, COL1_X, y);
        const Rect minus_r{col3_x, y, STEP_W, BTN_H};
        const Rect plus_r{col3_x + col3_w - STEP_W, y, STEP_W, BTN_H};
        // Both buttons carry the same payload; only the action id tells inc from dec.
        const auto stepper = [&](const std::string& key, bool step_enabled, Rgb value_col) {
            ui.emplace<ButtonWidget>(minus_r, MINUS, ButtonStyle::stepper, step_enabled,
                                     WidgetAction(SettingAction::dec, step_payload(key, row)));
            ui.emplace<ButtonWidget>(plus_r, "+", ButtonStyle::stepper, step_enabled,
                                     WidgetAction(SettingAction::inc, step_payload(key, row)));
            const std::string value = std::to_string(setting_number(settings, key));
            const int minus_right = minus_r.x + minus_r.w;
            // The value is centred in the gap between the buttons; at 440 wide, minus ends at 321
            // and plus starts at 408, giving a centre of 364.
            const int val_cx = minus_right + half(static_cast<long long>(plus_r.x) - minus_right);
            band_text(panel, mb, value, value_col, val_cx - half(render::text_width(mb, value)), y);
        };
        if (row.kind == SettingRowKind::combo) {
            const std::string& tkey = row.toggle_setting();
            const bool on = settings.get_bool(tkey, false);
            ui.emplace<ToggleButtonWidget>(Rect{col2_x, y, col2_w, BTN_H}, on, enabled,
                                           WidgetAction(SettingAction::toggle, tkey));
            // Steppers work only while the switch is ON and the row enabled; otherwise the value
            // is greyed as well.
            const bool step_enabled = on && enabled;
            stepper(row.value_setting(), step_enabled, step_enabled ? LABEL_COL : LABEL_DIS);
        } else if (row.kind == SettingRowKind::toggle) {
            // Stored false with invert shows ON, because the comparison flips the stored value.
            const bool on = settings.get_bool(row.key, false) != row.invert;
            ui.emplace<ToggleButtonWidget>(
                Rect{col2_x, y, col2_w, BTN_H}, on, enabled,
                WidgetAction(row.invert ? SettingAction::toggle_inverted : SettingAction::toggle, row.key));
        } else {
            // Number rows always get live steppers in the label colour.
            stepper(row.key, true, LABEL_COL);
        }
        y += ROW_H;
    }
    // Anchored 96 in from the right and 32 up from the bottom of the design panel.
    ui.emplace<ButtonWidget>(Rect{pw - 96, ph - 32, 84, BTN_H}, "OK", ButtonStyle::primary, true,
                             WidgetAction(CommonAction::close_modal));
    finish_modal_frame(dialogs, m, frame);
}

}  // namespace korvi::ui
