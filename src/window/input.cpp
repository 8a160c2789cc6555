// The event pump and the routing of every window event: close requests (refused
// while firmware is flashed or a MemPak is written), resizes, keys, pointer
// motion, the wheel and presses, in their order of precedence. While the
// progress overlay hides the window, nothing but a close request is routed.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "render/constants.h"
#include "render/progress.h"
#include "ui/kit/text.h"
#include "window/menubar.h"
#include "window/render_thread.h"

namespace korvi {

using render::MB_H;

namespace {

// Work a close would cut short: a firmware flash (told by its label, as the
// overlay tells it), or a MemPak write between blocks (a half-written pak loses
// saves). A read, or a failed write's snapshot, is closable.
const char* close_refusal(const std::optional<ProgressInfo>& progress) {
    if (!progress) return nullptr;
    if (render::is_firmware_label(progress->label))
        return "Firmware update in progress - close is temporarily disabled.";
    if (progress->kind == ProgressKind::mempak_write && !progress->error)
        return "MemPak write in progress - close is temporarily disabled.";
    return nullptr;
}

UiEvent menu_cmd(std::string_view name, Bytes params = {}) {
    return UiEvent{UiEventKind::cmd, UiCmd{ui::command_bytes(name), std::move(params)}};
}

const char* device_menu_command(SDL_Keycode k) {
    switch (k) {
        case SDLK_UP: return "MenuUp";
        case SDLK_DOWN: return "MenuDown";
        case SDLK_LEFT: return "MenuLeft";
        case SDLK_RIGHT: return "MenuRight";
        case SDLK_SPACE:
        case SDLK_RETURN: return "MenuSelect";
        case SDLK_BACKSPACE: return "MenuBack";
        default: return nullptr;
    }
}

// OLED pixel under a window point of the picture's rectangle, in 64 bits.
Bytes oled_position(const SDL_Rect& r, int mx, int my) {
    const long long px = (static_cast<long long>(mx) - r.x) * 128 / r.w;
    const long long py = (static_cast<long long>(my) - r.y) * 64 / r.h;
    return {static_cast<std::uint8_t>(std::clamp(px, 0LL, 127LL)), static_cast<std::uint8_t>(std::clamp(py, 0LL, 63LL))};
}

bool in_rect(const SDL_Rect& r, int x, int y) { return ui::Rect{r.x, r.y, r.w, r.h}.contains(x, y); }

// A pointer that leaves the window (across an edge, or by the window moving
// away from it) comes as a motion to the nearest point inside, then the leave:
// that point is not where the pointer is, and hovers nothing.
bool leave_is_next() {
    SDL_Event next;
    return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_LEAVE;
}

}  // namespace

void RenderThread::_handle_events() {
    // The key bindings' switch flips once the engine has answered.
    if (_keybind_switch.poll(*this)) _frame_dirty = true;
    if (!_screen.window()) return;
    std::optional<ProgressInfo> progress;
    {
        std::lock_guard lk(_shared.lock);
        progress = _shared.progress;
    }
    const char* refusal = close_refusal(progress);
    const bool overlay = progress.has_value();

    bool window_news = false;  // the window's state may have changed
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // An expose, a key, a click: the next frame is drawn. A pointer moving
        // changes nothing drawn by itself: the menu bar it calls up and what it
        // is over on the bar are in the frame's inputs, and dialogs draw every
        // pass anyway.
        if (e.type != SDL_MOUSEMOTION) _frame_dirty = true;
        const bool close_request =
            e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
        if (close_request) {
            if (refusal) {
                _displays._set_toast(refusal, {235, 120, 120}, 2.0);
                continue;
            }
            _quit_event.set();
            return;  // what is still queued is not routed
        }
        switch (e.type) {
            case SDL_WINDOWEVENT:
                window_news = true;
                if (e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    if (e.window.data1 >= 1 && e.window.data2 >= 1) {
                        _handle_window_resized(e.window.data1, e.window.data2);
                    } else {
                        // A window dragged shut keeps its last usable size; the frame skips drawing.
                        _screen.refresh_display();
                        _presenter.drop_scaled();
                        _screen.drop_layer_surface();
                        _menu_bar.drop_bar_surface();
                    }
                } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    _screen.park_mouse();
                }
                break;
            case SDL_KEYDOWN:
                if (!overlay && !_dialog_host._dialog_key(e.key)) _menu_bar._handle_key(e);
                break;
            case SDL_MOUSEMOTION:
                if (leave_is_next()) {
                    _screen.park_mouse();
                    break;
                }
                _screen.set_mouse_pos({e.motion.x, e.motion.y});
                if (!overlay) _menu_bar._handle_mouse_motion(e);
                break;
            case SDL_MOUSEWHEEL:
                if (!overlay && !_dialog_host._dialog_scroll(e.wheel)) _menu_bar._handle_scroll(e);
                break;
            case SDL_MOUSEBUTTONDOWN:
                _screen.set_mouse_pos({e.button.x, e.button.y});
                // Buttons 4 and 5 are no wheel here; the wheel comes as its own event.
                if (!overlay && e.button.button != 4 && e.button.button != 5 && !_dialog_host._dialog_click(e.button))
                    _menu_bar._handle_click(e);
                break;
            default:
                break;  // key up, button up, text, focus and the other window notes
        }
    }
    if (_presenter.after_pump(window_news)) _frame_dirty = true;
}

