// One frame: the display mode on the window, then the GUI layer (overlays,
// toast, menu bar, dialog), deferred offers, composition, cursor, present.
// Also the window events this core handles itself: close and resize.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "render/constants.h"
#include "util/debug.h"
#include "util/numeric.h"
#include "window/render_thread.h"
#include "window/window_sizes.h"

namespace korvi {
namespace {

inline constexpr util::DebugTag _dbg{"[Render] "};

// Flat windows would ask for a GUI layer of hundreds of megabytes (8000 x 1
// gives 1.5 million x 190): the scale is floored so the layer stays bounded.
inline constexpr double MIN_GUI_SCALE = 0.1;
inline constexpr double MAX_GUI_PIXELS = 8.0 * 1024 * 1024;

bool is_firmware_label(const std::string& label) {
    std::string l = label;
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return l.find("flash") != std::string::npos || l.find("firmware") != std::string::npos ||
           l.find("bootloader") != std::string::npos;
}

std::uint32_t map_rgb(SDL_Surface* s, Rgb c) {
    return SDL_MapRGB(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b));
}

}  // namespace

double RenderThread::_compute_gui_scale() const {
    if (_win_w < 1 || _win_h < 1) return 1.0;  // nothing is drawn then
    double s = std::min({1.0, static_cast<double>(_win_w) / render::GUI_MIN_W,
                         static_cast<double>(_win_h) / render::GUI_MIN_H});
    const double pixel_floor = std::sqrt(static_cast<double>(_win_w) * _win_h / MAX_GUI_PIXELS);
    return std::min(1.0, std::max({s, MIN_GUI_SCALE, pixel_floor}));
}

std::pair<int, int> RenderThread::_to_gui_pos(std::pair<int, int> pos) const {
    if (_gui_scale >= 1.0 || _gui_scale <= 0.0) return pos;
    return {static_cast<int>(pos.first / _gui_scale), static_cast<int>(pos.second / _gui_scale)};
}

void RenderThread::_draw_skin() {
    if (!_skin || !_bg) return;
    _view._draw_skin(_display, *_skin, *_bg, render::skin_view_inputs(_settings, *_skin, *_bg), _win_w, _win_h);
}

void RenderThread::_draw_modal() {
    // Also without a dialog: a pass ends the failure count of one that closed.
    _dialogs._draw_modal();
}

