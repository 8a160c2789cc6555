/*
 * Runs the firmware check dialog as a small state machine on the record's state. Idle offers
 * "Update from file", which closes the dialog and posts fw_dialog, and a check button, which moves
 * to checking and posts fw_manual_check. apply_fw_check_result then either replaces the dialog
 * with the update-available one or moves it to up_to_date, failed or no_device. Each action is
 * accepted only in the states whose screen shows its button. The draw sizes the panel per state,
 * wrapping the idle texts to the panel width first so the height can count their lines.
 */
#include "ui/dialogs/fw_check_dialog.h"

#include <algorithm>

#include "render/draw.h"
#include "render/text.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/kit/modal_draw.h"
#include "util/numeric.h"

namespace korvi::ui {
namespace {

constexpr int PAD = 16;
constexpr int BTN_H = 26;
constexpr int BTN_BOT = 8;
constexpr int PANEL_W = 420;
constexpr int WIDTH_PASS_H = 220;

constexpr Rgb BODY_COL{185, 185, 200};
constexpr Rgb WARN_COL{220, 160, 80};
constexpr Rgb OK_COL{80, 200, 120};
constexpr Rgb FAIL_COL{220, 140, 80};
constexpr Rgb DEVICE_COL{150, 150, 170};

// True for the empty string as well, so a missing device name counts as no device.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// Closes only when the given record is the open dialog; otherwise nothing happens.
void close_record(Dialogs& dialogs, const DialogRecord* m) {
    if (const auto open = dialogs.modal(); open && open->record().get() == m) dialogs.close();
}

}  // namespace

int fw_check_dots(std::int64_t now_ns) {
    // Steps every half second and cycles 0 to 3: now_ns 1.7e9 gives floor 3, so 3 dots. Floor
    // division and modulo keep negative times in 0 to 3.
    return static_cast<int>(util::floor_mod(util::floor_div(now_ns, 500'000'000), 4));
}

std::string fw_check_device_line(const FwCheckRecord& m) {
    // An empty name reads "your device"; the version is appended only when present, as in "your
    // device 1.2".
    std::string line = m.device.empty() ? "your device" : m.device;
    if (!m.version.empty()) line += " " + m.version;
    return line;
}

std::shared_ptr<FwCheckRecord> open_fw_check(Dialogs& dialogs) {
    const DeviceIdentity facts = dialogs.updates().device_facts();
    auto rec = std::make_shared<FwCheckRecord>();
    rec->device = facts.name;
    rec->version = facts.version;
    ModalCallbacks<FwCheckRecord> cb;
    cb.draw = _draw_fw_check_modal;
    dialogs.open(make_typed_modal(rec, std::move(cb), true));
    return rec;
}

bool fw_check_action(Dialogs& dialogs, const std::shared_ptr<FwCheckRecord>& m, const WidgetAction& action) {
    // A null record answers false.
    if (!m) return false;
    const FwCheckState state = m->state;
    if (action.id == FwCheckAction::cancel) {
        if (state != FwCheckState::checking) return false;
        close_record(dialogs, m.get());
        return true;
    }
    if (action.id == FwCheckAction::ok) {
        if (state != FwCheckState::up_to_date && state != FwCheckState::failed && state != FwCheckState::no_device)
            return false;
        close_record(dialogs, m.get());
        return true;
    }
    if (action.id == FwCheckAction::file) {
        if (state != FwCheckState::idle) return false;
        close_record(dialogs, m.get());
        // The dialog is closed before the firmware file event is posted.
        dialogs.services().post(UiEvent{UiEventKind::fw_dialog, {}});
        return true;
    }
    if (action.id == FwCheckAction::start) {
        if (state != FwCheckState::idle) return false;
        // The state changes at once; the result arrives later through apply_fw_check_result.
        m->state = FwCheckState::checking;
        dialogs.services().post(UiEvent{UiEventKind::fw_manual_check, {}});
        return true;
    }
    return false;
}

bool apply_fw_check_result(Dialogs& dialogs, const FwCheckResult& result, bool device_streaming) {
    const std::shared_ptr<Modal> open = dialogs.modal();
    // A result that finds no open check dialog, for example after cancel closed it, is dropped and
    // answers false.
    if (!open) return false;
    const std::shared_ptr<FwCheckRecord> m = open->record_as<FwCheckRecord>();
    if (!m) return false;
    // An update is available only when it was found, its info is present and there was no error.
    // An error while the device is not streaming means no device. An error while streaming, or a
    // find without info, means failed. Otherwise the check is up to date.
    if (result.found && result.info && !result.error) {
        // The check dialog is closed before the update-available dialog opens in its place.
        dialogs.close();
        open_fw_update_available(dialogs, *result.info);
    } else if (result.error && !device_streaming) {
        m->state = FwCheckState::no_device;
    } else if (result.error || result.found) {
        // Only a manifest that was read and holds nothing newer means "up to date".
        m->state = FwCheckState::failed;
    } else {
        m->state = FwCheckState::up_to_date;
    }
    return true;
}

void _draw_fw_check_modal(Dialogs& dialogs, FwCheckRecord& m) {
    GuiContext& gui = dialogs.gui();
    TTF_Font* mb = gui.fonts()._mb_font;
    const int L = font_line_skip(mb);
    const FwCheckState state = m.state;
    const GuiLayer layer = gui.gui_layer();

    // A first pass at the fixed guess height gives the width and scale. The texts are wrapped to
    // that width, and only then is the real height known.
    const ModalSize first = _modal_panel_size(layer, PANEL_W, PANEL_W, WIDTH_PASS_H, WIDTH_PASS_H);
    // The guess height scaled with rounding half to even, at least 1: with ui_scale 1.5 it is 330.
    const int h_guess = std::max<int>(1, static_cast<int>(util::round_half_even(WIDTH_PASS_H * first.ui_scale)));
    const int text_w = _modal_design_size(first.target_w, h_guess, first.ui_scale).w - 2 * PAD;

    std::vector<std::string> body, warn;
    int panel_h = 0;
    if (state == FwCheckState::idle) {
        body = _wrap_update_text(measure_with(mb), "Check if an update is available for your device.", text_w);
        warn = _wrap_update_text(measure_with(mb), "Do NOT unplug the device during the update.", text_w);
        // With line skip 18 and one line each of body and warning, the height is _TITLE_H + 16 +
        // 18 + 6 + 18 + 8 + 26 + 8 + 4, that is _TITLE_H + 104.
        panel_h = _TITLE_H + PAD + static_cast<int>(body.size()) * L + 6 + static_cast<int>(warn.size()) * L + 8 +
                  BTN_H + BTN_BOT + 4;
    } else {
        // Other states have room for two lines: the answer and the device line.
        panel_h = _TITLE_H + PAD + 2 * L + 12 + BTN_H + BTN_BOT + 4;
    }

    ModalFrame frame =
        begin_modal_frame(dialogs, m, ModalLook::first, {PANEL_W, PANEL_W, panel_h, panel_h}, "Firmware Update");
    SDL_Surface* panel = frame.panel.get();
    if (!panel) return;
    const int pw = frame.design.w;
    // Buttons sit 8 pixels above the panel's bottom.
    const int by = frame.design.h - BTN_H - BTN_BOT;
    ModalPanel& ui = *frame.ui;
    const auto right_button = [&](const std::string& label, int extra, const ButtonStyle& look, bool enabled,
                                  std::optional<WidgetAction> action) {
        // Width is the label plus 20 plus extra; the button is right-aligned 10 pixels from the
        // panel edge.
        const int w = text_width(mb, label) + 20 + extra;
        ui.emplace<ButtonWidget>(Rect{pw - w - 10, by, w, BTN_H}, label, look, enabled, std::move(action));
    };
    const auto answer = [&](const std::string& text, Rgb color, bool device_line) {
        int ty = _TITLE_H + PAD;
        render::draw_text(panel, mb, text, color, PAD, ty);
        ty += L + 4;
        // The no-device answer omits the device line.
        if (device_line) render::draw_text(panel, mb, fw_check_device_line(m), DEVICE_COL, PAD, ty);
        right_button("OK", 4, ButtonStyle::primary, true, WidgetAction(FwCheckAction::ok));
    };

    switch (state) {
        case FwCheckState::idle: {
            int ty = _TITLE_H + PAD;
            for (const std::string& line : body) {
                render::draw_text(panel, mb, line, BODY_COL, PAD, ty);
                ty += L;
            }
            ty += 6;
            for (const std::string& line : warn) {
                render::draw_text(panel, mb, line, WARN_COL, PAD, ty);
                ty += L;
            }
            const std::string file_label = "Update from file";
            const int fw = text_width(mb, file_label) + 20;
            ui.emplace<ButtonWidget>(Rect{PAD, by, fw, BTN_H}, file_label, ButtonStyle::neutral, true,
                                     WidgetAction(FwCheckAction::file));
            // Without a device name, the check button is shown disabled and carries no action, so
            // a press on it yields none.
            if (!blank(m.device))
                right_button("Check for Updates", 0, ButtonStyle::primary, true, WidgetAction(FwCheckAction::start));
            else
                right_button("No device connected", 0, ButtonStyle::primary, false, std::nullopt);
            break;
        }
        case FwCheckState::checking: {
            // The dot count comes from the clock each frame, so the text animates while the check
            // runs.
            const std::string dots(static_cast<std::size_t>(fw_check_dots(gui.clock().now_ns())), '.');
            render::draw_text(panel, mb, "Checking for updates" + dots, BODY_COL, PAD, _TITLE_H + PAD);
            right_button("Cancel", 0, ButtonStyle::stop, true, WidgetAction(FwCheckAction::cancel));
            break;
        }
        case FwCheckState::up_to_date:
            answer("Your firmware is up to date.", OK_COL, true);
            break;
        case FwCheckState::failed:
            answer("Could not check for firmware updates.", FAIL_COL, true);
            break;
        case FwCheckState::no_device:
            answer("No device connected.", FAIL_COL, false);
            break;
    }
    finish_modal_frame(dialogs, m, frame);
}

}  // namespace korvi::ui