namespace window {

void MenuBar::_handle_key(const SDL_Event& event) {
    const SDL_Keycode k = event.key.keysym.sym;
    bool normal = false, commands = false;
    {
        std::lock_guard lk(_shared.lock);
        normal = _shared.normal_mode;
        commands = _shared.device_supports_cmds;
    }
    if (_dialog_host.is_open()) {
        // The dialog's own key callback had the key first (the pump); Escape
        // closes a dialog that left it (a dialog that must stay takes it itself).
        if (k == SDLK_ESCAPE) _dialog_host.close();
        return;
    }
    if (k == SDLK_ESCAPE) {
        if (_menubar._dev_info_open)
            _menubar._dev_info_open = false;
        else if (_menubar._port_dd_open)
            _menubar._port_dd_open = false;
        else if (_mb_open_idx)
            _mb_open_idx.reset();
        else if (normal)
            _post(menu_cmd("MenuBack"));
        return;
    }
    if (_mb_open_idx || _menubar._dev_info_open || _menubar._port_dd_open) return;
    if (!normal || !commands) return;
    if (const char* cmd = device_menu_command(k)) _post(menu_cmd(cmd));
}

void MenuBar::_handle_mouse_motion(const SDL_Event& event) {
    const int mx = event.motion.x, my = event.motion.y;
    const auto [mx_g, my_g] = _screen._to_gui_pos({mx, my});
    if (_dialog_host.is_open() || _menubar._dev_info_open || _menubar._port_dd_open) return;
    if (_mb_open_idx) {
        if (my_g >= MB_H) return;
        const auto rects = tab_rects(_mb_menu_structure());
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(mx_g, my_g) && static_cast<int>(i) != *_mb_open_idx) {
                _mb_open_idx = static_cast<int>(i);
                break;
            }
        return;
    }
    bool normal = false, commands = false;
    {
        std::lock_guard lk(_shared.lock);
        normal = _shared.normal_mode;
        commands = _shared.device_supports_cmds;
    }
    if (!normal || !commands || !_displays.oled().surface()) return;
    if (!in_rect(_displays.oled().render_rect(), mx, my)) return;
    _post(menu_cmd("MenuCursorXY", oled_position(_displays.oled().render_rect(), mx, my)));
}

void MenuBar::_handle_scroll(const SDL_Event& event) {
    const std::int64_t y = event.wheel.y;  // 64 bits: -INT32_MIN must not overflow
    // An open dialog had the wheel first (the pump) and left it.
    const auto [mx_g, my_g] = _screen._to_gui_pos(_screen.mouse_pos());
    if (_menubar._port_dd_open && _menubar._port_dd_drop_rect) {
        if (_menubar._port_dd_drop_rect->contains(mx_g, my_g)) {
            const std::int64_t n = static_cast<std::int64_t>(_menubar._port_list.size());
            const std::int64_t max_scroll = std::max<std::int64_t>(0, n - std::max(1, _menubar._port_dd_visible_rows));
            _menubar._port_dd_scroll =
                static_cast<int>(std::max<std::int64_t>(0, std::min(max_scroll, _menubar._port_dd_scroll - y)));
            return;
        }
    }
    bool normal = false, commands = false;
    {
        std::lock_guard lk(_shared.lock);
        normal = _shared.normal_mode;
        commands = _shared.device_supports_cmds;
    }
    if (!normal || !commands || _mb_open_idx || _menubar._dev_info_open || _menubar._port_dd_open) return;
    if (y == 0) return;
    const std::int64_t step = std::clamp<std::int64_t>(-y, -128, 127);
    _post(menu_cmd("MenuScroll", {static_cast<std::uint8_t>(step & 0xFF)}));
}

