// One frame: the display mode on the window, then the GUI layer (overlays,
// toast, menu bar, dialog), deferred offers, composition, cursor, present.
// Also the answer to a window resize.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "render/constants.h"
#include "util/debug.h"
#include "util/numeric.h"
#include "window/render_thread.h"

namespace korvi {
namespace {

std::uint32_t frame_pixel(SDL_Surface* s, Rgb c) {
    return SDL_MapRGB(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b));
}

}  // namespace

RenderThread::FrameInputs RenderThread::_frame_inputs(bool legacy_live, bool mb_vis) {
    FrameInputs in;
    SDL_Surface* const display = _screen.display();
    in.display = display;
    in.win_w = _screen.win_w();
    in.win_h = _screen.win_h();
    const SkinPtr& skin = _presenter.skin();
    const Background* const bg = _presenter.bg();
    in.skin = skin.get();
    in.bg = bg;
    if (display) {
        in.surface_w = display->w;
        in.surface_h = display->h;
    }
    const render::SkinView& view = _presenter.view();
    in.skin_surface = view._skin_surface.get();
    in.skin_scaled = view._skin_scaled_surface.get();
    in.skin_state = view.state_generation();
    if (skin && bg) in.sig = render::skin_view_inputs(_settings, *skin, *bg).sig;
    in.ssd = _displays.oled().surface();
    in.terminal_feeds = _displays.terminal_feeds();
    in.legacy_live = legacy_live;
    in.show_adapter_menu = _settings.get_bool("show_adapter_menu", true);
    in.terminal_font = _settings.get_int("adapter_menu_font_size", 16);
    in.toast = _displays.toast()._status_msg;
    in.toast_color = _displays.toast()._status_color;
    in.toast_until_ns = _displays.toast()._status_until_ns;
    in.toast_visible = _displays.toast_visible();
    in.mb_vis = mb_vis;
    if (mb_vis) in.bar = _menu_bar.look();
    in.offers_waiting = _intake.offers_waiting();
    in.dialog_open = _dialog_host.is_open();
    in.fps = render::SHOW_RATE_COUNTERS ? _displays.fps() : 0;
    return in;
}

void RenderThread::_draw_frame() {
    const FrameShared from_shared = _read_frame_shared();
    const std::optional<ProgressInfo>& progress = from_shared.progress;
    _displays.count_frame();
    _modal_font_scaler_reset();
    _tell_of_failed_settings_save();
    if (!_window_drawable()) return;

    // Dialogs and progress are drawn every pass (hover, their own timers, the
    // dimming); otherwise an unchanged frame is kept. The bar's look is among
    // the frame's inputs.
    const bool mb_vis = _menu_bar._mb_should_show();
    const FrameInputs inputs = _frame_inputs(from_shared.legacy_live, mb_vis);
    const bool live = progress || _dialog_host.is_open() || _frame_dirty;
    if (!live && _keep_or_update_last_frame(inputs)) return;
    _frame_dirty = false;
    _last_pass = PassKind::full;

    // What goes on the GUI layer this frame: without anything, its own surface
    // is neither cleared nor scaled onto the window; the toast alone can stay
    // over a skin that changes.
    using LayerContent = window::Screen::LayerContent;
    const bool more_on_layer = progress || mb_vis || _dialog_host.is_open() || render::SHOW_RATE_COUNTERS;
    const LayerContent layer = more_on_layer          ? LayerContent::more
                               : inputs.toast_visible ? LayerContent::toast
                                                      : LayerContent::nothing;
    _screen.prepare_layer(_dialog_host.is_open(), layer);
    _last_plain = PlainPicture::none;
    _last_legacy_live = from_shared.legacy_live;
    _last_mb_vis = mb_vis;
    const bool under_unchanged = _note_dialog_under(inputs, progress.has_value());

    if (progress) {
        _displays._draw_progress(gui_layer(), *progress);
        _screen.compose();
    } else {
        _dialog_host._draw_modal(under_unchanged, [&] { _draw_under_dialog(inputs); });
        if (_toast_goes_over_dialog()) _displays._draw_toast(gui_layer());
        _open_deferred_offers();
        if (render::SHOW_RATE_COUNTERS) _displays._draw_rate_counters(gui_layer());
        _screen.compose();
        _screen.update_cursor();
    }
    _present_frame();
    // The progress overlay is not among the frame's inputs: the frame after it
    // must not keep this picture.
    if (progress) _last_frame_inputs.reset();
}

RenderThread::FrameShared RenderThread::_read_frame_shared() const {
    std::lock_guard lk(_shared.lock);
    return {_shared.legacy_ascii_live, _shared.progress};
}

