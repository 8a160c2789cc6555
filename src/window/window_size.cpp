// Each skin and background pair has its own window size: the one the user last
// gave it, else the background's native size. Also the window caption.
#include <algorithm>
#include <cstdint>
#include <tuple>

#include "render/constants.h"
#include "skins/image.h"
#include "window/native_window.h"
#include "window/skin_presenter.h"
#include "window/window_sizes.h"

namespace korvi {

std::optional<std::pair<int, int>> saved_window_size(const Json& value) {
    if (!value.is_array() || value.size() != 2) return std::nullopt;
    int side[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const Json& v = value[i];
        if (!v.is_number_integer()) return std::nullopt;  // also refuses raw 40-digit numbers and booleans
        if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(MAX_SAVED_WINDOW_SIDE)
                                   : (v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > MAX_SAVED_WINDOW_SIDE))
            return std::nullopt;
        side[i] = static_cast<int>(v.get<std::int64_t>());
        if (side[i] < 1) return std::nullopt;
    }
    return std::pair{side[0], side[1]};
}

std::pair<int, int> fit_window_size(std::pair<int, int> size, std::optional<std::pair<int, int>> bounds,
                                    Borders frame) {
    const auto [w, h] = size;
    if (!bounds || bounds->first < 1 || bounds->second < 1 || w < 1 || h < 1) return size;
    // What is left for the inner area once the frame is in; a frame wider than
    // the screen still leaves a window of one pixel.
    const std::int64_t bw = std::max<std::int64_t>(1, std::int64_t{bounds->first} - frame.left - frame.right);
    const std::int64_t bh = std::max<std::int64_t>(1, std::int64_t{bounds->second} - frame.top - frame.bottom);
    if (w <= bw && h <= bh) return size;
    // Whichever side is the tighter fit sets the scale; the other is rounded down.
    if (static_cast<std::int64_t>(w) * bh >= static_cast<std::int64_t>(h) * bw)
        return {static_cast<int>(bw), static_cast<int>(std::max<std::int64_t>(1, h * bw / w))};
    return {static_cast<int>(std::max<std::int64_t>(1, w * bh / h)), static_cast<int>(bh)};
}

std::optional<SDL_Rect> window::SkinPresenter::_usable_rect() const {
    std::optional<SDL_Rect> r;
    if (_usable_bounds_seam) {
        r = _usable_bounds_seam();
    } else {
        const int display = _screen.window() ? std::max(0, SDL_GetWindowDisplayIndex(_screen.window())) : 0;
        SDL_Rect b{};
        if (SDL_GetDisplayUsableBounds(display, &b) == 0) r = b;
    }
    if (!r || r->w < 1 || r->h < 1) return std::nullopt;
    return r;
}

std::optional<std::pair<int, int>> window::SkinPresenter::_usable_bounds() const {
    const std::optional<SDL_Rect> r = _usable_rect();
    if (!r) return std::nullopt;
    return std::pair{r->w, r->h};
}

Borders window::SkinPresenter::_frame() const {
    std::optional<Borders> frame;
    if (_window_borders_seam) {
        frame = _window_borders_seam();
    } else if (_screen.window()) {
        Borders b;
        // Fails without a window manager, and reads 0 until it has framed the window.
        if (SDL_GetWindowBordersSize(_screen.window(), &b.top, &b.left, &b.bottom, &b.right) == 0) frame = b;
    }
    if (!frame) return {};
    const auto side = [](int v) { return std::clamp(v, 0, MAX_SAVED_WINDOW_SIDE); };
    return {side(frame->top), side(frame->left), side(frame->bottom), side(frame->right)};
}

std::pair<int, int> window::SkinPresenter::_fitted(std::pair<int, int> size) {
    _frame_fitted = _frame();
    return fit_window_size(size, _usable_bounds(), _frame_fitted);
}

window::WmState window::SkinPresenter::_wm_state() const {
    return _window_state_seam ? _window_state_seam() : window_manager_state(_screen.window());
}

std::pair<int, int> window::SkinPresenter::_window_size_now() const {
    std::optional<std::pair<int, int>> size;
    if (_window_size_seam)
        size = _window_size_seam();
    else
        size = native_window_size(_screen.window());
    if (size) return *size;
    std::pair<int, int> sdl{0, 0};
    SDL_GetWindowSize(_screen.window(), &sdl.first, &sdl.second);
    return sdl;
}

void window::SkinPresenter::_resize_window(std::pair<int, int> size) {
    if (!_screen.window()) return;
    const std::pair<int, int> before = _window_size_now();
    _screen.set_win_size(size.first, size.second);
    _screen.resize_window(_usable_rect(), _frame());
    _apply_size_effects(_authority.answered(size, _window_size_now(), before));
}

