// Menu structure, enabled rules, layout and visibility of the menu bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/menubar/menu.h"

namespace korvi::ui {
namespace {

// Every label is 8 pixels per byte wide.
int menu_label_width(std::string_view s) { return static_cast<int>(s.size()) * 8; }

// Stands in for the window: post and the open_* callbacks append to posted and opened, and the
// can_* and has_keybinds queries read the three flags at the moment they are called.
struct Recorder {
    std::vector<UiEvent> posted;
    std::vector<std::string> opened;
    bool counters = false, size_differs = false, engine = false;

    MenuCallbacks callbacks() {
        MenuCallbacks cb;
        cb.post = [this](UiEvent e) { posted.push_back(std::move(e)); };
        // Each opener returns a closure holding its own name, so opened records which callback ran
        // and in what order.
        auto opener = [this](std::string name) { return [this, name] { opened.push_back(name); }; };
        cb.open_menu_combo = opener("menu_combo");
        cb.open_fw_check = opener("fw_check");
        cb.open_skin = opener("skin");
        cb.reset_window_size = opener("reset_size");
        cb.open_skin_dirs = opener("skin_dirs");
        cb.open_keybinds = opener("keybinds");
        cb.open_keybinds_unavailable = opener("keybinds_unavailable");
        // Settings are told apart by key, so they are recorded as "setting:" plus that key.
        cb.open_setting = [this](const std::string& k) { opened.push_back("setting:" + k); };
        cb.open_about = opener("about");
        cb.open_quick_start_guide = opener("startup_help");
        cb.can_reset_counters = [this] { return counters; };
        cb.can_reset_size = [this] { return size_differs; };
        cb.has_keybinds = [this] { return engine; };
        return cb;
    }
};

// Separator entries are empty and skipped. An unknown label throws, so a renamed menu item fails
// the test loudly instead of matching nothing.
const MenuItem& find(const MenuStructure& s, const std::string& label) {
    for (const MenuTab& t : s)
        for (const MenuEntry& e : t.entries)
            if (e && e->label == label) return *e;
    throw std::runtime_error("no item " + label);
}
bool enabled(const MenuStructure& s, const std::string& label) { return find(s, label).enabled(); }

// The same five tabs, entry counts and separator positions must come out with every snapshot flag
// off and with every one on; no item is added or removed by state.
TEST(MenuStructure, ShapeIsFixedInEveryState) {
    Recorder r;
    for (bool on : {false, true}) {
        MenuSnapshot snap;
        snap.cap_has_menu = snap.normal_mode = snap.port_open = snap.cap_has_vpak = on;
        snap.keybinds_present = on;
        const MenuStructure s = build_menu_structure(snap, r.callbacks());
        ASSERT_EQ(s.size(), 5u);
        const std::vector<std::string> labels{"Device", "MemPak", "Skin", "Settings", "Help"};
        const std::vector<std::vector<int>> seps{{2, 4}, {2}, {2, 4}, {1, 3}, {2, 4}};
        const std::vector<std::size_t> counts{6, 5, 6, 6, 6};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(s[i].label, labels[i]);
            ASSERT_EQ(s[i].entries.size(), counts[i]);
            for (std::size_t k = 0; k < s[i].entries.size(); ++k) {
                // An entry without a value is a separator, and it must appear exactly at the
                // listed indices.
                const bool sep = std::find(seps[i].begin(), seps[i].end(), static_cast<int>(k)) != seps[i].end();
                EXPECT_EQ(!s[i].entries[k].has_value(), sep) << labels[i] << " " << k;
            }
        }
    }
}

// Rules shown by the rows: a live controller report means the menu counts as closed even when
// menu_open is set. Menu Combo also needs cap_has_menu_combo. Turning off show_adapter_menu,
// normal mode or the menu capability disables all three items.
TEST(MenuStructure, OpenCloseMenuAndDeviceRules) {
    struct Row {
        bool packet, menu_open, has_menu, show, normal, combo;
        bool open, close, menu_combo;
    };
    const Row rows[] = {
        {true, true, true, true, true, true, true, false, true},     // a live report beats menu_open
        {false, true, true, true, true, false, false, true, false},  // menu shown, no combination known
        {false, false, true, true, true, true, true, true, true},
        {false, false, true, false, true, true, false, false, false},  // show_adapter_menu off
        {false, false, true, true, false, true, false, false, false},  // not in normal mode
        {false, false, false, true, true, true, false, false, false},  // no menu capability
    };
    // One Recorder serves every row, since only enabled() is checked here and nothing reads what
    // it records.
    Recorder r;
    for (const Row& row : rows) {
        MenuSnapshot snap;
        snap.ctrl_packet_present = row.packet;
        snap.menu_open = row.menu_open;
        snap.cap_has_menu = row.has_menu;
        snap.show_adapter_menu = row.show;
        snap.normal_mode = row.normal;
        snap.cap_has_menu_combo = row.combo;
        const MenuStructure s = build_menu_structure(snap, r.callbacks());
        EXPECT_EQ(enabled(s, "Open Menu"), row.open);
        EXPECT_EQ(enabled(s, "Close Menu"), row.close);
        EXPECT_EQ(enabled(s, "Menu Combo"), row.menu_combo);
    }
}

TEST(MenuStructure, CapabilityAndLiveRules) {
    Recorder r;
    MenuSnapshot snap;
    // A default snapshot disables the capability and port items and the live-rule items, while the
    // skin, settings, help and exit items are always enabled.
    MenuStructure s = build_menu_structure(snap, r.callbacks());
    for (const char* label : {"Update Firmware", "Read N64 MemPak", "Write N64 MemPak", "Read Virtual MemPak",
                              "Write Virtual MemPak", "Reset Counters", "Reset Size", "Keybindings"})
        EXPECT_FALSE(enabled(s, label)) << label;
    for (const char* label : {"Select Skin", "Reload Skins", "Skin Search Dirs", "Deadzones", "Advanced Settings",
                              "About", "Quick Start Guide", "Check for Updates", "Exit Korvi"})
        EXPECT_TRUE(enabled(s, label)) << label;

    // An open port with the N64-pak capability enables Update Firmware and Write N64 MemPak, but
    // not the virtual-pak items, which need their own capability.
    snap.port_open = snap.cap_has_n64pak = true;
    s = build_menu_structure(snap, r.callbacks());
    EXPECT_TRUE(enabled(s, "Update Firmware"));
    EXPECT_TRUE(enabled(s, "Write N64 MemPak"));
    EXPECT_FALSE(enabled(s, "Read Virtual MemPak"));

    // Live rules follow the window after the build.
    r.counters = r.size_differs = r.engine = true;
    // No rebuild happens here: enabled() asks the Recorder's callbacks again, so the new flag
    // values take effect at once.
    EXPECT_TRUE(enabled(s, "Reset Counters"));
    EXPECT_TRUE(enabled(s, "Reset Size"));
    EXPECT_TRUE(enabled(s, "Keybindings"));
}

// The label names the backend whenever one is given, and enabled follows the engine flag. The
// action opens the real editor only when the engine is present and injection is supported, and
// opens keybinds_unavailable otherwise.
TEST(MenuStructure, KeybindingLabelAndAction) {
    struct Row {
        std::string backend;
        bool engine, supported;
        std::string label, opens;
    };
    const Row rows[] = {
        {"uinput", true, true, "Keybindings (via uinput)", "keybinds"},
        {"", true, false, "Keybindings", "keybinds_unavailable"},
        {"SendInput", false, true, "Keybindings (via SendInput)", "keybinds_unavailable"},
    };
    // A fresh Recorder for each row means opened holds only that row's single call.
    for (const Row& row : rows) {
        Recorder r;
        r.engine = row.engine;
        MenuSnapshot snap;
        snap.backend_label = row.backend;
        snap.keybinds_present = row.engine;
        snap.keyinject_supported = row.supported;
        const MenuStructure s = build_menu_structure(snap, r.callbacks());
        // Keybindings is the third entry of the Settings tab.
        const MenuItem& item = *s[3].entries[2];
        EXPECT_EQ(item.label, row.label);
        EXPECT_EQ(item.enabled(), row.engine);
        // Every branch reports done, so the result alone cannot show which dialog was opened; that
        // is why opened is compared below.
        EXPECT_EQ(item.action(), MenuResult::done);
        EXPECT_EQ(r.opened, std::vector<std::string>{row.opens});
    }
}

// An action runs even when its item is disabled: Reset Counters is off in the default snapshot,
// yet its action still posts reset_counters.
TEST(MenuStructure, ActionsPostTheirEvents) {
    Recorder r;
    const MenuStructure s = build_menu_structure({}, r.callbacks());
    for (const char* label : {"Open Menu", "Close Menu", "Write N64 MemPak", "Read Virtual MemPak", "Reload Skins",
                              "Reset Counters", "Check for Updates", "Exit Korvi"})
        EXPECT_EQ(find(s, label).action(), MenuResult::done);
    // Events are compared in call order, so each label must post exactly one event of the matching
    // kind and payload.
    const std::vector<UiEvent> want{
        {UiEventKind::cmd, UiCmd{command_bytes("MenuOpen"), {}}},
        {UiEventKind::cmd, UiCmd{command_bytes("MenuClose"), {}}},
        {UiEventKind::pak_dialog, UiPakDialog{"WriteN64Pak", "write"}},
        {UiEventKind::pak_dialog, UiPakDialog{"ReadVirtualPak", "read"}},
        {UiEventKind::skin_dirs_refresh, {}},
        {UiEventKind::reset_counters, {}},
        {UiEventKind::check_app_update, {}},
        {UiEventKind::exit_app, {}},
    };
    EXPECT_EQ(r.posted, want);
    // These items open dialogs through callbacks instead of posting events; their results are not
    // checked.
    for (const char* label : {"Menu Combo", "Update Firmware", "Select Skin", "Reset Size", "Skin Search Dirs",
                              "Deadzones", "Advanced Settings", "About", "Quick Start Guide"})
        find(s, label).action();
    const std::vector<std::string> opened{"menu_combo", "fw_check",         "skin",           "reset_size", "skin_dirs",
                                          "setting:deadzones", "setting:advanced", "about", "startup_help"};
    EXPECT_EQ(r.opened, opened);
}

TEST(MenuLayout, TabsAndDropDown) {
    // Each tab is its label width plus 24 and 22 high. Here 40 gives 64 and 56 gives 80, and tabs
    // sit side by side from x 0, so the second starts at 64.
    const MenuStructure two{{"AAAAA", {}}, {"BBBBBBB", {}}};  // 40 and 56 pixels
    EXPECT_EQ(mb_tab_rects(two, menu_label_width), (std::vector<Rect>{{0, 0, 64, 22}, {64, 0, 80, 22}}));

    MenuItem a{"A", {}, {}};
    // Items are 22 high and a separator is 9 high. The drop-down starts at y 26 and is 200 wide,
    // so the rects stack at 26, 48, 70 (separator), then 79.
    const MenuStructure s{{"T", {a, a, std::nullopt, a}}};
    EXPECT_EQ(mb_item_rects(s, 0, 800, menu_label_width),
              (std::vector<Rect>{{0, 26, 200, 22}, {0, 48, 200, 22}, {0, 70, 200, 9}, {0, 79, 200, 22}}));
    // A tab with no entries gives no item rects.
    EXPECT_TRUE(mb_item_rects(s, 1, 800, menu_label_width).empty());

    // A tab far right moves its drop-down left to end at the layer's edge.
    const MenuStructure far{{std::string(88, 'x'), {}}, {"T", {a}}};  // tab 1 at x 728
    // Tab 1 starts at 88 * 8 + 24 = 728, and 728 + 200 would pass 800, so the drop-down moves to
    // 800 - 200 = 600.
    EXPECT_EQ(mb_item_rects(far, 1, 800, menu_label_width)[0].x, 600);
    const MenuStructure near{{std::string(10, 'x'), {}}, {"T", {a}}};  // tab 1 at x 104
    // Tab 1 starts at 10 * 8 + 24 = 104, and 104 + 200 fits within 800, so the drop-down stays
    // under its tab.
    EXPECT_EQ(mb_item_rects(near, 1, 800, menu_label_width)[0].x, 104);
    // The bottom edge of an item belongs to the next entry.
    const auto rects = mb_item_rects(s, 0, 800, menu_label_width);
    // Item 0 spans y 26 to 47, so y 48 is item 1's top edge.
    EXPECT_FALSE(rects[0].contains(10, 48));
    EXPECT_TRUE(rects[1].contains(10, 48));
}

// The base state hides the bar: focus held, port open, 10 s after start, pointer at y 300. Each
// row changes one or two fields from that state.
TEST(MenuVisibility, Table) {
    struct Row {
        const char* what;
        BarVisibility v;
        bool shown;
    };
    BarVisibility base;
    base.mouse_focus = true;
    base.port_open = true;
    base.elapsed_ms = 10'000;
    base.mouse_win_y = 300;
    // Builds a row as a copy of base with f applied, so each row differs from base only in what
    // its lambda sets.
    auto with = [&](auto f) {
        BarVisibility v = base;
        f(v);
        return v;
    };
    const Row rows[] = {
        {"idle, pointer low", base, false},
        {"dialog over an open tab", with([](auto& v) { v.dialog_open = v.tab_open = true; }), false},
        {"progress overlay over an open dropdown", with([](auto& v) { v.progress_shown = v.port_dd_open = true; }), false},
        {"tab open, no focus", with([](auto& v) { v.tab_open = true; v.mouse_focus = false; }), true},
        {"panel open", with([](auto& v) { v.dev_info_open = true; }), true},
        {"port closed", with([](auto& v) { v.port_open = false; }), true},
        {"port closed, no focus", with([](auto& v) { v.port_open = false; v.mouse_focus = false; }), false},
        {"2.999 s after start", with([](auto& v) { v.elapsed_ms = 2999; }), true},
        {"3.000 s after start", with([](auto& v) { v.elapsed_ms = 3000; }), false},
        {"pointer at y 29", with([](auto& v) { v.mouse_win_y = 29; }), true},
        {"pointer at y 30", with([](auto& v) { v.mouse_win_y = 30; }), false},
    };
    // The rows show these rules: a dialog or progress overlay hides the bar even over an open tab
    // or drop-down. An open tab or panel shows it without focus. A closed port shows it only with
    // focus. The first 3000 ms and a pointer above y 30 also show it.
    for (const Row& r : rows) EXPECT_EQ(mb_should_show(r.v), r.shown) << r.what;
}

}  // namespace
}  // namespace korvi::ui
