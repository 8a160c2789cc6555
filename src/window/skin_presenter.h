#pragma once
// The skin presenter: which skin and background are shown (the choice for a
// controller type, the catalog hand-over, the defaults, the initial choice),
// the window size and caption each pair asks for, the skin view, and the
// controller data last shown on it. Render thread only.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/settings.h"
#include "app/shared_state.h"
#include "render/skin_view.h"
#include "skins/catalog.h"
#include "window/dialog_host.h"
#include "window/screen.h"
#include "window/size_authority.h"
#include "window/window_system.h"

namespace korvi::window {

class SkinPresenter {
public:
    // version: the program's, for the caption. window_system: what the window
    // system tells of the window's size. drop_bar_picture: the menu bar's
    // picture goes when the window takes another size.
    SkinPresenter(Settings& settings, Screen& screen, DialogHost& dialogs, SkinCatalog all_skins,
                  const std::string& version, WindowSystem& window_system, std::function<void()> drop_bar_picture);

    // ---- What is shown ----
    const SkinPtr& skin() const { return _skin; }
    const Background* bg() const { return _bg; }  // one of skin()->backgrounds; set together with it
    const SkinCatalog& catalog() const { return _all_skins; }
    const std::string& last_ctrl_type() const { return _last_ctrl_type; }
    void set_last_ctrl_type(const std::string& ctrl_type) { _last_ctrl_type = ctrl_type; }

    // ---- Skin choice (skin_choice.cpp) ----
    void _initial_skin_choice();
    void _apply_catalog_refresh(SkinCatalog skins, const std::string& active_ctrl);
    void _auto_apply_default_skins(const SkinCatalog& skins);

    // ---- Window size and caption (window_size.cpp) ----
    void _apply_skin(const SkinPtr& skin, const Background* bg);
    void _reset_window_size();
    std::string _skin_caption() const;
    // Reset Size would change something: a pair is shown and the window shows,
    // or comes back at, another size than its background's own.
    bool can_reset_size() const;
    // The window took another size from outside: the pair shown keeps it when
    // the user gave it, not when the window manager imposed it.
    void window_resized(int w, int h);
    // After each pump of events; `window_events`: it had window events.
    // Maximised, fullscreen or held at a size by the window manager, or back
    // from it: a restored window takes its own size again, fitted, whole on
    // the screen. The window manager's frame is known only some time after the
    // window is shown, and may change: a window that no longer fits with it is
    // fitted again. True when the window took another size.
    bool after_pump(bool window_events);

    // ---- Controller data (skin_presenter.cpp) ----
    // A new controller type chooses a skin; none puts the shown skin at rest;
    // a packet is applied to a skin of its type.
    void _apply_controller_state(const SharedSnapshot& snap);
    // The shown skin's counters go back to zero.
    void reset_counters();
    // The packet last applied, when, and to which skin.
    std::int64_t last_ctrl_ts() const { return _last_ctrl_ts; }
    const PacketList& packet_shown() const { return _packet_shown; }
    SkinPtr packet_shown_on() const { return _packet_shown_on.lock(); }

    // ---- The skin view (skin_presenter.cpp) ----
    const render::SkinView& view() const { return _view; }
    void _draw_skin();
    // Brings only the changed elements of the shown skin up to date (a skin is shown).
    render::SkinView::Update update_view();
    void drop_images() { _view.drop_images(); }
    void drop_scaled() { _view.drop_scaled(); }
    void drop_view() { _view.drop_all(); }

private:
    void _auto_select_skin(const std::string& ctrl_type);
    void _clear_skin_selection();
    // Carries out what the size authority decided, in the order SizeEffects gives.
    void _apply_size_effects(SizeEffects effects);
    // The usable area of the window's display, and its width and height, when known.
    std::optional<SDL_Rect> _usable_rect() const;
    std::optional<WinSize> _usable_bounds() const;
    // The window manager's frame as it reports it now; all 0 when it tells nothing.
    Borders _frame() const;
    ScreenArea _area() const { return {_usable_bounds(), _frame()}; }
    WmState _wm_state() const { return _window_system.state(_screen.window()); }
    // The size the shown pair asks for: the one saved for it, else its native size.
    WinSize _wanted_size() const;
    // The size saved under the shown pair's own key, when it is one.
    std::optional<WinSize> _saved_size() const;
    // What was drawn and scaled for the old size goes, and the caption tells the new one.
    void _redraw_at_new_size();
    void _set_caption(const std::string& caption);

    Settings& _settings;
    Screen& _screen;
    DialogHost& _dialogs;
    const std::string& _version;
    WindowSystem& _window_system;
    // Ours, the user's or the window manager's: which size the window has and goes back to.
    SizeAuthority _authority;
    // The key the unconfirmed saves of user sizes went to, which a put_back restores.
    std::optional<std::string> _saved_key;
    std::function<void()> _drop_bar_picture;

    SkinCatalog _all_skins;
    SkinPtr _skin;
    const Background* _bg = nullptr;
    render::SkinView _view;
    std::int64_t _last_ctrl_ts = 0;
    std::string _last_ctrl_type;
    PacketList _packet_shown;              // the controller state last applied,
    std::weak_ptr<Skin> _packet_shown_on;  // and the skin it was applied to
};

}  // namespace korvi::window
