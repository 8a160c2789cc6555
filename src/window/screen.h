#pragma once
// The window, the surface it presents, and the GUI layer the menu bar, toasts
// and dialogs are drawn on: the window surface itself, or, when the window is
// smaller than the GUI needs, a larger surface scaled down onto it. Also the
// pointer's position and shape. Render thread only.
#include <SDL.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "skins/image.h"
#include "ui/kit/host.h"
#include "window/size_authority.h"

namespace korvi::window {

class Screen {
public:
    Screen() = default;
    ~Screen() { destroy(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // ---- The window ----
    // Makes the window, hidden, at the size set; false (why filled in) when it cannot.
    bool create_window(const std::string& title, std::string& why);
    void set_icon(SDL_Surface* icon);
    // Shows the window and takes its surface; false (why filled in) without one.
    bool show(std::string& why);
    void create_cursors();
    // Closes the window with its surfaces and cursors.
    void destroy();

    SDL_Window* window() const { return _window; }
    SDL_Surface* display() const { return _display; }
    // The window surface again (the old one is gone after a size change).
    SDL_Surface* refresh_display();
    int win_w() const { return _win_w; }
    int win_h() const { return _win_h; }
    // The size the window has, or is about to be given by resize_window.
    void set_win_size(int w, int h) {
        _win_w = w;
        _win_h = h;
    }
    // Gives the window its set size, moved back inside `usable` (when known) if
    // part of it or of its frame would be off the screen, and takes the new surface.
    void resize_window(std::optional<SDL_Rect> usable, Borders frame);
    // Moves the window, at its size, back inside `usable` as resize_window does.
    void keep_on_screen(std::optional<SDL_Rect> usable, Borders frame);
    void set_caption(const std::string& caption);
    bool has_mouse_focus() const { return _window && SDL_GetMouseFocus() == _window; }
    void present();
    void present_rects(const std::vector<SDL_Rect>& rects);

    // ---- The pointer, in window space ----
    std::pair<int, int> mouse_pos() const { return _main_mouse_pos; }
    void set_mouse_pos(std::pair<int, int> pos) { _main_mouse_pos = pos; }
    // The pointer left the window: kept below every drawn rectangle, so nothing is hovered.
    void park_mouse() { _main_mouse_pos = {_win_w / 2, _win_h + 2000}; }
    void request_hand_cursor() { _want_hand_cursor = true; }
    // Shows the cursor asked for during this frame, then forgets the request.
    void update_cursor();
    bool cursor_is_hand() const { return _cursor_is_hand; }

    // ---- The GUI layer ----
    double _compute_gui_scale() const;
    std::pair<int, int> _to_gui_pos(std::pair<int, int> pos) const;
    ui::GuiLayer layer() const { return {_gui_target, _gui_w, _gui_h, _gui_scale, _win_w, _win_h}; }
    // Another layer in place for a while (the quick start guide draws the bar on its own).
    void set_layer(const ui::GuiLayer& layer);
    int gui_w() const { return _gui_w; }
    int gui_h() const { return _gui_h; }
    double gui_scale() const { return _gui_scale; }
    SDL_Surface* gui_surface() const { return _gui_surf.get(); }
    // What a frame puts on the layer: nothing, the toast alone, or more.
    enum class LayerContent { nothing, toast, more };
    // This frame's layer: at window size while a dialog is open or the window
    // is big enough, else its own surface, cleared.
    void prepare_layer(bool dialog_open, LayerContent content);
    // Brings the layer onto the window, blended by its own alpha.
    void compose();
    // The layer's own surface goes (a new window size needs a new one).
    void drop_layer_surface() {
        _gui_surf.reset();
        _scaled_shown = false;
    }

    // ---- The layer the window shows, for a pass that keeps the picture ----
    LayerContent layer_content() const { return _layer_content; }
    // The layer last prepared holds the toast alone and the window shows it as
    // drawn: the layer is the window surface itself, or its scaled picture was
    // composed and is kept.
    bool toast_layer_shown() const;
    bool layer_is_display() const { return _gui_target && _gui_target == _display; }
    // Blends the kept scaled layer over one part of the window again, as
    // compose did over all of it (what lay there was put back first).
    void recompose(SDL_Rect part);

private:
    SDL_Window* _window = nullptr;
    SDL_Surface* _display = nullptr;
    int _win_w = 800;
    int _win_h = 560;
    std::pair<int, int> _main_mouse_pos{400, 280};

    skins::SurfacePtr _gui_surf;
    skins::SurfacePtr _gui_scaled;  // _gui_surf brought to the window's size, reused
    SDL_Surface* _gui_target = nullptr;
    int _gui_w = 800;
    int _gui_h = 560;
    double _gui_scale = 1.0;
    bool _gui_has_content = false;  // the layer's own surface holds last frame's drawing
    LayerContent _layer_content = LayerContent::nothing;
    bool _scaled_shown = false;  // _gui_scaled holds the layer last prepared, composed onto the window

    bool _cursor_is_hand = false;
    bool _want_hand_cursor = false;
    SDL_Cursor* _hand_cursor = nullptr;
    SDL_Cursor* _arrow_cursor = nullptr;
};

}  // namespace korvi::window
