/*
 * Builds the five-tab menu from a snapshot and a set of callbacks, and lays it out.
 * build_menu_structure wraps every action so that it returns MenuResult::done. Each enabled rule
 * is either a value fixed at build time or a live callback that is read each time it is asked.
 * mb_tab_rects places the tabs left to right, and mb_item_rects reuses it to find the open tab's x
 * before stacking that tab's entries below the bar. mb_should_show decides from a BarVisibility
 * whether the bar appears this frame.
 */
#include "ui/menubar/menu.h"

#include <algorithm>

#include "render/constants.h"

namespace korvi::ui {

using render::MB_DROP_PAD_Y;
using render::MB_DROP_W;
using render::MB_H;
using render::MB_HOVER_Y;
using render::MB_ITEM_H;
using render::MB_SEP_H;
using render::MB_SHOW_SEC;
using render::MB_TAB_PAD_X;

// Copies each character of the name as one byte, with no terminator added.
Bytes command_bytes(std::string_view name) { return Bytes(name.begin(), name.end()); }

namespace {

// Lets a void callback serve as a menu action; an empty callback does nothing but still reports
// done.
std::function<MenuResult()> doing(std::function<void()> f) {
    return [f = std::move(f)] {
        if (f) f();
        return MenuResult::done;
    };
}

// The value is captured now, so later snapshot changes reach the item only through a rebuild.
std::function<bool()> fixed(bool value) {
    return [value] { return value; };
}

// f is called on every check; an empty f leaves the item disabled for as long as this structure
// lives.
std::function<bool()> live(std::function<bool()> f) {
    return [f = std::move(f)] { return f ? f() : false; };
}

MenuEntry item(std::string label, std::function<MenuResult()> action, std::function<bool()> enabled) {
    return MenuItem{std::move(label), std::move(action), std::move(enabled)};
}

}  // namespace

MenuStructure build_menu_structure(const MenuSnapshot& snap, const MenuCallbacks& cb) {
    // Open Menu, Close Menu and Menu Combo all need the capability, the setting and normal mode
    // together.
    const bool menu_cmds_ok = snap.cap_has_menu && snap.show_adapter_menu && snap.normal_mode;
    // A live controller report beats menu_open.
    bool open_ok = menu_cmds_ok;
    bool close_ok = menu_cmds_ok;
    // Example: with menu_cmds_ok true and both ctrl_packet_present and menu_open true, open_ok
    // stays true and close_ok becomes false; menu_open is consulted only when no packet is
    // present.
    if (snap.ctrl_packet_present)
        close_ok = false;
    else if (snap.menu_open)
        open_ok = false;

    // Both flags must hold for the item to run open_keybinds, otherwise it runs
    // open_keybinds_unavailable; whether the item is enabled is decided separately by the live
    // has_keybinds rule.
    const bool keybinds_ok = snap.keybinds_present && snap.keyinject_supported;
    const std::string keybinds_label =
        snap.backend_label.empty() ? std::string("Keybindings") : "Keybindings (via " + snap.backend_label + ")";

    // cb.post is copied into the closure, and each event is captured by value and posted only when
    // its item runs; an empty post makes the item a no-op that still closes.
    auto post = [post = cb.post](UiEvent e) {
        return doing([post, e = std::move(e)] {
            if (post) post(e);
        });
    };
    // send and pak hold post by reference only while building; the closures they return carry
    // their own copies.
    auto send = [&post](std::string_view name) {
        return post(UiEvent{UiEventKind::cmd, UiCmd{command_bytes(name), {}}});
    };
    auto pak = [&post](std::string prefix, std::string mode) {
        return post(UiEvent{UiEventKind::pak_dialog, UiPakDialog{std::move(prefix), std::move(mode)}});
    };
    const auto always = fixed(true);

    // Separators (nullopt) keep their slot, so entry indexes here match the rectangles from
    // mb_item_rects.
    MenuStructure s;
    s.push_back({"Device",
                 {item("Open Menu", send("MenuOpen"), fixed(open_ok)),
                  item("Close Menu", send("MenuClose"), fixed(close_ok)), std::nullopt,
                  item("Menu Combo", doing(cb.open_menu_combo), fixed(menu_cmds_ok && snap.cap_has_menu_combo)),
                  std::nullopt, item("Update Firmware", doing(cb.open_fw_check), fixed(snap.port_open))}});
    s.push_back({"MemPak",
                 {item("Read N64 MemPak", pak("ReadN64Pak", "read"), fixed(snap.cap_has_n64pak)),
                  item("Write N64 MemPak", pak("WriteN64Pak", "write"), fixed(snap.cap_has_n64pak)), std::nullopt,
                  item("Read Virtual MemPak", pak("ReadVirtualPak", "read"), fixed(snap.cap_has_vpak)),
                  item("Write Virtual MemPak", pak("WriteVirtualPak", "write"), fixed(snap.cap_has_vpak))}});
    s.push_back({"Skin",
                 {item("Select Skin", doing(cb.open_skin), always),
                  item("Reload Skins", post(UiEvent{UiEventKind::skin_dirs_refresh, {}}), always), std::nullopt,
                  item("Reset Counters", post(UiEvent{UiEventKind::reset_counters, {}}), live(cb.can_reset_counters)),
                  std::nullopt, item("Reset Size", doing(cb.reset_window_size), live(cb.can_reset_size))}});
    s.push_back({"Settings",
                 {item("Skin Search Dirs", doing(cb.open_skin_dirs), always), std::nullopt,
                  item(keybinds_label, doing(keybinds_ok ? cb.open_keybinds : cb.open_keybinds_unavailable),
                       live(cb.has_keybinds)),
                  std::nullopt,
                  item("Deadzones", doing([f = cb.open_setting] { if (f) f("deadzones"); }), always),
                  item("Advanced Settings", doing([f = cb.open_setting] { if (f) f("advanced"); }), always)}});
    s.push_back({"Help",
                 {item("About", doing(cb.open_about), always),
                  item("Quick Start Guide", doing(cb.open_quick_start_guide), always), std::nullopt,
                  item("Check for Updates", post(UiEvent{UiEventKind::check_app_update, {}}), always), std::nullopt,
                  item("Exit Korvi", post(UiEvent{UiEventKind::exit_app, {}}), always)}});
    return s;
}

std::vector<Rect> mb_tab_rects(const MenuStructure& structure, const TextMeasure& measure) {
    std::vector<Rect> out;
    out.reserve(structure.size());
    int x = 0;
    for (const MenuTab& tab : structure) {
        // Without a measure function each tab is only its two paddings wide.
        const int w = (measure ? measure(tab.label) : 0) + 2 * MB_TAB_PAD_X;
        out.push_back({x, 0, w, MB_H});
        x += w;
    }
    return out;
}

std::vector<Rect> mb_item_rects(const MenuStructure& structure, int menu_idx, int gui_w, const TextMeasure& measure) {
    std::vector<Rect> out;
    // An index that names no tab yields an empty list instead of indexing out of range.
    if (menu_idx < 0 || menu_idx >= static_cast<int>(structure.size())) return out;
    const Rect tab = mb_tab_rects(structure, measure)[static_cast<std::size_t>(menu_idx)];
    // A tab closer than MB_DROP_W to the right edge has its drop-down moved left so that the
    // drop-down ends at gui_w.
    const int drop_x = std::min(tab.x, gui_w - MB_DROP_W);
    int y = MB_H + MB_DROP_PAD_Y;
    for (const MenuEntry& e : structure[static_cast<std::size_t>(menu_idx)].entries) {
        // Items take MB_ITEM_H and separators MB_SEP_H, so y is a running sum starting below the
        // bar's top padding.
        const int h = e ? MB_ITEM_H : MB_SEP_H;
        out.push_back({drop_x, y, MB_DROP_W, h});
        y += h;
    }
    return out;
}

bool mb_should_show(const BarVisibility& v) {
    // Rules are checked in order and the first match wins, so a dialog or the progress overlay
    // hides the bar even with a tab open.
    if (v.dialog_open || v.progress_shown) return false;
    if (v.tab_open) return true;
    if (v.port_dd_open || v.dev_info_open) return true;
    // Without mouse focus the bar shows only while one of its parts is open.
    if (!v.mouse_focus) return false;
    // With focus and no port open, the bar always shows.
    if (!v.port_open) return true;
    // Example: elapsed_ms 1500 is 1.5 s; once MB_SHOW_SEC has passed, the bar shows only while the
    // pointer's window y is above MB_HOVER_Y.
    if (static_cast<double>(v.elapsed_ms) / 1000.0 < MB_SHOW_SEC) return true;
    return v.mouse_win_y < MB_HOVER_Y;
}

}  // namespace korvi::ui