void window::SkinPresenter::_apply_size_effects(const SizeEffects& e) {
    if (e.unsave) {
        if (_saved_before) {
            const SavedBefore before = std::move(*_saved_before);
            _settings.update("skin_window_sizes", [&](Json& sizes) {
                if (!sizes.is_object()) return;
                if (before.value)
                    sizes[before.key] = *before.value;
                else
                    sizes.erase(before.key);
            });
        }
        _saved_before.reset();
    }
    if (e.save != SizeEffects::Save::none && _skin && _bg) {
        const std::string key = background_setting_key(*_skin, *_bg);
        const auto shown = _authority.shown();
        _settings.update("skin_window_sizes", [&](Json& sizes) {
            if (!sizes.is_object()) sizes = Json::object();
            if (e.save == SizeEffects::Save::anew || !_saved_before || _saved_before->key != key) {
                SavedBefore before{key, std::nullopt};
                if (auto it = sizes.find(key); it != sizes.end()) before.value = *it;
                _saved_before = std::move(before);
            }
            sizes[key] = Json::array({shown.first, shown.second});
        });
    }
    if (e.ask) _resize_window(*e.ask);
    if (e.show && _screen.window()) {
        // The window is drawn whole at the size it has, where the window
        // manager kept another one: SDL, which believes the size it asked for,
        // is told that one, so its surface and what it presents are that size.
        const auto [w, h] = *e.show;
        int sdl_w = 0, sdl_h = 0;
        SDL_GetWindowSize(_screen.window(), &sdl_w, &sdl_h);
        if (sdl_w != w || sdl_h != h) SDL_SetWindowSize(_screen.window(), w, h);
        _screen.set_win_size(w, h);
        _screen.refresh_display();
    }
    if (e.keep_on_screen) _screen.keep_on_screen(_usable_rect(), _frame_fitted);
}

void window::SkinPresenter::_take_size(int w, int h, SizeAuthority::Ask ask) {
    _apply_size_effects(_authority.our_size({w, h}, _wm_state(), ask));
}

bool window::SkinPresenter::can_reset_size() const {
    return _skin && _bg && _authority.can_reset({_bg->width, _bg->height});
}

void window::SkinPresenter::_set_caption(const std::string& caption) {
    _screen.set_caption(caption);
}

std::pair<int, int> window::SkinPresenter::_wanted_size() const {
    const std::string key = background_setting_key(*_skin, *_bg);
    const std::string legacy_key = _skin->rel_dir + ":" + _bg->rel_image;
    const Json sizes = _settings.get("skin_window_sizes", Json::object());
    std::optional<std::pair<int, int>> target;
    if (sizes.is_object()) {
        if (auto it = sizes.find(key); it != sizes.end())
            target = saved_window_size(*it);
        else if (auto legacy = sizes.find(legacy_key); legacy != sizes.end())
            target = saved_window_size(*legacy);
    }
    return target.value_or(std::pair{_bg->width, _bg->height});
}

void window::SkinPresenter::_apply_skin(const SkinPtr& skin, const Background* bg) {
    if (!skin || !bg) return;
    _skin = skin;
    _bg = bg;
    _view.drop_all();

    // Too big for the screen: shown smaller, while the stored and native sizes stay as they are.
    const auto [target_w, target_h] = _fitted(_wanted_size());
    _take_size(target_w, target_h, SizeAuthority::Ask::when_other);
    _set_caption(_skin_caption());
}

void window::SkinPresenter::_reset_window_size() {
    if (!_skin || !_bg) return;
    const std::string key = background_setting_key(*_skin, *_bg);
    bool present = false;
    {
        const Json sizes = _settings.get("skin_window_sizes", Json::object());
        present = sizes.is_object() && sizes.contains(key);
    }
    if (present) {
        // A read-modify-write of a map the logic thread also prunes: one step under the store's lock.
        _settings.update("skin_window_sizes", [&](Json& sizes) {
            if (sizes.is_object()) sizes.erase(key);
        });
    }
    const auto [w, h] = _fitted({_bg->width, _bg->height});
    _show_at_size(w, h);
}

void window::SkinPresenter::_show_at_size(int w, int h) {
    _take_size(w, h);
    _screen.drop_layer_surface();
    _view.drop_scaled();
    _drop_bar_picture();
    _set_caption(_skin_caption());
}

bool window::SkinPresenter::frame_check() {
    const Borders frame = _frame();
    if (frame == _frame_fitted) return false;
    _frame_fitted = frame;
    if (!_skin || !_bg || !_screen.window()) return false;
    // A maximised or fullscreen window has the frame the window manager gives it.
    if (_authority.imposed() || _wm_state().any()) return false;
    // A window that still fits with its new frame keeps its size and place.
    const std::pair<int, int> shown{_screen.win_w(), _screen.win_h()};
    if (fit_window_size(shown, _usable_bounds(), frame) == shown) return false;
    const auto [w, h] = fit_window_size(_wanted_size(), _usable_bounds(), frame);
    _show_at_size(w, h);
    return true;
}

void window::SkinPresenter::window_resized(int w, int h) {
    _view.drop_scaled();
    _apply_size_effects(_authority.resized({w, h}, _wm_state()));
    if (!_skin || !_bg) return;
    _set_caption(_skin_caption());
}

bool window::SkinPresenter::window_state_check() {
    const Borders frame = _frame();
    const SizeEffects e = _authority.state_changed(_wm_state(), {_usable_bounds(), frame});
    if (!_screen.window()) return false;
    if (e.ask || e.keep_on_screen) _frame_fitted = frame;  // a restore fitted the size with it
    _apply_size_effects(e);
    if (!e.ask) return false;
    _screen.drop_layer_surface();
    _view.drop_scaled();
    _drop_bar_picture();
    _set_caption(_skin_caption());
    return true;
}

std::string window::SkinPresenter::_skin_caption() const {
    if (!_skin) return "Korvi " + _version;
    std::string info = _skin->name;
    if (_bg) info += " \u00B7 " + _bg->name;
    if (!_skin->author.empty()) info += " \u00B7 " + _skin->author;
    return "Korvi " + _version + " \u2014 " + info + " (" + std::to_string(_screen.win_w()) + "\u00D7" +
           std::to_string(_screen.win_h()) + ")";
}

}  // namespace korvi
