// The skin view and the controller data shown on it.
#include "window/skin_presenter.h"

#include <span>

#include "app/ctrl_types.h"

namespace korvi::window {
namespace {

std::uint32_t map_rgb(SDL_Surface* s, Rgb c) {
    return SDL_MapRGB(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b));
}

}  // namespace

SkinPresenter::SkinPresenter(Settings& settings, Screen& screen, DialogHost& dialogs, SkinCatalog all_skins,
                             const std::string& version, WindowSystem& window_system,
                             std::function<void()> drop_bar_picture)
    : _settings(settings),
      _screen(screen),
      _dialogs(dialogs),
      _version(version),
      _window_system(window_system),
      _authority({screen.win_w(), screen.win_h()}),
      _drop_bar_picture(std::move(drop_bar_picture)),
      _all_skins(std::move(all_skins)) {}

void SkinPresenter::_draw_skin() {
    if (!_skin || !_bg) return;
    SDL_Surface* const display = _screen.display();
    const int win_w = _screen.win_w(), win_h = _screen.win_h();
    const SDL_Rect at =
        _view._draw_skin(display, *_skin, *_bg, render::skin_view_inputs(_settings, *_skin, *_bg), win_w, win_h);
    // The background colour only where the picture left the window uncovered.
    const Rgb fill{_bg->color.r, _bg->color.g, _bg->color.b};
    const SDL_Rect right{at.w, 0, win_w - at.w, at.h}, below{0, at.h, win_w, win_h - at.h};
    for (const SDL_Rect& r : {right, below})
        if (r.w > 0 && r.h > 0) SDL_FillRect(display, &r, map_rgb(display, fill));
}

render::SkinView::Update SkinPresenter::update_view() {
    return _view.update(*_skin, *_bg, render::skin_view_inputs(_settings, *_skin, *_bg), _screen.win_w(),
                        _screen.win_h());
}

void SkinPresenter::reset_counters() {
    if (!_skin) return;
    _skin->resetCounters();
    if (_skin->apply_pending_reset()) _view.drop_images();
}

void SkinPresenter::_apply_controller_state(const SharedSnapshot& snap) {
    // Controller type: a new one chooses a skin; none puts the shown skin at rest.
    if (!snap.ctrl_type.empty() && snap.ctrl_type != _last_ctrl_type) {
        _last_ctrl_type = snap.ctrl_type;
        _auto_select_skin(snap.ctrl_type);
    } else if (snap.ctrl_type.empty() && !_last_ctrl_type.empty()) {
        if (_skin) {
            if (const CtrlTypeRow* row = find_ctrl_type(_skin->type)) {
                _skin->parse_binary(std::span<const std::uint8_t>(row->neutral_report.data(),
                                                                  static_cast<std::size_t>(row->binary_bytes)),
                                    _skin->type);
                _view.drop_images();
            }
        }
        _last_ctrl_type.clear();
        _packet_shown_on.reset();
    }

    // Controller packet, applied only to a skin of its type. The state the
    // skin already shows is not drawn again (parsing it again changes nothing,
    // counters included); a skin put on show since gets it at once.
    const bool other_skin = !_skin || _packet_shown_on.lock() != _skin;
    if (snap.ctrl_packet && (snap.ctrl_timestamp != _last_ctrl_ts || other_skin)) {
        _last_ctrl_ts = snap.ctrl_timestamp;
        if (_skin && _skin->type == snap.ctrl_type && (other_skin || *snap.ctrl_packet != _packet_shown)) {
            _skin->parsePacket(*snap.ctrl_packet);
            _view.drop_images();
            _packet_shown = *snap.ctrl_packet;
            _packet_shown_on = _skin;
        }
    }
}

}  // namespace korvi::window
