// The menu bar on the render thread: its structure built from a snapshot, its
// visibility, and its drawing from the fields copied for it.
#include <SDL.h>

#include "keys/keyinject.h"
#include "render/constants.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/kit/text.h"
#include "util/text.h"
#include "window/menubar.h"

namespace korvi::window {

// A null port_lister is not moved in, so _menubar.port_lister keeps whatever it held before.
MenuBar::MenuBar(SharedState& shared, Settings& settings, util::Queue<UiEvent>& ui_q, const util::Clock& clock,
                 WindowKeybinds& keybinds, const Screen& screen, DialogHost& dialog_host, const Displays& displays,
                 const ui::DialogFonts& fonts, SkinHooks skin, PortLister port_lister)
    : _shared(shared),
      _settings(settings),
      _ui_q(ui_q),
      _clock(clock),
      _keybinds(keybinds),
      _screen(screen),
      _dialog_host(dialog_host),
      _displays(displays),
      _fonts(fonts),
      _skin(std::move(skin)) {
    if (port_lister) _menubar.port_lister = std::move(port_lister);
}

// Integer division truncates: 2'500'999'999 ns gives 2500 ms.
std::int64_t MenuBar::_tick_ms() const { return _clock.now_ns() / 1'000'000; }

// Built fresh on every call, with no reuse; _draw_menubar uses it, while look() goes through the
// kept copy.
ui::MenuStructure MenuBar::_mb_menu_structure() { return ui::build_menu_structure(_mb_menu_snapshot(), _mb_menu_callbacks()); }

// The shared flags are copied in one hold so capabilities, mode and port state agree with each
// other; settings, keybinds and the backend label are read after the lock is released.
ui::MenuSnapshot MenuBar::_mb_menu_snapshot() {
    ui::MenuSnapshot snap;
    {
        std::lock_guard lk(_shared.lock);
        snap.cap_has_menu = _shared.cap_has_menu;
        snap.cap_has_vpak = _shared.cap_has_vpak;
        snap.cap_has_n64pak = _shared.cap_has_n64pak;
        snap.cap_has_menu_combo = _shared.cap_has_menu_combo;
        snap.normal_mode = _shared.normal_mode;
        snap.port_open = _shared.port_open;
        snap.menu_open = _shared.menu_open;
        snap.ctrl_packet_present = _shared.ctrl_packet.has_value();
    }
    snap.show_adapter_menu = _settings.get_bool("show_adapter_menu", true);
    snap.keybinds_present = _keybinds.present();
    // The short-circuit skips the throttled file-system check entirely when no keybinds are
    // present.
    snap.keyinject_supported = snap.keybinds_present && _mb_keyinject_supported();
    snap.backend_label = keyinject::backend_label();
    return snap;
}

ui::MenuCallbacks MenuBar::_mb_menu_callbacks() {
    ui::MenuCallbacks cb;
    cb.post = [this](UiEvent e) { _post(std::move(e)); };
    cb.open_menu_combo = [this] { _dialog_host._open_menu_combo_modal(); };
    cb.open_fw_check = [this] { _dialog_host._open_fw_check_modal(); };
    cb.open_skin = [this] { _dialog_host._open_skin_modal(); };
    cb.reset_window_size = [this] { _skin.reset_window_size(); };
    cb.open_skin_dirs = [this] { _dialog_host._open_skin_dirs_modal(); };
    cb.open_keybinds = [this] { _dialog_host._open_keybinds_modal(); };
    cb.open_keybinds_unavailable = [this] { _dialog_host._open_keybinds_unavailable_modal(); };
    cb.open_setting = [this](const std::string& kind) { _dialog_host._open_setting_modal(kind); };
    cb.open_about = [this] { _dialog_host._open_about_modal(); };
    cb.open_quick_start_guide = [this] { _dialog_host._open_quick_start_guide(); };
    cb.can_reset_counters = [this] { return _skin.can_reset_counters(); };
    cb.can_reset_size = [this] { return _skin.can_reset_size(); };
    cb.has_keybinds = [this] { return _keybinds.present(); };
    return cb;
}

// The first call always builds, since no snapshot is kept yet; after that only a snapshot that
// differs rebuilds. The returned reference is replaced by the next rebuild, so it must not be held
// across a later call.
const ui::MenuStructure& MenuBar::_kept_menu_structure() {
    ui::MenuSnapshot snap = _mb_menu_snapshot();
    if (!_kept_snapshot || !(*_kept_snapshot == snap)) {
        _kept_structure = ui::build_menu_structure(snap, _mb_menu_callbacks());
        _kept_snapshot = std::move(snap);
    }
    return _kept_structure;
}

// The kept rectangles are keyed on the font pointer and the text of every tab label; a change in
// the tab count, any label or the font measures all tabs again.
const std::vector<ui::Rect>& MenuBar::_kept_tab_rects(const ui::MenuStructure& structure) {
    bool same = _kept_tabs_font == _fonts._mb_font && _kept_tab_labels.size() == structure.size();
    for (std::size_t i = 0; same && i < structure.size(); ++i) same = _kept_tab_labels[i] == structure[i].label;
    if (!same) {
        _kept_tabs = tab_rects(structure);
        _kept_tabs_font = _fonts._mb_font;
        _kept_tab_labels.clear();
        for (const ui::MenuTab& tab : structure) _kept_tab_labels.push_back(tab.label);
    }
    return _kept_tabs;
}

bool MenuBar::_mb_keyinject_supported() {
    // The check touches the file system (access on /dev/uinput); the bar is drawn every pass it shows.
    const std::int64_t now = _clock.now_ns();
    // The first call always asks; afterwards the kept answer is reused until a full second has
    // passed, so a check at 5.2 s serves every call until 6.2 s.
    if (!_keyinject_checked_ns || now - *_keyinject_checked_ns >= 1'000'000'000) {
        _keyinject_ok = _keybinds.can_send_keys();
        _keyinject_checked_ns = now;
    }
    return _keyinject_ok;
}

bool MenuBar::_mb_should_show() {
    ui::BarVisibility v;
    v.dialog_open = _dialog_host.is_open();
    v.tab_open = _mb_open_idx.has_value();
    v.port_dd_open = _menubar._port_dd_open;
    v.dev_info_open = _menubar._dev_info_open;
    // An injected focus function takes precedence over the screen's own answer.
    v.mouse_focus = _mouse_focus ? _mouse_focus() : _screen.has_mouse_focus();
    {
        std::lock_guard lk(_shared.lock);
        v.progress_shown = _shared.progress.has_value();
        v.port_open = _shared.port_open;
    }
    // 32-bit tick counts, as the launch time is kept: the difference wraps correctly.
    v.elapsed_ms = static_cast<std::uint32_t>(static_cast<std::uint32_t>(_tick_ms()) - _mb_launch_ms);
    v.mouse_win_y = _screen.mouse_pos().second;
    return ui::mb_should_show(v);
}

// The structure is a local, and f.structure points at it only for the duration of the drawing
// call; the mouse is converted to GUI-layer coordinates before it is stored.
void MenuBar::_draw_menubar() {
    const ui::MenuStructure structure = _mb_menu_structure();
    ui::MenuBarFrame f;
    const ui::GuiLayer gui = _screen.layer();
    f.target = gui.target;
    f.gui_w = gui.gui_w;
    f.gui_h = gui.gui_h;
    const auto [mx, my] = _screen._to_gui_pos(_screen.mouse_pos());
    f.mouse = {mx, my};
    f.font = _fonts._mb_font;
    f.title_font = _fonts._dlg_title_font;
    f.structure = &structure;
    f.open_idx = _mb_open_idx;
    _read_facts(f.device, f.port);
    f.now_ns = _clock.now_ns();
    f.now_ms = _tick_ms();
    // No label of this menu names a settings toggle, so no item shows a check mark.
    ui::_draw_menubar(_menubar, f, _mb_bar_surf, _mb_bar_surf_w);
}

// Copies the fields in one hold, then strips the copied text after the lock is released, so the
// stripping never holds up the other threads.
void MenuBar::_read_facts(ui::DeviceFacts& device, ui::PortFacts& port) const {
    {
        std::lock_guard lk(_shared.lock);
        device.normal_mode = _shared.normal_mode;
        device.device_name = _shared.device_name;
        device.device_version = _shared.device_version;
        device.input_types = _shared.input_types;
        device.output_types = _shared.output_types;
        device.ctrl_type = _shared.ctrl_type;
        device.baud_rate = _shared.baud_rate;
        device.connected_since_ns = _shared.connected_since_ns;
        device.last_stream_pkt_ns = _shared.last_stream_pkt_ns;
        port.port_name = _shared.port_name;
        port.port_open = _shared.port_open;
        port.connected = _shared.connected;
        port.connecting = _shared.connecting;
        port.baud_rate = _shared.baud_rate;
    }
    for (std::string* s :
         {&device.device_name, &device.device_version, &device.input_types, &device.output_types, &device.ctrl_type})
        *s = std::string(util::ascii_strip(*s));
}

// The port list is refreshed before anything is copied, so the list in the look matches what a
// drawing made now would enumerate.
MenuBar::Look MenuBar::look() {
    ui::_refresh_port_list_if_due(_menubar, _tick_ms());
    const ui::MenuStructure& structure = _kept_menu_structure();
    Look l;
    l.font = _fonts._mb_font;
    l.title_font = _fonts._dlg_title_font;
    const ui::GuiLayer gui = _screen.layer();
    l.gui_w = gui.gui_w;
    l.gui_h = gui.gui_h;
    for (const ui::MenuTab& tab : structure) {
        Look::Tab& t = l.tabs.emplace_back();
        t.label = tab.label;
        for (const ui::MenuEntry& e : tab.entries)
            t.entries.push_back(e ? Look::Entry{false, e->label, e->enabled && e->enabled()} : Look::Entry{true, {}, false});
    }
    l.open_idx = _mb_open_idx;
    l.dev_info_open = _menubar._dev_info_open;
    l.port_dd_open = _menubar._port_dd_open;
    l.port_dd_scroll = _menubar._port_dd_scroll;
    l.port_list = _menubar._port_list;
    _read_facts(l.device, l.port);

    // The same tests the drawing makes, against the rectangles it last drew.
    const auto [mx, my] = _screen._to_gui_pos(_screen.mouse_pos());
    const std::vector<ui::Rect>& tabs = _kept_tab_rects(structure);
    // If rectangles overlap, the last tab that contains the pointer wins.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].contains(mx, my)) l.hover.tab = i;
    // An open index outside the structure's range yields no item hover and skips measuring items
    // altogether.
    if (_mb_open_idx && *_mb_open_idx >= 0 && *_mb_open_idx < static_cast<int>(structure.size())) {
        const std::vector<ui::Rect> items = item_rects(structure, *_mb_open_idx);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].contains(mx, my)) l.hover.item = i;
    }
    // With no badge rectangle recorded, the badge is never hovered.
    l.hover.badge = _menubar._dev_badge_rect && _menubar._dev_badge_rect->contains(mx, my);
    l.hover.port_widget = _menubar._port_dd_rect.contains(mx, my);
    // The raw position counts only while a drop-down or panel is open, so pointer moves within the
    // strip that change no hover leave two looks equal.
    if (l.port_dd_open || l.dev_info_open) l.hover.mouse = ui::Point{mx, my};
    // The clock enters the look only while the device panel is open; otherwise it stays 0 and does
    // not make successive looks differ.
    if (l.dev_info_open) l.hover.panel_now_ns = _clock.now_ns();
    return l;
}

// Tab rectangles depend on the structure and the bar font alone, which is what _kept_tab_rects
// keys on.
std::vector<ui::Rect> MenuBar::tab_rects(const ui::MenuStructure& structure) const {
    return ui::mb_tab_rects(structure, ui::measure_with(_fonts._mb_font));
}

// Item rectangles also depend on the GUI width, so they are measured again on every call rather
// than kept.
std::vector<ui::Rect> MenuBar::item_rects(const ui::MenuStructure& structure, int menu_idx) const {
    return ui::mb_item_rects(structure, menu_idx, _screen.gui_w(), ui::measure_with(_fonts._mb_font));
}

}  // namespace korvi::window
