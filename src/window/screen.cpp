// The window and its GUI layer: making and closing the window, its size, the
// scale of the layer and its composition onto the window, the cursor.
#include "window/screen.h"

#include <algorithm>
#include <cmath>

#include "render/constants.h"
#include "util/numeric.h"

namespace korvi::window {
namespace {

// Flat windows would ask for a GUI layer of hundreds of megabytes (8000 x 1
// gives 1.5 million x 190): the scale is floored so the layer stays bounded.
inline constexpr double MIN_GUI_SCALE = 0.1;
inline constexpr double MAX_GUI_PIXELS = 8.0 * 1024 * 1024;

}  // namespace

bool Screen::create_window(const std::string& title, std::string& why) {
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, _win_w, _win_h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!_window) why = std::string("window: ") + SDL_GetError();
    return _window != nullptr;
}

void Screen::set_icon(SDL_Surface* icon) {
    if (_window) SDL_SetWindowIcon(_window, icon);
}

bool Screen::show(std::string& why) {
    SDL_ShowWindow(_window);
    _display = SDL_GetWindowSurface(_window);
    if (!_display) {
        why = std::string("window surface: ") + SDL_GetError();
        return false;
    }
    // On SDL's texture path (a renderer behind the surface) the GL drawable
    // keeps the buffers of the size it was made at until they were swapped
    // once: a size change before that leaves every frame offset by the
    // difference in height. One black frame at this size comes first.
    if (SDL_GetRenderer(_window)) {
        SDL_FillRect(_display, nullptr, 0);
        SDL_UpdateWindowSurface(_window);
    }
    _gui_target = _display;
    _gui_w = _win_w;
    _gui_h = _win_h;
    _main_mouse_pos = {_win_w / 2, _win_h / 2};
    return true;
}

void Screen::create_cursors() {
    _hand_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);  // NULL on drivers without cursors
    _arrow_cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
}

void Screen::destroy() {
    _gui_surf.reset();
    _gui_scaled.reset();
    if (_hand_cursor) SDL_FreeCursor(_hand_cursor);
    if (_arrow_cursor) SDL_FreeCursor(_arrow_cursor);
    _hand_cursor = _arrow_cursor = nullptr;
    if (_window) SDL_DestroyWindow(_window);
    _window = nullptr;
    _display = nullptr;
    _gui_target = nullptr;
}

SDL_Surface* Screen::refresh_display() {
    if (_window) _display = SDL_GetWindowSurface(_window);
    return _display;
}

void Screen::resize_window(std::optional<SDL_Rect> usable, Borders frame) {
    if (!_window) return;
    SDL_SetWindowSize(_window, _win_w, _win_h);
    keep_on_screen(usable, frame);
    _display = SDL_GetWindowSurface(_window);  // the old surface is gone after a size change
}

void Screen::keep_on_screen(std::optional<SDL_Rect> usable, Borders frame) {
    // A window that grew keeps its top left corner; it is moved back so no part
    // of it or its frame is off the screen. The position is the inner area's, the
    // frame lies around it; where both ends cannot fit, the title bar stays on.
    if (!_window || !usable) return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(_window, &x, &y);
    const int nx = std::max(usable->x + frame.left, std::min(x, usable->x + usable->w - frame.right - _win_w));
    const int ny = std::max(usable->y + frame.top, std::min(y, usable->y + usable->h - frame.bottom - _win_h));
    if (nx != x || ny != y) SDL_SetWindowPosition(_window, nx, ny);
}

void Screen::set_caption(const std::string& caption) {
    if (_window) SDL_SetWindowTitle(_window, caption.c_str());
}

void Screen::present() { SDL_UpdateWindowSurface(_window); }

void Screen::present_rects(const std::vector<SDL_Rect>& rects) {
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(_window, rects.data(), static_cast<int>(rects.size()));
}

