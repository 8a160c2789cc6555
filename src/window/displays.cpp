// What the window shows besides the skin, wired to the render module.
#include "window/displays.h"

#include <algorithm>

#include "render/overlays.h"
#include "util/numeric.h"

namespace korvi::window {

// Keeps only references: the settings, clock, bindings, fonts and font path must outlive this
// part, and drawers read the fonts and path as they are at draw time.
Displays::Displays(SharedState& shared, Settings& settings, const util::Clock& clock, WindowKeybinds& keybinds,
                   const ui::DialogFonts& fonts, const std::string& font_path)
    : _shared(shared), _settings(settings), _clock(clock), _keybinds(keybinds), _fonts(fonts), _font_path(font_path) {}

void Displays::_build_ssd_surf(const Picture& pixels) {
    // An empty picture leaves the mirror showing what it had.
    if (!pixels) return;
    render::ScreenSize size;
    {
        std::lock_guard lk(_shared.lock);
        size = render::oled_screen_size(_shared.screen_w, _shared.screen_h);
    }
    _oled.update(pixels, size);
}

void Displays::_draw_ssd1306(SDL_Surface* display, int win_w, int win_h) { _oled.draw(display, win_w, win_h); }

void Displays::_draw_ascii_terminal(SDL_Surface* display) {
    // Built on the first terminal draw, and again after drop_surfaces.
    if (!_terminal_view) _terminal_view = std::make_unique<render::TerminalView>(_font_path);
    _terminal_view->_draw_ascii_terminal(display, _terminal, _settings.get_int("adapter_menu_font_size", 16));
}

void Displays::_feed_terminal(const std::string& text) {
    _terminal.feed(text);
    // Counted even for empty text, so any feed changes the frame's inputs and stops the next frame
    // from being kept.
    ++_terminal_feeds;
}

void Displays::_draw_skin_info_overlay(const ui::GuiLayer& gui, const Skin* skin, const Background* bg) {
    render::_draw_skin_info_overlay(gui.target, gui.gui_w, gui.gui_h, _fonts._mb_font, skin, bg);
}

void Displays::_draw_keybinds_info_overlay(const ui::GuiLayer& gui, const std::string& last_ctrl_type,
                                           const Skin* skin) {
    // With bindings switched off, the overlay draws nothing at all.
    if (!_keybinds.is_enabled()) return;
    render::_draw_keybinds_info_overlay(gui.target, gui.gui_w, gui.gui_h, _fonts._mb_font, true,
                                        _keybinds.active_bindings(), render::keybinds_ctrl_type(last_ctrl_type, skin));
}

void Displays::_draw_rate_counters(const ui::GuiLayer& gui) {
    render::_draw_rate_counters(gui.target, gui.gui_w, _fonts._mb_font, _fps_display);
}

void Displays::_set_toast(const std::string& text, Rgb color, double seconds) {
    _toast = {text, color, _clock.now_ns() + util::seconds_to_ns(seconds)};
    // Each post clears the flag; _set_toast_over_dialogs calls this first and sets the flag after,
    // so the order matters.
    _toast_over_dialogs = false;
}

void Displays::_set_toast_over_dialogs(const std::string& text, Rgb color, double seconds) {
    _set_toast(text, color, seconds);
    _toast_over_dialogs = true;
}

void Displays::show_status(const StatusMessage& status) {
    _toast = {status.text, status.color, status.deadline_ns};
    _toast_over_dialogs = false;
}

void Displays::_draw_toast(const ui::GuiLayer& gui) {
    const std::int64_t now = _clock.now_ns();
    // Taken at draw time and read after the present by the frame, so a deadline passing in between
    // still counts as shown.
    _toast_shown_when_drawn = _toast.visible(now);
    const SDL_Rect box = render::_draw_toast(gui.target, gui.gui_w, gui.gui_h, _fonts._toast_font, _toast, now);
    // An empty box means nothing was drawn, so there is nothing for redraw_toast_over to put back.
    if (SDL_RectEmpty(&box))
        _toast_drawn.reset();
    else
        _toast_drawn = DrawnToast{_toast, now, gui.target, gui.gui_w, gui.gui_h, _fonts._toast_font, box};
}

bool Displays::toast_drawn_on(const ui::GuiLayer& gui) const {
    // Each field must match, so a redraw never paints a newer toast, or onto a surface, size or
    // font that has since changed.
    return _toast_drawn && _toast_drawn->toast == _toast && _toast_drawn->target == gui.target &&
           _toast_drawn->gui_w == gui.gui_w && _toast_drawn->gui_h == gui.gui_h &&
           _toast_drawn->font == _fonts._toast_font;
}

void Displays::redraw_toast_over(const ui::GuiLayer& gui, SDL_Rect part) {
    if (!toast_drawn_on(gui)) return;
    const DrawnToast& d = *_toast_drawn;
    SDL_Rect clip;
    // A part that misses the toast's box draws nothing.
    if (!SDL_IntersectRect(&part, &d.box, &clip)) return;
    SDL_Rect was;
    // The target's clip is saved and restored so later drawers keep their own.
    SDL_GetClipRect(d.target, &was);
    SDL_SetClipRect(d.target, &clip);
    // The time it was drawn at: the toast that is back is the one drawn, even
    // if its deadline passed since.
    render::_draw_toast(d.target, d.gui_w, d.gui_h, d.font, d.toast, d.at_ns);
    SDL_SetClipRect(d.target, &was);
}

void Displays::_draw_progress(const ui::GuiLayer& gui, const ProgressInfo& progress) {
    render::_draw_progress(gui.target, gui.gui_w, gui.gui_h, progress, _fonts._prog_font, _fonts._prog_warn);
}

void Displays::count_frame() {
    const std::int64_t now = _clock.now_ns();
    ++_rate_frames;
    // At 61 frames over 1.02 s the rate is 59.8, shown as 60; dt is floored at 1 µs, and a
    // rounding with no value shows 0.
    if (now - _rate_last_t_ns >= 1'000'000'000) {
        const double dt = std::max(0.000001, static_cast<double>(now - _rate_last_t_ns) / 1e9);
        _fps_display = static_cast<int>(util::round_half_even_int(_rate_frames / dt).value_or(0));
        _rate_frames = 0;
        _rate_last_t_ns = now;
    }
}

void Displays::drop_surfaces() {
    // The terminal's text stays; only its view and the mirror picture go.
    _oled.clear();
    _terminal_view.reset();
}

}  // namespace korvi::window