void RenderThread::_draw_frame() {
    bool legacy_live = false;
    std::optional<ProgressInfo> progress;
    {
        std::lock_guard lk(_shared.lock);
        legacy_live = _shared.legacy_ascii_live;
        progress = _shared.progress;
    }

    const std::int64_t now = _clock.now_ns();
    ++_rate_frames;
    if (now - _rate_last_t_ns >= 1'000'000'000) {
        const double dt = std::max(0.000001, static_cast<double>(now - _rate_last_t_ns) / 1e9);
        _fps_display = static_cast<int>(util::round_half_even_int(_rate_frames / dt).value_or(0));
        _rate_frames = 0;
        _rate_last_t_ns = now;
    }

    _modal_font_scaler_reset();
    if (!_window) return;
    _display = SDL_GetWindowSurface(_window);  // valid again after any size change
    // A window dragged shut has nothing to draw on.
    if (!_display || _win_w < 1 || _win_h < 1 || _display->w < 1 || _display->h < 1) return;

    _gui_scale = _dialogs.is_open() ? 1.0 : _compute_gui_scale();
    if (_gui_scale < 1.0) {
        _gui_w = static_cast<int>(util::round_half_even(_win_w / _gui_scale));
        _gui_h = static_cast<int>(util::round_half_even(_win_h / _gui_scale));
        if (!_gui_surf || _gui_surf->w != _gui_w || _gui_surf->h != _gui_h)
            _gui_surf.reset(SDL_CreateRGBSurfaceWithFormat(0, _gui_w, _gui_h, 32, SDL_PIXELFORMAT_ARGB8888));
        if (_gui_surf) SDL_FillRect(_gui_surf.get(), nullptr, 0);
        _gui_target = _gui_surf ? _gui_surf.get() : _display;
    } else {
        _gui_scale = 1.0;
        _gui_w = _win_w;
        _gui_h = _win_h;
        _gui_surf.reset();
        _gui_scaled.reset();
        _gui_target = _display;
    }

    // Brings the GUI layer onto the window, blended by its own alpha.
    auto compose = [this] {
        if (_gui_target == _display || !_gui_surf) return;
        if (!_gui_scaled || _gui_scaled->w != _win_w || _gui_scaled->h != _win_h)
            _gui_scaled.reset(SDL_CreateRGBSurfaceWithFormat(0, _win_w, _win_h, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!_gui_scaled || skins::smooth_scale(_gui_surf.get(), _gui_scaled.get()) != 0) return;
        SDL_SetSurfaceBlendMode(_gui_scaled.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(_gui_scaled.get(), nullptr, _display, nullptr);
    };

    if (progress) {
        _draw_progress(*progress);
        compose();
        SDL_UpdateWindowSurface(_window);
        return;
    }

    const Rgb fill = _bg ? Rgb{_bg->color.r, _bg->color.g, _bg->color.b} : Rgb{20, 20, 20};
    SDL_FillRect(_display, nullptr, map_rgb(_display, fill));

    bool skin_drawn = false;
    if (_ssd_surf) {
        _draw_ssd1306();
    } else if (legacy_live && _settings.get_bool("show_adapter_menu", true)) {
        _draw_ascii_terminal();
    } else if (_skin && _bg) {
        _draw_skin();
        skin_drawn = true;
    }

    const bool mb_vis = _mb_should_show();
    if (skin_drawn && mb_vis && _skin && _bg) _draw_skin_info_overlay();
    if (mb_vis) _draw_keybinds_info_overlay();
    _draw_toast();
    if (mb_vis) _draw_menubar();
    _draw_modal();

    if (!_dialogs.is_open() && _pending_update_info && !_settings.get_bool("disable_update_check", false)) {
        UpdateInfo offer = std::move(*_pending_update_info);
        _pending_update_info.reset();
        _open_update_modal(offer);
    }
    if (!_dialogs.is_open() && _pending_fw_update_info && !_settings.get_bool("disable_fw_update_check", false)) {
        FwUpdateInfo offer = std::move(*_pending_fw_update_info);
        _pending_fw_update_info.reset();
        _open_fw_update_modal(offer);
    }

    if (render::SHOW_RATE_COUNTERS) _draw_rate_counters();
    compose();

    if (_want_hand_cursor != _cursor_is_hand) {
        SDL_Cursor* c = _want_hand_cursor ? _hand_cursor : _arrow_cursor;
        if (c) SDL_SetCursor(c);
        _cursor_is_hand = _want_hand_cursor;
    }
    _want_hand_cursor = false;

    SDL_UpdateWindowSurface(_window);
}

void RenderThread::_handle_window_resized(int w, int h) {
    if (w == _win_w && h == _win_h) {
        // Our own resize coming back, or no change: nothing the user chose.
        if (_window) _display = SDL_GetWindowSurface(_window);
        return;
    }
    _win_w = w;
    _win_h = h;
    if (_window) _display = SDL_GetWindowSurface(_window);
    _view.drop_scaled();
    _gui_surf.reset();
    if (_skin && _bg) {
        _set_caption(_skin_caption());
        // A size that could not be used again is not saved (a window dragged shut).
        if (saved_window_size(Json::array({w, h}))) {
            const std::string key = background_setting_key(*_skin, *_bg);
            _settings.update("skin_window_sizes", [&](Json& sizes) {
                if (!sizes.is_object()) sizes = Json::object();
                sizes[key] = Json::array({w, h});
            });
        }
    }
    _mb_bar_surf.reset();
}

void RenderThread::_handle_events() {
    if (!_window) return;
    std::optional<bool> flashing;  // read once per pump, only when a close asks
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        const bool close_request =
            e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
        if (close_request) {
            if (!flashing) {
                std::lock_guard lk(_shared.lock);
                flashing = _shared.progress && is_firmware_label(_shared.progress->label);
            }
            if (*flashing)
                _set_toast("Firmware update in progress - close is temporarily disabled.", {235, 120, 120}, 2.0);
            else
                quit_event.set();
            continue;
        }
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_RESIZED)
                    _handle_window_resized(e.window.data1, e.window.data2);
                else if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                    _main_mouse_pos = {_win_w / 2, _win_h + 2000};  // below every drawn rectangle
                break;
            case SDL_MOUSEMOTION:
                _main_mouse_pos = {e.motion.x, e.motion.y};
                _handle_mouse_motion(e);
                break;
            case SDL_MOUSEBUTTONDOWN:  // a release is no second press
                _main_mouse_pos = {e.button.x, e.button.y};
                if (!_dialog_click(e.button)) _handle_click(e);
                break;
            case SDL_MOUSEWHEEL:
                if (!_dialog_scroll(e.wheel)) _handle_scroll(e);
                break;
            case SDL_KEYDOWN:
                if (!_dialog_key(e.key)) _handle_key(e);
                break;
            default:
                break;
        }
    }
}

}  // namespace korvi