void Screen::update_cursor() {
    if (_want_hand_cursor != _cursor_is_hand) {
        SDL_Cursor* c = _want_hand_cursor ? _hand_cursor : _arrow_cursor;
        if (c) SDL_SetCursor(c);
        _cursor_is_hand = _want_hand_cursor;
    }
    _want_hand_cursor = false;
}

double Screen::_compute_gui_scale() const {
    if (_win_w < 1 || _win_h < 1) return 1.0;  // nothing is drawn then
    double s = std::min({1.0, static_cast<double>(_win_w) / render::GUI_MIN_W,
                         static_cast<double>(_win_h) / render::GUI_MIN_H});
    const double pixel_floor = std::sqrt(static_cast<double>(_win_w) * _win_h / MAX_GUI_PIXELS);
    return std::min(1.0, std::max({s, MIN_GUI_SCALE, pixel_floor}));
}

std::pair<int, int> Screen::_to_gui_pos(std::pair<int, int> pos) const {
    if (_gui_scale >= 1.0 || _gui_scale <= 0.0) return pos;
    return {static_cast<int>(pos.first / _gui_scale), static_cast<int>(pos.second / _gui_scale)};
}

void Screen::set_layer(const ui::GuiLayer& layer) {
    // Drawn on by someone else: nothing is known of it any more.
    _layer_content = LayerContent::more;
    _scaled_shown = false;
    _gui_target = layer.target;
    _gui_w = layer.gui_w;
    _gui_h = layer.gui_h;
    _gui_scale = layer.gui_scale;
}

void Screen::prepare_layer(bool dialog_open, LayerContent content) {
    const bool used = content != LayerContent::nothing;
    _layer_content = content;
    _scaled_shown = false;
    _gui_scale = dialog_open ? 1.0 : _compute_gui_scale();
    if (_gui_scale < 1.0) {
        _gui_w = static_cast<int>(util::round_half_even(_win_w / _gui_scale));
        _gui_h = static_cast<int>(util::round_half_even(_win_h / _gui_scale));
        if (!_gui_surf || _gui_surf->w != _gui_w || _gui_surf->h != _gui_h) {
            _gui_surf.reset(SDL_CreateRGBSurfaceWithFormat(0, _gui_w, _gui_h, 32, SDL_PIXELFORMAT_ARGB8888));
            _gui_has_content = false;  // a new surface is all transparent
        }
        if (_gui_surf && _gui_has_content) SDL_FillRect(_gui_surf.get(), nullptr, 0);
        _gui_has_content = used;
        _gui_target = _gui_surf ? _gui_surf.get() : _display;
    } else {
        _gui_scale = 1.0;
        _gui_w = _win_w;
        _gui_h = _win_h;
        _gui_surf.reset();
        _gui_scaled.reset();
        _gui_target = _display;
    }
}

void Screen::compose() {
    if (_gui_target == _display || !_gui_surf || _layer_content == LayerContent::nothing) return;
    if (!_gui_scaled || _gui_scaled->w != _win_w || _gui_scaled->h != _win_h)
        _gui_scaled.reset(SDL_CreateRGBSurfaceWithFormat(0, _win_w, _win_h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!_gui_scaled || skins::smooth_scale(_gui_surf.get(), _gui_scaled.get()) != 0) return;
    SDL_SetSurfaceBlendMode(_gui_scaled.get(), SDL_BLENDMODE_BLEND);
    _scaled_shown = SDL_BlitSurface(_gui_scaled.get(), nullptr, _display, nullptr) == 0;
}

bool Screen::toast_layer_shown() const {
    if (_layer_content != LayerContent::toast || !_display) return false;
    return layer_is_display() || (_scaled_shown && _gui_scaled && _gui_scaled->w == _display->w &&
                                  _gui_scaled->h == _display->h);
}

void Screen::recompose(SDL_Rect part) {
    if (!_scaled_shown || !_gui_scaled || !_display) return;
    SDL_Rect at = part;
    SDL_BlitSurface(_gui_scaled.get(), &part, _display, &at);
}

}  // namespace korvi::window
