#pragma once
// What the window shows besides the skin: the OLED mirror, the legacy terminal,
// the information overlays, the rate box, the toast and the progress overlay.
// The frame hands each drawer the surface it draws on; the part keeps only
// what it shows. Render thread only.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/settings.h"
#include "app/shared_state.h"
#include "render/oled_mirror.h"
#include "render/progress.h"
#include "render/terminal.h"
#include "ui/kit/fonts.h"
#include "ui/kit/host.h"
#include "util/clock.h"
#include "window/window_keybinds.h"

namespace korvi::window {

class Displays {
public:
    // fonts and font_path are the window's, filled in at start-up and kept current by it.
    Displays(SharedState& shared, Settings& settings, const util::Clock& clock, WindowKeybinds& keybinds,
             const ui::DialogFonts& fonts, const std::string& font_path);

    // ---- OLED mirror ----
    // A new picture, at the screen size the device reported.
    void _build_ssd_surf(const Picture& pixels);
    render::OledMirror& oled() { return _oled; }
    const render::OledMirror& oled() const { return _oled; }
    void _draw_ssd1306(SDL_Surface* display, int win_w, int win_h);

    // ---- Legacy terminal ----
    void reset_terminal() { _terminal.reset(); }
    void _feed_terminal(const std::string& text);
    // How many texts were fed: a frame shows a changed terminal when this moved.
    std::uint64_t terminal_feeds() const { return _terminal_feeds; }
    void _draw_ascii_terminal(SDL_Surface* display);

    // ---- Overlays, on the GUI layer ----
    void _draw_skin_info_overlay(const ui::GuiLayer& gui, const Skin* skin, const Background* bg);
    void _draw_keybinds_info_overlay(const ui::GuiLayer& gui, const std::string& last_ctrl_type, const Skin* skin);
    void _draw_rate_counters(const ui::GuiLayer& gui);
    void _draw_progress(const ui::GuiLayer& gui, const ProgressInfo& progress);

    // ---- Toast ----
    // Posts a toast: text, colour and deadline together.
    void _set_toast(const std::string& text, Rgb color, double seconds);
    // A toast drawn over an open dialog instead of under it: for what the user
    // must see even when start-up opens a dialog at once.
    void _set_toast_over_dialogs(const std::string& text, Rgb color, double seconds);
    bool toast_over_dialogs() const { return _toast_over_dialogs; }
    // A status line from the logic thread, with its own deadline.
    void show_status(const StatusMessage& status);
    const render::Toast& toast() const { return _toast; }
    bool toast_visible() const { return _toast.visible(_clock.now_ns()); }
    void _draw_toast(const ui::GuiLayer& gui);
    // The toast drawn last is the one posted now, drawn on this layer.
    bool toast_drawn_on(const ui::GuiLayer& gui) const;
    // Whether the last drawn frame showed the toast: its deadline can pass
    // between the drawing and the present.
    bool toast_shown_when_drawn() const { return _toast_shown_when_drawn; }
    // Draws that toast again as it was drawn, only inside `part` of the layer
    // (what lay there was put back first); nothing where it does not reach.
    void redraw_toast_over(const ui::GuiLayer& gui, SDL_Rect part);

    // ---- Frame rate ----
    void start_rate_count() { _rate_last_t_ns = _clock.now_ns(); }
    // One frame more; once a second the shown rate is brought up to date.
    void count_frame();
    int fps() const { return _fps_display; }

    // The window goes: surfaces and glyphs made for it go too.
    void drop_surfaces();

private:
    SharedState& _shared;
    Settings& _settings;
    const util::Clock& _clock;
    WindowKeybinds& _keybinds;
    const ui::DialogFonts& _fonts;
    const std::string& _font_path;

    render::OledMirror _oled;
    render::PyteTerminal _terminal{render::TERMINAL_COLS, render::TERMINAL_ROWS};
    std::unique_ptr<render::TerminalView> _terminal_view;  // over the program font, made on first use
    std::uint64_t _terminal_feeds = 0;

    render::Toast _toast;
    bool _toast_over_dialogs = false;  // of the toast posted last
    // The toast as last drawn, and where: a kept picture can have it put back.
    struct DrawnToast {
        render::Toast toast;
        std::int64_t at_ns = 0;
        SDL_Surface* target = nullptr;
        int gui_w = 0, gui_h = 0;
        TTF_Font* font = nullptr;
        SDL_Rect box{0, 0, 0, 0};
    };
    std::optional<DrawnToast> _toast_drawn;
    bool _toast_shown_when_drawn = false;

    int _fps_display = 0;
    int _rate_frames = 0;
    std::int64_t _rate_last_t_ns = 0;
};

}  // namespace korvi::window
