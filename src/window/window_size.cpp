// Each skin and background pair has its own window size: the one the user last
// gave it, else the background's native size. Also the window caption. What
// size the window takes is the size authority's; this only carries it out.
#include <algorithm>
#include <cstdint>

#include "render/constants.h"
#include "skins/image.h"
#include "window/skin_presenter.h"
#include "window/window_size.h"

namespace korvi::window {

// Takes only a two-element array of integers, each in 1..MAX_SAVED_WINDOW_SIDE. For example [800,
// 600] gives 800×600, while [800], [0, 600] and [800, true] give nothing.
std::optional<WinSize> saved_window_size(const Json& value) {
    if (!value.is_array() || value.size() != 2) return std::nullopt;
    int side[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const Json& v = value[i];
        if (!v.is_number_integer()) return std::nullopt;  // also refuses raw 40-digit numbers and booleans
        // Unsigned values are compared as unsigned, so a huge one cannot wrap when read as int64.
        // Signed values must lie within 1..MAX_SAVED_WINDOW_SIDE.
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(MAX_SAVED_WINDOW_SIDE)
                                   : (v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > MAX_SAVED_WINDOW_SIDE))
            return std::nullopt;
        side[i] = static_cast<int>(v.get<std::int64_t>());
        // An unsigned 0 passes the bound check above, so it is turned down here.
        if (side[i] < 1) return std::nullopt;
    }
    return WinSize{side[0], side[1]};
}

std::optional<SDL_Rect> SkinPresenter::_usable_rect() const {
    const std::optional<SDL_Rect> r = _window_system.usable_rect(_screen.window());
    // A usable area with zero or negative width or height counts as unknown.
    if (!r || r->w < 1 || r->h < 1) return std::nullopt;
    return r;
}

std::optional<WinSize> SkinPresenter::_usable_bounds() const {
    const std::optional<SDL_Rect> r = _usable_rect();
    if (!r) return std::nullopt;
    return WinSize{r->w, r->h};
}

Borders SkinPresenter::_frame() const {
    const std::optional<Borders> frame = _window_system.frame(_screen.window());
    if (!frame) return {};
    // Each side is clamped to 0..MAX_SAVED_WINDOW_SIDE; for example, a reported -5 becomes 0.
    const auto side = [](int v) { return std::clamp(v, 0, MAX_SAVED_WINDOW_SIDE); };
    return {side(frame->top), side(frame->left), side(frame->bottom), side(frame->right)};
}

// The effects run in a fixed order: put back, forget, save, ask the window system, show, keep on
// screen, redraw. A show can come from the effects themselves or from the authority's answer to
// the ask.
void SkinPresenter::_apply_size_effects(SizeEffects e) {
    const auto put_back = [this](const SizeEffects::PutBack& p) {
        // The pending key is taken and cleared, so a second put_back without a new save does
        // nothing. A saved size is written back under that key; no saved size erases the key.
        if (!_saved_key) return;
        const std::string key = std::move(*_saved_key);
        _saved_key.reset();
        _settings.update("skin_window_sizes", [&](Json& sizes) {
            if (!sizes.is_object()) return;
            if (p.saved)
                sizes[key] = Json::array({p.saved->w, p.saved->h});
            else
                sizes.erase(key);
        });
    };
    if (e.put_back) put_back(*e.put_back);
    // Forgetting and saving both need a pair, because the settings key is built from both the skin
    // and the background.
    const bool pair = _skin && _bg;
    if (e.forget && pair) {
        const std::string key = background_setting_key(*_skin, *_bg);
        bool present = false;
        {
            const Json sizes = _settings.get("skin_window_sizes", Json::object());
            // The map is checked on a copy first, so the store is written only when the key is
            // really there.
            present = sizes.is_object() && sizes.contains(key);
        }
        // A read-modify-write of a map the logic thread also prunes: one step under the store's lock.
        if (present)
            _settings.update("skin_window_sizes", [&](Json& sizes) {
                if (sizes.is_object()) sizes.erase(key);
            });
    }
    if (e.save != SizeEffects::Save::none && pair) {
        const std::string key = background_setting_key(*_skin, *_bg);
        // Save::anew always makes this key the one a put_back restores; other saves take it only
        // when none is pending, so a run of unconfirmed saves keeps the first key.
        if (e.save == SizeEffects::Save::anew || !_saved_key) _saved_key = key;
        // The size stored is the one the authority says is shown, not a fresh read from the window
        // system.
        const WinSize shown = _authority.shown();
        _settings.update("skin_window_sizes", [&](Json& sizes) {
            if (!sizes.is_object()) sizes = Json::object();
            sizes[key] = Json::array({shown.w, shown.h});
        });
    }
    if (e.ask && _screen.window()) {
        const WinSize asked = *e.ask;
        // The size before the request goes to the authority along with the size after it, so it
        // can tell whether the request was taken.
        const WinSize before = _window_system.size(_screen.window());
        _screen.set_win_size(asked.w, asked.h);
        _screen.resize_window(_usable_rect(), _frame());
        // The answer only puts back or shows, never asks again.
        const SizeEffects answer = _authority.answered(asked, _window_system.size(_screen.window()), before);
        if (answer.put_back) put_back(*answer.put_back);
        // The answer's show replaces any show the original effects carried.
        if (answer.show) e.show = answer.show;
    }
    if (e.show && _screen.window()) {
        // The window is drawn whole at the size it has, where the window
        // manager kept another one: SDL, which believes the size it asked for,
        // is told that one, so its surface and what it presents are that size.
        const auto [w, h] = *e.show;
        int sdl_w = 0, sdl_h = 0;
        SDL_GetWindowSize(_screen.window(), &sdl_w, &sdl_h);
        // SDL is resized only when its own idea of the size differs, so a matching size causes no
        // extra resize.
        if (sdl_w != w || sdl_h != h) SDL_SetWindowSize(_screen.window(), w, h);
        _screen.set_win_size(w, h);
        _screen.refresh_display();
    }
    // Placement uses the frame the authority holds, not a fresh read.
    if (e.keep_on_screen) _screen.keep_on_screen(_usable_rect(), _authority.frame());
    if (e.redraw) _redraw_at_new_size();
}