void MenuBar::_handle_click(const SDL_Event& event) {
    const int mx = event.button.x, my = event.button.y;
    const auto [mx_g, my_g] = _screen._to_gui_pos({mx, my});
    const int button = event.button.button;
    if (_dialog_host.is_open()) return;  // the dialog alone decides what a press does (the pump gave it the press)
    ui::MenuBarState& mb = _menubar;
    auto oled_target = [&](bool& normal) {
        bool commands = false;
        {
            std::lock_guard lk(_shared.lock);
            normal = _shared.normal_mode;
            commands = _shared.device_supports_cmds;
        }
        return normal && commands && _displays.oled().surface() && !mb._dev_info_open && !mb._port_dd_open &&
               !_mb_open_idx && in_rect(_displays.oled().render_rect(), mx, my);
    };

    if (button == SDL_BUTTON_RIGHT) {
        bool normal = false;
        if (oled_target(normal)) {
            _post(menu_cmd("MenuCursorRClick"));
            _post(menu_cmd("MenuCursorXY", oled_position(_displays.oled().render_rect(), mx, my)));
        }
        return;
    }
    if (button != SDL_BUTTON_LEFT) return;

    // Badge and panel.
    if (mb._dev_badge_rect && mb._dev_badge_rect->contains(mx_g, my_g)) {
        mb._dev_info_open = !mb._dev_info_open;
        if (mb._dev_info_open) {
            _mb_open_idx.reset();
            mb._port_dd_open = false;
        }
        return;
    }
    if (mb._dev_info_rect && mb._dev_info_rect->contains(mx_g, my_g)) return;
    mb._dev_info_open = false;

    // The bar's own rows.
    if (_mb_should_show() && my_g < MB_H) {
        if (mb._port_dd_rect.contains(mx_g, my_g)) {
            ui::_handle_port_dd_header_click(mb, _mb_open_idx, _tick_ms());
            return;
        }
        if (mb._port_dd_open) {
            mb._port_dd_open = false;
            return;
        }
        const auto rects = tab_rects(_mb_menu_structure());
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(mx_g, my_g)) {
                if (_mb_open_idx == static_cast<int>(i))
                    _mb_open_idx.reset();
                else
                    _mb_open_idx = static_cast<int>(i);
                return;
            }
        _mb_open_idx.reset();
        return;
    }

    // Below the bar (or with the bar hidden).
    if (mb._port_dd_open) {
        if (mb._port_dd_drop_rect && mb._port_dd_drop_rect->contains(mx_g, my_g)) {
            _handle_port_dd_item_click(mx_g, my_g);
            return;
        }
        mb._port_dd_open = false;  // and the press goes on
    }
    if (_mb_open_idx) {
        const int idx = *_mb_open_idx;
        // Built for this press: the items' callbacks see the state of now.
        const ui::MenuStructure structure = _mb_menu_structure();
        if (idx >= 0 && idx < static_cast<int>(structure.size())) {
            const auto rects = item_rects(structure, idx);
            const auto& entries = structure[static_cast<std::size_t>(idx)].entries;
            for (std::size_t k = 0; k < rects.size() && k < entries.size(); ++k) {
                if (!rects[k].contains(mx_g, my_g)) continue;
                const ui::MenuEntry& entry = entries[k];
                if (entry && entry->enabled && entry->enabled()) {
                    const ui::MenuResult r = entry->action ? entry->action() : ui::MenuResult::done;
                    if (r != ui::MenuResult::keep_open) _mb_open_idx.reset();
                }
                return;  // a separator or a disabled item keeps the tab open
            }
        }
        _mb_open_idx.reset();
        return;  // an open menu shields the OLED picture
    }
    bool normal = false;
    if (oled_target(normal)) {
        _post(menu_cmd("MenuCursorClick"));
        _post(menu_cmd("MenuCursorXY", oled_position(_displays.oled().render_rect(), mx, my)));
    }
}

void MenuBar::_handle_port_dd_item_click(int /*mx_g*/, int my_g) {
    ui::MenuBarState& mb = _menubar;
    if (!mb._port_dd_drop_rect) return;
    std::string cur_port;
    bool port_open = false;
    {
        std::lock_guard lk(_shared.lock);
        cur_port = _shared.port_name;
        port_open = _shared.port_open;
    }
    const ui::PortDropHit hit = ui::port_drop_hit(*mb._port_dd_drop_rect, mb._port_dd_visible_rows, mb._port_dd_scroll,
                                                  mb._port_list.size(), port_open, my_g);
    if (hit.kind == ui::PortDropHit::row) {
        const std::string clicked = mb._port_list[hit.index];
        if (!(port_open && clicked == cur_port)) {
            _post(UiEvent{UiEventKind::open_port, UiPort{clicked}});
            _settings.set("port", clicked);
        }
        mb._port_dd_open = false;
    } else if (hit.kind == ui::PortDropHit::disconnect) {
        _post(UiEvent{UiEventKind::close_port, {}});
        mb._port_dd_open = false;
    }
}

}  // namespace window

}  // namespace korvi