bool RenderThread::_window_drawable() {
    if (!_screen.window()) return false;
    SDL_Surface* const display = _screen.refresh_display();  // valid again after any size change
    // A window dragged shut has nothing to draw on.
    return display && _screen.win_w() >= 1 && _screen.win_h() >= 1 && display->w >= 1 && display->h >= 1;
}

bool RenderThread::_keep_or_update_last_frame(const FrameInputs& inputs) {
    // Nothing the frame shows has changed since the last one presented: the window keeps it.
    if (_last_frame_inputs && *_last_frame_inputs == inputs) {
        ++_frames_skipped;
        _last_pass = PassKind::skipped;
        return true;
    }
    if (_draw_changed_skin(inputs) || _draw_changed_oled(inputs) || _draw_changed_bar(inputs)) {
        ++_changed_passes;
        _last_pass = PassKind::changed;
        return true;
    }
    return false;
}

bool RenderThread::_note_dialog_under(const FrameInputs& inputs, bool progress_shown) {
    // What lies under a dialog is the same as last frame's (both dialog frames).
    const bool under_unchanged = !progress_shown && _dialog_under && *_dialog_under == inputs;
    if (!progress_shown && _dialog_host.is_open())
        _dialog_under = inputs;
    else
        _dialog_under.reset();
    return under_unchanged;
}

void RenderThread::_draw_under_dialog(const FrameInputs& inputs) {
    // The OLED mirror and the terminal paint the whole window; the skin view
    // fills what its picture leaves.
    SDL_Surface* const display = _screen.display();
    PlainPicture drawn = PlainPicture::none;
    if (_displays.oled().surface()) {
        _displays._draw_ssd1306(display, _screen.win_w(), _screen.win_h());
        drawn = PlainPicture::oled;
    } else if (inputs.legacy_live && inputs.show_adapter_menu) {
        _displays._draw_ascii_terminal(display);
    } else if (_presenter.skin() && _presenter.bg()) {
        _presenter._draw_skin();
        drawn = PlainPicture::skin;
    } else {
        const Background* const bg = _presenter.bg();
        const Rgb fill = bg ? Rgb{bg->color.r, bg->color.g, bg->color.b} : Rgb{20, 20, 20};
        SDL_FillRect(display, nullptr, frame_pixel(display, fill));
    }

    // Only the skin with nothing on it but perhaps the toast, or the mirror
    // with nothing on it, lets the next pass change parts of it.
    using LayerContent = window::Screen::LayerContent;
    const LayerContent layer = _screen.layer_content();
    const bool bare = !inputs.offers_waiting && !_dialog_host.is_open() &&
                      (drawn == PlainPicture::skin ? layer != LayerContent::more : layer == LayerContent::nothing);
    _last_plain = bare ? drawn : PlainPicture::none;

    const Skin* const skin = _presenter.skin().get();
    if (drawn == PlainPicture::skin && inputs.mb_vis && skin && _presenter.bg())
        _displays._draw_skin_info_overlay(gui_layer(), skin, _presenter.bg());
    if (inputs.mb_vis) _displays._draw_keybinds_info_overlay(gui_layer(), _presenter.last_ctrl_type(), skin);
    if (!_toast_goes_over_dialog()) _displays._draw_toast(gui_layer());
    if (inputs.mb_vis) _menu_bar._draw_menubar();
}

bool RenderThread::_toast_goes_over_dialog() const {
    return _displays.toast_over_dialogs() && _dialog_host.is_open();
}

void RenderThread::_open_deferred_offers() {
    // An offer parked by the intake waits for a frame without a dialog.
    std::optional<UpdateInfo>& update = _intake.pending_update_info();
    if (!_dialog_host.is_open() && update && !_settings.get_bool("disable_update_check", false)) {
        UpdateInfo offer = std::move(*update);
        update.reset();
        _dialog_host._open_update_modal(offer);
    }
    std::optional<FwUpdateInfo>& fw_update = _intake.pending_fw_update_info();
    if (!_dialog_host.is_open() && fw_update && !_settings.get_bool("disable_fw_update_check", false)) {
        FwUpdateInfo offer = std::move(*fw_update);
        fw_update.reset();
        _dialog_host._open_fw_update_modal(offer);
    }
}

void RenderThread::_present_frame() {
    _screen.present();
    _note_presented();
}

void RenderThread::_note_presented() {
    _last_frame_inputs = _frame_inputs(_last_legacy_live, _last_mb_vis);
    // The toast as drawn, not as the clock has it now: else a deadline passing
    // during the pass would leave the toast on an idle window.
    _last_frame_inputs->toast_visible = _displays.toast_shown_when_drawn();
}