void SkinPresenter::_redraw_at_new_size() {
    _screen.drop_layer_surface();
    _view.drop_scaled();
    _drop_bar_picture();
    // The caption is rebuilt because it ends with the window's size.
    _set_caption(_skin_caption());
}

bool SkinPresenter::can_reset_size() const {
    return _skin && _bg && _authority.can_reset({_bg->width, _bg->height});
}

void SkinPresenter::_set_caption(const std::string& caption) { _screen.set_caption(caption); }

WinSize SkinPresenter::_wanted_size() const {
    const std::string key = background_setting_key(*_skin, *_bg);
    // An entry under the current key wins. The rel_dir:rel_image entry is read only when the
    // current key has none. Both _skin and _bg must be set before calling this.
    const std::string legacy_key = _skin->rel_dir + ":" + _bg->rel_image;
    const Json sizes = _settings.get("skin_window_sizes", Json::object());
    std::optional<WinSize> target;
    if (sizes.is_object()) {
        if (auto it = sizes.find(key); it != sizes.end())
            target = saved_window_size(*it);
        else if (auto legacy = sizes.find(legacy_key); legacy != sizes.end())
            target = saved_window_size(*legacy);
    }
    // When neither entry is usable, for example [0, 600], the background's native size is used.
    return target.value_or(WinSize{_bg->width, _bg->height});
}

std::optional<WinSize> SkinPresenter::_saved_size() const {
    if (!_skin || !_bg) return std::nullopt;
    const Json sizes = _settings.get("skin_window_sizes", Json::object());
    if (!sizes.is_object()) return std::nullopt;
    const auto it = sizes.find(background_setting_key(*_skin, *_bg));
    // Only the current key is read here; the rel_dir:rel_image entry is not consulted.
    return it == sizes.end() ? std::nullopt : saved_window_size(*it);
}

void SkinPresenter::_apply_skin(const SkinPtr& skin, const Background* bg) {
    // A null skin or background leaves the shown pair, the view and the size unchanged.
    if (!skin || !bg) return;
    _skin = skin;
    _bg = bg;
    // The old pair's drawn images go before the size is decided, so nothing of them is shown at
    // the new size.
    _view.drop_all();
    _apply_size_effects(_authority.new_pair(_wanted_size(), _area(), _wm_state()));
    _set_caption(_skin_caption());
}

void SkinPresenter::_reset_window_size() {
    if (!_skin || !_bg) return;
    _apply_size_effects(_authority.reset({_bg->width, _bg->height}, _area(), _wm_state()));
}

void SkinPresenter::window_resized(int w, int h) {
    // Scaled images are dropped on every resize, even when no pair is shown.
    _view.drop_scaled();
    _apply_size_effects(_authority.resized({w, h}, _wm_state(), _saved_size()));
    // With no pair shown, the caption is left as it is.
    if (!_skin || !_bg) return;
    _set_caption(_skin_caption());
}

bool SkinPresenter::after_pump(bool window_events) {
    if (!_screen.window()) return false;
    // The reads are functions, so the authority fetches only what it needs. The wanted-size read
    // gives nothing without a pair, because _wanted_size dereferences both the skin and the
    // background.
    const PumpReads reads{[this] { return _wm_state(); }, [this] { return _frame(); },
                          [this] { return _usable_bounds(); },
                          [this]() -> std::optional<WinSize> {
                              if (!_skin || !_bg) return std::nullopt;
                              return _wanted_size();
                          }};
    const SizeEffects e = _authority.after_pump(window_events, reads);
    _apply_size_effects(e);
    // A redraw effect is the sign that the window took another size.
    return e.redraw;
}

std::string SkinPresenter::_skin_caption() const {
    // With no skin the caption is just "Korvi <version>". With one it is, for example, "Korvi
    // <version> — Name · Bg · Author (800×600)", where the background and author parts are left
    // out when missing or empty.
    if (!_skin) return "Korvi " + _version;
    std::string info = _skin->name;
    if (_bg) info += " \u00B7 " + _bg->name;
    if (!_skin->author.empty()) info += " \u00B7 " + _skin->author;
    return "Korvi " + _version + " \u2014 " + info + " (" + std::to_string(_screen.win_w()) + "\u00D7" +
           std::to_string(_screen.win_h()) + ")";
}

}  // namespace korvi::window
