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

void window::SkinPresenter::_resize_window() {
    if (!_screen.window()) return;
    const std::pair<int, int> asked{_screen.win_w(), _screen.win_h()};
    int w = 0, h = 0;
    SDL_GetWindowSize(_screen.window(), &w, &h);
    const std::pair<int, int> before{w, h};
    _screen.resize_window(_usable_rect(), _frame());
    // The window is drawn whole at the size it has, where the window manager
    // chose another one.
    SDL_GetWindowSize(_screen.window(), &w, &h);
    if (w < 1 || h < 1 || std::pair{w, h} == asked) {
        _refused = false;
        _saved_before.reset();
        return;
    }
    _screen.set_win_size(w, h);
    _screen.refresh_display();
    // One that kept the window at its size (a fullscreen of its own, a tiling
    // layout) holds it: no re-fit asks again until the size changes from outside.
    if (std::pair{w, h} != before) {
        _refused = false;
        _saved_before.reset();
        return;
    }
    _refused = _held = true;
    if (_saved_before) {
        // The size last taken for the user's was the window manager's.
        const SavedBefore before = std::move(*_saved_before);
        _saved_before.reset();
        _own_size = before.own_size;
        _settings.update("skin_window_sizes", [&](Json& sizes) {
            if (!sizes.is_object()) return;
            if (before.value)
                sizes[before.key] = *before.value;
            else
                sizes.erase(before.key);
        });
    }
}

bool window::SkinPresenter::_maximised_or_fullscreen() const {
    const Uint32 flags = _window_flags_seam ? _window_flags_seam() : window_state_flags(_screen.window());
    return (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

bool window::SkinPresenter::_imposed() const { return _refused || _maximised_or_fullscreen(); }

bool window::SkinPresenter::_take_size(int w, int h) {
    _own_size = {w, h};
    // It comes back at a restore. A size once refused is asked again only for
    // a new one of ours (another skin, a reset), never in answer to the window manager.
    if (_maximised_or_fullscreen()) return false;
    _screen.set_win_size(w, h);
    _resize_window();
    return true;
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
    if (_screen.win_w() != target_w || _screen.win_h() != target_h)
        _take_size(target_w, target_h);
    else
        _own_size = {target_w, target_h};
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
    if (_held || _imposed()) return false;
    // A window that still fits with its new frame keeps its size and place.
    const std::pair<int, int> shown{_screen.win_w(), _screen.win_h()};
    if (fit_window_size(shown, _usable_bounds(), frame) == shown) return false;
    const auto [w, h] = fit_window_size(_wanted_size(), _usable_bounds(), frame);
    _show_at_size(w, h);
    return true;
}

void window::SkinPresenter::window_resized(int w, int h) {
    _view.drop_scaled();
    // Maximised, fullscreen, or on the way back from it (the state check after
    // these events restores the window's own size): the window manager's size.
    const bool imposed = _held || _imposed();
    _refused = false;  // the window manager changed the size it held
    if (imposed) _saved_before.reset();
    const std::pair<int, int> own_before = _own_size;
    if (!imposed) _own_size = {w, h};
    if (!_skin || !_bg) return;
    _set_caption(_skin_caption());
    // A size that could not be used again is not saved (a window dragged shut).
    if (!imposed && saved_window_size(Json::array({w, h}))) {
        const std::string key = background_setting_key(*_skin, *_bg);
        _settings.update("skin_window_sizes", [&](Json& sizes) {
            if (!sizes.is_object()) sizes = Json::object();
            SavedBefore before{key, std::nullopt, own_before};
            if (auto it = sizes.find(key); it != sizes.end()) before.value = *it;
            sizes[key] = Json::array({w, h});
            _saved_before = std::move(before);
        });
    }
}

bool window::SkinPresenter::window_state_check() {
    const bool imposed = _imposed();
    if (imposed == _held) return false;
    _held = imposed;
    if (imposed || !_screen.window()) return false;
    // Restored: the window's own size again, inside the usable bounds with its frame.
    const auto [w, h] = _fitted(_own_size);
    if (_screen.win_w() == w && _screen.win_h() == h) {
        _screen.keep_on_screen(_usable_rect(), _frame_fitted);
        return false;
    }
    _show_at_size(w, h);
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
