/*
 * Bundles a dialog's record with its callbacks and runs the dialog slot: opening and closing,
 * input routing, the draw pass, failure counting and the dimmed backdrop. Each LegacyModal call
 * copies its record and callback before running it, so a dialog that closes itself mid-call
 * outlives that call. A draw pass is _draw_open_dialog, which advances the frame, resets the
 * per-frame dim and drawn-place state, draws, then restores leftover backdrop places, followed by
 * _end_draw_pass. Exceptions from drawing or input go to _note_failure, and _end_draw_pass closes
 * a dialog that failed on MAX_FAILING_PASSES passes in a row. dim_layer either blends the dim
 * (keeping a copy in keep mode) or, in reuse mode, leaves restore_backdrop to put the kept copy
 * back.
 */
#include "ui/kit/modal.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "render/draw.h"
#include "ui/kit/log_tag.h"
#include "ui/kit/panel.h"
#include "util/debug.h"

namespace korvi::ui {

LegacyModal::LegacyModal(std::shared_ptr<DialogRecord> state, DrawCb draw_cb, ClickCb click_cb, ScrollCb scroll_cb,
                         bool outside_dismiss, AlphaCb get_alpha_cb)
    : state(std::move(state)), _draw_cb(std::move(draw_cb)), _click_cb(std::move(click_cb)),
      _scroll_cb(std::move(scroll_cb)), _outside_dismiss(outside_dismiss), _get_alpha_cb(std::move(get_alpha_cb)) {}

void LegacyModal::draw(Dialogs& dialogs) {
    const std::shared_ptr<DialogRecord> m = state;
    if (_draw_cb) _draw_cb(dialogs, *m);
}

std::optional<double> LegacyModal::get_alpha(Dialogs& dialogs) {
    const std::shared_ptr<DialogRecord> m = state;
    if (!_get_alpha_cb) return std::nullopt;
    return _get_alpha_cb(dialogs, *m);
}

bool LegacyModal::handle_click(Dialogs& dialogs, int mx_g, int my_g, int button) {
    // Local copies: the dispatcher or the callback may close this dialog, and
    // with it drop the slot's reference to us and to the record.
    const std::shared_ptr<DialogRecord> m = state;
    // Order: the press callback (left button only), then the outside test, then non-left buttons
    // are swallowed, then the widgets, and last the click callback.
    const ClickCb click_cb = _click_cb;
    if (const ClickCb press_cb = _press_cb; press_cb && button == SDL_BUTTON_LEFT && press_cb(dialogs, *m, mx_g, my_g))
        return true;
    // Without a recorded rect the outside test is skipped; an outside press is consumed whether or
    // not it dismisses.
    if (m->rect && !m->rect->contains(mx_g, my_g)) {
        if (_outside_dismiss) dialogs.close_if(this);
        return true;
    }
    // A non-left press inside the panel is taken without reaching widgets or callback.
    if (button != SDL_BUTTON_LEFT) return true;
    if (const std::shared_ptr<ModalPanel> panel = m->_ui_panel) {
        const std::optional<WidgetAction> action = panel->click(mx_g, my_g);
        // When the dispatcher did not carry out the action, or there was none, the click falls
        // through to the kind's callback.
        if (dialogs._handle_modal_widget_action(m, action)) return true;
    }
    if (!click_cb) return false;
    return click_cb(dialogs, *m, mx_g, my_g);
}

bool LegacyModal::handle_scroll(Dialogs& dialogs, const SDL_MouseWheelEvent& event, int mx_g, int my_g) {
    const std::shared_ptr<DialogRecord> m = state;
    const ScrollCb scroll_cb = _scroll_cb;
    if (!scroll_cb) return false;
    return scroll_cb(dialogs, *m, event, mx_g, my_g);
}

bool LegacyModal::handle_key(Dialogs& dialogs, const SDL_KeyboardEvent& event) {
    const std::shared_ptr<DialogRecord> m = state;
    const KeyCb key_cb = _key_cb;
    if (!key_cb) return false;
    return key_cb(dialogs, *m, event);
}

void LegacyModal::on_close(Dialogs& dialogs) {
    const std::shared_ptr<DialogRecord> m = state;
    const CloseCb close_cb = _close_cb;
    if (close_cb) close_cb(dialogs, *m);
}

std::shared_ptr<LegacyModal> _make_modal(std::shared_ptr<DialogRecord> state, DrawCb draw_cb, ClickCb click_cb,
                                         ScrollCb scroll_cb, bool outside_dismiss, AlphaCb get_alpha_cb) {
    return std::make_shared<LegacyModal>(std::move(state), std::move(draw_cb), std::move(click_cb),
                                         std::move(scroll_cb), outside_dismiss, std::move(get_alpha_cb));
}

bool Dialogs::_handle_modal_widget_action(const std::shared_ptr<DialogRecord>& m,
                                          const std::optional<WidgetAction>& action) {
    if (!action || !m || !_action_handler) return false;
    const ActionHandler handler = _action_handler;  // it may install another one
    return handler(*this, m, action);
}

void Dialogs::_missing_role(const char* name) {
    throw std::logic_error(std::string("the dialog slot has no ") + name + " role");
}

void Dialogs::open(std::shared_ptr<Modal> modal) {
    // The slot already holds the new dialog when the old one's on_close runs; reopening the same
    // dialog does not close it.
    const std::shared_ptr<Modal> old = std::exchange(_modal, std::move(modal));
    if (!old || old == _modal) return;
    try {
        old->on_close(*this);
    } catch (...) {
        // A close failure is only logged, never counted towards the fail streak.
        _dbg(std::string("dialog ") + std::string(modal_kind_name(old->type())) +
             " failed while closing: " + util::current_exception_text());
    }
}

void Dialogs::_note_failure(const std::shared_ptr<Modal>& modal, const char* where) {
    _dbg(std::string("dialog ") + std::string(modal_kind_name(modal->type())) + " failed in " + where + ": " +
         util::current_exception_text());
    // Only one dialog is counted at a time: a failure of another one restarts the streak at zero.
    if (_failing.lock() != modal) {
        _failing = modal;
        _fail_streak = 0;
    }
    _failed_this_pass = true;
}

void Dialogs::_draw_modal() {
    _draw_open_dialog();
    _end_draw_pass();
}

void Dialogs::_draw_open_dialog() {
    ++_frame;
    _drawn_now.clear();
    // Set only by a reuse-mode dim, so without one no restore happens this frame.
    _restore_on = nullptr;
    _dims = 0;
    _dim_from_backdrop = false;
    _backdrop_under = false;
    const std::shared_ptr<Modal> modal = _modal;
    _drawn = modal;
    if (modal) {
        try {
            modal->draw(*this);
        } catch (...) {
            _note_failure(modal, "draw");
        }
    }
    // Puts back every last-frame place that no draw restored itself.
    restore_backdrop();  // what no draw asked for
    // A kept backdrop stands only for a dialog that dimmed once.
    if (_dims != 1) _drop_backdrop();
    if (_backdrop_mode == Backdrop::reuse && backdrop_reused()) ++_backdrop_reuses;
    _drawn_last = _drawn_now;
}

void Dialogs::set_backdrop(Backdrop mode) {
    _backdrop_mode = mode;
    if (mode == Backdrop::draw) _drop_backdrop();
}

void Dialogs::_drop_backdrop() {
    if (!_backdrop) return;
    _backdrop.reset();
    ++_backdrop_gen;
}

bool Dialogs::has_backdrop(const SDL_Surface* target) const {
    return _backdrop && target && _backdrop->w == target->w && _backdrop->h == target->h &&
           _backdrop->format->format == target->format->format;
}

bool Dialogs::restore_backdrop(const SDL_Rect* keep) {
    // The exchange makes the restore happen at most once per dim.
    SDL_Surface* const layer = std::exchange(_restore_on, nullptr);
    if (!layer || !_backdrop) return false;
    bool kept = false;
    // No blending, so the kept pixels replace what the layer shows.
    SDL_SetSurfaceBlendMode(_backdrop.get(), SDL_BLENDMODE_NONE);
    for (SDL_Rect r : _drawn_last) {
        // Only the first place equal to keep is skipped; a duplicate of it is restored.
        if (keep && !kept && SDL_RectEquals(&r, keep)) {
            kept = true;
            continue;
        }
        SDL_BlitSurface(_backdrop.get(), &r, layer, &r);
    }
    // A place restored after the kept one may have covered part of it.
    if (kept && _drawn_last.size() > 1) return false;
    return kept;
}

void Dialogs::dim_layer(const GuiLayer& layer, Rgba dim) {
    restore_backdrop();
    ++_dims;
    _backdrop_under = false;
    if (!layer.target) return;
    // Whole only when the GUI area covers the full target surface.
    const bool whole = layer.gui_w == layer.target->w && layer.gui_h == layer.target->h;
    if (_backdrop_mode == Backdrop::reuse) {
        // What the dialog drew last frame goes; the dimmed picture under it is
        // as it was. Anything else leaves the frame to be drawn in full.
        _dim_from_backdrop = _dims == 1 && whole && has_backdrop(layer.target) && dim == _backdrop_dim;
        if (!_dim_from_backdrop) return;
        _restore_on = layer.target;
        _backdrop_under = true;
        return;
    }
    render::fill_rect(layer.target, {0, 0, layer.gui_w, layer.gui_h}, dim, render::Blend::blend);
    // A backdrop is kept only in keep mode, for the first dim, over the whole layer.
    if (_backdrop_mode != Backdrop::keep || _dims != 1 || !whole) {
        _drop_backdrop();
        return;
    }
    if (!has_backdrop(layer.target)) {
        _drop_backdrop();
        _backdrop.reset(SDL_CreateRGBSurfaceWithFormat(0, layer.target->w, layer.target->h, 32,
                                                       layer.target->format->format));
    }
    if (!_backdrop) return;
    // Moved before the copy, so a panel composed over the earlier backdrop no longer matches.
    ++_backdrop_gen;
    SDL_BlendMode before = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(layer.target, &before);
    // The layer is copied with blending off so the backdrop gets exact pixels, then its mode is
    // put back.
    SDL_SetSurfaceBlendMode(layer.target, SDL_BLENDMODE_NONE);
    const bool copied = SDL_BlitSurface(layer.target, nullptr, _backdrop.get(), nullptr) == 0;
    SDL_SetSurfaceBlendMode(layer.target, before);
    if (!copied) {
        _drop_backdrop();
        return;
    }
    _backdrop_dim = dim;
    _backdrop_under = true;
}

void Dialogs::_end_draw_pass() {
    // One verdict per pass: a pass in which the counted dialog failed anywhere
    // extends its streak; a pass in which it drew cleanly ends it.
    const std::shared_ptr<Modal> failing = _failing.lock();
    // The counted dialog is gone: nothing left to count.
    if (!failing) {
        _fail_streak = 0;
    } else if (_failed_this_pass) {
        // With MAX_FAILING_PASSES 3, failures on passes 1, 2 and 3 close the dialog on the third;
        // any failure in a pass counts once.
        if (++_fail_streak >= MAX_FAILING_PASSES) {
            _dbg(std::string("closing dialog ") + std::string(modal_kind_name(failing->type())) + " after " +
                 std::to_string(_fail_streak) + " failing passes");
            close_if(failing.get());
            _failing.reset();
            _fail_streak = 0;
        }
    } else if (failing == _drawn.lock()) {
        _failing.reset();
        _fail_streak = 0;
    }
    _failed_this_pass = false;
}

// Hands an input event to the open dialog, held for the whole call. A failing
// dialog keeps the event (the wheel turn or click is not passed on) and is counted.
template <class Call>
bool Dialogs::_route_input(const char* what, Call&& call) {
    // The copy keeps the dialog alive even if the call closes or replaces it.
    const std::shared_ptr<Modal> modal = _modal;
    if (!modal) return false;
    try {
        return call(*modal);
    } catch (...) {
        _note_failure(modal, what);
        // Reported as taken, so the failed event is not passed on.
        return true;
    }
}

bool Dialogs::handle_click(int mx_g, int my_g, int button) {
    return _route_input("click", [&](Modal& m) { return m.handle_click(*this, mx_g, my_g, button); });
}

bool Dialogs::handle_scroll(const SDL_MouseWheelEvent& event, int mx_g, int my_g) {
    return _route_input("scroll", [&](Modal& m) { return m.handle_scroll(*this, event, mx_g, my_g); });
}

bool Dialogs::handle_key(const SDL_KeyboardEvent& event) {
    return _route_input("key", [&](Modal& m) { return m.handle_key(*this, event); });
}

}  // namespace korvi::ui