bool RenderThread::_draw_changed_skin(const FrameInputs& inputs) {
    if (_last_plain != PlainPicture::skin || !_last_frame_inputs || !_presenter.skin() || !_presenter.bg() ||
        inputs.offers_waiting || inputs.dialog_open || inputs.mb_vis || render::SHOW_RATE_COUNTERS)
        return false;
    // Everything but the skin's state as the last frame presented it.
    FrameInputs same = inputs;
    same.skin_state = _last_frame_inputs->skin_state;
    if (!(same == *_last_frame_inputs)) return false;
    // A toast on the skin must still be on the window as drawn, to be put back
    // over the changed parts; without one, the layer must hold nothing.
    const bool toast = inputs.toast_visible;
    if (toast) {
        if (!_screen.toast_layer_shown()) return false;
        if (_screen.layer_is_display() && !_displays.toast_drawn_on(gui_layer())) return false;
    } else if (_screen.layer_content() != window::Screen::LayerContent::nothing) {
        return false;
    }
    const render::SkinView::Update up = _presenter.update_view();
    const render::SkinView& view = _presenter.view();
    if (up.whole || !view._skin_scaled_surface || view._skin_scaled_surface.get() != inputs.skin_scaled ||
        view._skin_surface.get() != inputs.skin_surface) {
        // A new picture after all (a buffer could not be kept): the full pass draws it.
        return false;
    }
    // Part by part, so where changed parts overlap the toast is put back once.
    for (SDL_Rect r : up.changed) {
        SDL_Rect at = r;
        SDL_BlitSurface(view._skin_scaled_surface.get(), &r, _screen.display(), &at);
        if (!toast) continue;
        if (_screen.layer_is_display())
            _displays.redraw_toast_over(gui_layer(), r);
        else
            _screen.recompose(r);
    }
    _screen.present_rects(up.changed);
    _note_presented();
    return true;
}

bool RenderThread::_draw_changed_oled(const FrameInputs& inputs) {
    if (_last_plain != PlainPicture::oled || !_last_frame_inputs || !inputs.ssd || inputs.toast_visible ||
        inputs.offers_waiting || inputs.dialog_open || inputs.mb_vis || render::SHOW_RATE_COUNTERS)
        return false;
    // Everything but the picture as the last frame presented it, and that frame's
    // picture the one the mirror compares against.
    FrameInputs same = inputs;
    same.ssd = _last_frame_inputs->ssd;
    if (!(same == *_last_frame_inputs)) return false;
    render::OledMirror& oled = _displays.oled();
    if (oled.shown_surface() != _last_frame_inputs->ssd || oled.surface() != inputs.ssd) return false;
    std::optional<std::vector<SDL_Rect>> rects = oled.draw_changed(_screen.display(), _screen.win_w(), _screen.win_h());
    if (!rects) return false;
    _screen.present_rects(*rects);
    _oled_rects_presented = std::move(*rects);
    _note_presented();
    return true;
}

bool RenderThread::_draw_changed_bar(const FrameInputs& inputs) {
    if (!inputs.bar || !_last_frame_inputs || !_last_frame_inputs->bar || !inputs.bar->in_strip() ||
        !_last_frame_inputs->bar->in_strip() || inputs.offers_waiting || inputs.dialog_open ||
        render::SHOW_RATE_COUNTERS)
        return false;
    // Everything but what the pointer is over as the last frame presented it.
    FrameInputs same = inputs;
    same.bar->hover = _last_frame_inputs->bar->hover;
    if (!(same == *_last_frame_inputs)) return false;
    // The layer is the window itself, over the skin or the plain background:
    // every drawer under the bar keeps to a clip rectangle, so the strip drawn
    // again alone equals the strip of a whole pass. The mirror and the terminal
    // paint on their own.
    if (!_screen.layer_is_display() || _screen.layer_content() != window::Screen::LayerContent::more ||
        _screen.gui_scale() != 1.0 || inputs.ssd || (inputs.legacy_live && inputs.show_adapter_menu))
        return false;
    SDL_Surface* const display = _screen.display();
    const SDL_Rect strip{0, 0, _screen.win_w(), std::min(render::MB_H, _screen.win_h())};
    SDL_Rect was;
    SDL_GetClipRect(display, &was);
    SDL_SetClipRect(display, &strip);
    _draw_under_dialog(inputs);
    SDL_SetClipRect(display, &was);
    _screen.update_cursor();
    _screen.present_rects({strip});
    _note_presented();
    return true;
}

void RenderThread::_handle_window_resized(int w, int h) {
    if (w == _screen.win_w() && h == _screen.win_h()) {
        // Our own resize taking effect: the picture presented before it may
        // have gone to the old size, so the next pass draws and presents in full.
        _screen.refresh_display();
        _frame_dirty = true;
        _last_frame_inputs.reset();
        return;
    }
    _screen.set_win_size(w, h);
    _screen.refresh_display();
    _presenter.window_resized(w, h);
    _screen.drop_layer_surface();
    _menu_bar.drop_bar_surface();
}

}  // namespace korvi
