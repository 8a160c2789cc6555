// Port list order and refresh, dropdown bands, type counts, durations, device
// pictures sized by group, and the badge and panel geometry.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_host.h"
#include "support/test_paths.h"
#include "ui/menubar/device_info.h"
#include "ui/menubar/port_dropdown.h"

namespace korvi::ui {
namespace {

// Measures text at 8 pixels per character, so the badge widths below can be worked out by hand.
int fake_width(std::string_view s) { return static_cast<int>(s.size()) * 8; }

// Feeds the names through _refresh_port_list with empty descriptions at time 5 and returns the
// list it built.
std::vector<std::string> listed(std::vector<std::string> names) {
    PortListState s;
    std::vector<PortInfo> ports;
    for (auto& n : names) ports.push_back({n, ""});
    _refresh_port_list(s, [&] { return ports; }, 5);
    return s._port_list;
}

// Digit runs compare by value, so COM2 comes before COM10 and COM0010. ttyUSB names come before
// ttyACM names, and lowercase ttyusb0 sorts after ttyUSB3. Names are trimmed, blank ones dropped
// and duplicates merged; a 30-digit run sorts last without overflowing.
TEST(PortList, NaturalOrderAndGroups) {
    struct Row {
        std::vector<std::string> in, out;
    };
    const std::string long_run = "COM" + std::string(30, '9');
    const Row rows[] = {
        {{"COM10", "COM2", "COM1"}, {"COM1", "COM2", "COM10"}},
        {{"/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyUSB2"}, {"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0"}},
        {{"/dev/ttyusb0", "/dev/ttyUSB3"}, {"/dev/ttyUSB3", "/dev/ttyusb0"}},
        {{"COM1A", "COM1"}, {"COM1", "COM1A"}},
        {{" COM3 ", "COM3", "", "   "}, {"COM3"}},
        {{long_run, "COM2", "COM0010"}, {"COM2", "COM0010", long_run}},  // digit runs never overflow
    };
    for (const Row& r : rows) EXPECT_EQ(listed(r.in), r.out);
    // The key ignores letter case and leading zeros.
    EXPECT_EQ(_natural_port_key("com3"), _natural_port_key("COM3"));
    EXPECT_EQ(_natural_port_key("COM007"), _natural_port_key("COM7"));
}

// Built-in UARTs are set aside on POSIX only; a Windows name is always usable.
TEST(PortList, LikelyUsablePortsByPathFlavor) {
    // On POSIX only ttyS followed by digits counts as built-in; bare /dev/ttyS and /dev/ttySAC0
    // stay usable.
    struct Row {
        const char* device;
        PathFlavor flavor;
        bool usable;
    };
    const Row rows[] = {
        {"/dev/ttyS0", PathFlavor::posix, false},    {"/dev/ttyS12", PathFlavor::posix, false},
        {"/dev/ttyS", PathFlavor::posix, true},      {"/dev/ttySAC0", PathFlavor::posix, true},
        {"/dev/ttyUSB0", PathFlavor::posix, true},   {"/dev/ttyACM1", PathFlavor::posix, true},
        {"/dev/ttyS0", PathFlavor::windows, true},   {"COM1", PathFlavor::windows, true},
        {"COM1", PathFlavor::posix, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(_is_likely_usable_port(r.device, r.flavor), r.usable)
            << r.device << (r.flavor == PathFlavor::windows ? " (windows)" : " (posix)");
}

TEST(PortList, RefreshClampsScrollAndKeepsListWhenListingFails) {
    PortListState s;
    s._port_dd_scroll = 8;
    s._port_dd_visible_rows = 4;
    std::vector<PortInfo> ports;
    for (int i = 0; i < 6; ++i) ports.push_back({"COM" + std::to_string(i), ""});
    _refresh_port_list(s, [&] { return ports; }, 1234);
    EXPECT_EQ(s._port_list.size(), 6u);
    EXPECT_EQ(s._port_list_ms, 1234);
    // Six ports with four visible rows allow at most 6 - 4 = 2 rows of scroll, so 8 clamps to 2;
    // the refresh time is stored.
    EXPECT_EQ(s._port_dd_scroll, 2);
    // A lister that throws leaves the previous six ports in place.
    _refresh_port_list(s, []() -> std::vector<PortInfo> { throw std::runtime_error("no"); }, 2000);
    EXPECT_EQ(s._port_list.size(), 6u);
}

// The drop-down is 200 wide and right-aligned with the 175-wide widget at 613, giving x 588 for an
// 800 window. The closed height is 30 for one row plus 22 for each extra row, and the open state
// adds 31 for Disconnect. Max scroll is ports minus visible rows: 40 - 2 = 38. The scroll passed
// in, 100, is clamped to that maximum.
TEST(PortDropdown, LayoutTable) {
    struct Row {
        int gui_h;
        std::size_t ports;
        bool open;
        int rows, height, max_scroll;
    };
    const Row rows[] = {
        {560, 0, false, 1, 30, 0},  // "No ports found" only
        {560, 0, true, 1, 61, 0},   // with Disconnect below it
        {560, 3, true, 3, 105, 0},
        {100, 40, false, 2, 52, 38},  // however low the layer, one row at least
        {10, 40, true, 1, 61, 39},
    };
    for (const Row& r : rows) {
        const PortDropLayout l = port_drop_layout(800, r.gui_h, r.ports, r.open, 100);
        EXPECT_EQ(l.visible_rows, r.rows);
        EXPECT_EQ(l.drop, (Rect{613 + 175 - 200, 22, 200, r.height}));
        EXPECT_EQ(l.max_scroll, r.max_scroll);
        EXPECT_EQ(l.scroll, r.max_scroll);
    }
    EXPECT_EQ(port_widget_x(800), 613);
}

// Rows start 4 pixels below the top at 26 and are 22 high, so 60 falls in row (60 - 26) / 22 = 1
// and 135 in row 4. The band 136 to 144 separates them from Disconnect, which runs from 145 to the
// bottom edge at 170. A scroll of 3 adds 3 to the index, and a row past the port count hits
// nothing.
TEST(PortDropdown, BandsOfAPanelWithFiveRows) {
    const Rect drop{588, 22, 200, 149};
    struct Row {
        int my_g;
        bool open;
        int scroll;
        std::size_t ports;
        PortDropHit::Kind kind;
        std::size_t index;
    };
    const Row rows[] = {
        {25, true, 0, 5, PortDropHit::nothing, 0},  // top inset
        {26, true, 0, 5, PortDropHit::row, 0},
        {60, true, 0, 5, PortDropHit::row, 1},
        {135, true, 0, 5, PortDropHit::row, 4},
        {136, true, 0, 5, PortDropHit::nothing, 0},  // separator band
        {144, true, 0, 5, PortDropHit::nothing, 0},
        {145, true, 0, 5, PortDropHit::disconnect, 0},
        {170, true, 0, 5, PortDropHit::disconnect, 0},  // bottom inset counts too
        {145, false, 0, 5, PortDropHit::nothing, 0},    // the port closed since the frame
        {30, true, 3, 8, PortDropHit::row, 3},           // scrolled
        {120, true, 0, 3, PortDropHit::nothing, 0},     // past a list that shrank
        {30, true, 0, 0, PortDropHit::nothing, 0},      // "No ports found"
    };
    for (const Row& r : rows) {
        const PortDropHit h = port_drop_hit(drop, 5, r.scroll, r.ports, r.open, r.my_g);
        EXPECT_EQ(h.kind, r.kind) << r.my_g;
        if (r.kind == PortDropHit::row) {
            EXPECT_EQ(h.index, r.index) << r.my_g;
        }
    }
}

TEST(PortWidget, StateTable) {
    // The fourth flag alone adds " (Waiting...)" in both rows. With it clear, the second and third
    // flags choose between the two label colours. A default look shows "Connect to ..." with no
    // dot.
    EXPECT_EQ(port_widget_look({"COM3", true, false, true}).label, "COM3 (Waiting...)");
    EXPECT_EQ(port_widget_look({"COM3", true, true, true}).label, "COM3 (Waiting...)");
    const auto connected = port_widget_look({"COM3", true, true, false});
    EXPECT_EQ(connected.label, "COM3");
    EXPECT_EQ(connected.label_color, (Rgb{195, 240, 195}));
    const auto chosen = port_widget_look({"COM3", false, false, false});
    EXPECT_EQ(chosen.label, "COM3");
    EXPECT_EQ(chosen.label_color, (Rgb{200, 190, 130}));
    const auto none = port_widget_look({});
    EXPECT_EQ(none.label, "Connect to ...");
    EXPECT_FALSE(none.dot);
}

// Names are trimmed and uppercased, and the entries come back ordered by name. A missing or
// non-integer count such as x, 2.5 or 2:3 means 1, while a leading + is accepted. Zero, negative
// or nameless entries are dropped. Repeated names add up, as in 1 + 2 = 3 for GC. Huge values and
// sums stop at TYPE_COUNT_MAX.
TEST(TypeCounts, Parsing) {
    struct Row {
        std::string text;
        TypeCounts want;
    };
    const Row rows[] = {
        {"N64:1,GC:2,WCC", {{"N64", 1}, {"GC", 2}, {"WCC", 1}}},
        {"snes, nes:2 ,GC:x", {{"GC", 1}, {"NES", 2}, {"SNES", 1}}},
        {"GC:1,gc:2", {{"GC", 3}}},
        {"GC:2:3", {{"GC", 1}}},
        {"GC:0,N64:-1", {}},
        {":3", {}},
        {"", {}},
        {"WCC:3,N64", {{"N64", 1}, {"WCC", 3}}},
        {"X1,GC", {{"GC", 1}, {"X1", 1}}},
        {" gc : 2 ", {{"GC", 2}}},
        {"GC:+3", {{"GC", 3}}},
        {"GC:2.5", {{"GC", 1}}},
        {"GC:99999999999999999999999", {{"GC", TYPE_COUNT_MAX}}},  // saturates, capped
        {"GC:9000,GC:9000", {{"GC", TYPE_COUNT_MAX}}},
    };
    for (const Row& r : rows) EXPECT_EQ(_parse_type_counts(r.text), r.want) << r.text;
}

TEST(DeviceText, DurationsAndKeys) {
    const std::int64_t s = 1'000'000'000;
    // Nanoseconds are floored to whole seconds, and a negative value shows as 0s. Days, hours and
    // minutes appear only when non-zero, while seconds always appear, so 3600 s is "1h 0s" and
    // 90061 s is "1d 1h 1m 1s".
    const std::pair<std::int64_t, std::string> durations[] = {
        {999'999'999, "0s"}, {59 * s, "59s"}, {61 * s, "1m 1s"}, {3600 * s, "1h 0s"}, {86405 * s, "1d 5s"},
        {90061 * s, "1d 1h 1m 1s"}, {86400 * s, "1d 0s"}, {3630 * s, "1h 30s"}, {-5, "0s"}};
    for (const auto& [ns, text] : durations) EXPECT_EQ(_format_duration(ns), text);
    // Trims the name and maps it to its short key; "wii" has no key, yet its icon path uses WCC;
    // an empty type has no icon.
    EXPECT_EQ(_ctrl_type_to_key(" GameCube "), "GC");
    EXPECT_EQ(_ctrl_type_to_key("wii"), "");
    EXPECT_EQ(_ctrl_icon_path("wii"), "images/controllers/WCC.png");
    EXPECT_EQ(_ctrl_icon_path("gamecube"), "images/controllers/GC.png");
    EXPECT_EQ(_ctrl_icon_path(""), std::nullopt);
}

class DevIconsTest : public ::testing::Test {
protected:
    // SDL must be initialised before IMG_SavePNG in picture() can write a file.
    void SetUp() override { testing::init_sdl_for_tests(); }
    void picture(const std::string& rel, int w, int h) {
        std::filesystem::create_directories((tmp / rel).parent_path());
        auto s = testing::make_argb_surface(w, h, {200, 10, 10, 255});
        ASSERT_EQ(IMG_SavePNG(s.get(), (tmp / rel).string().c_str()), 0);
    }
    testing::TempDir tmp;
    // Resolves relative paths into tmp; tmp is declared first, so it exists before icons can use
    // it.
    DevIcons icons{[this](std::string_view rel) { return (tmp / std::string(rel)).string(); }};
};

TEST_F(DevIconsTest, GroupScalingAndFailures) {
    picture("g/a.png", 60, 84);
    picture("g/b.png", 41, 50);
    const std::vector<std::string> group{"g/a.png", "g/b.png", "g/missing.png"};
    // The group shares one scale set by its 84-high picture: 42 / 84 = 0.5, so 60x84 becomes 30x42
    // and 41x50 becomes 20x25. A missing picture gets the full 42x42 box.
    EXPECT_EQ(icons._scaled_size_for_group("g/a.png", "g", group, 42), (Size{30, 42}));
    EXPECT_EQ(icons._scaled_size_for_group("g/b.png", "g", group, 42), (Size{20, 25}));  // 20.5 rounds to 20
    EXPECT_EQ(icons._scaled_size_for_group("g/missing.png", "g", group, 42), (Size{42, 42}));
    EXPECT_EQ(icons._load_dev_icon("g/missing.png", 42, 42), nullptr);
    SDL_Surface* a = icons._load_dev_icon("g/a.png", 30, 42);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->w, 30);
    const std::size_t reads = icons.file_reads();
    EXPECT_EQ(icons._load_dev_icon("g/a.png", 30, 42), a);  // cached, also the failure
    EXPECT_EQ(icons._load_dev_icon("g/missing.png", 42, 42), nullptr);
    // The second round of loads reads no files: both the surface and the failure came from the
    // cache.
    EXPECT_EQ(icons.file_reads(), reads);
}

TEST_F(DevIconsTest, StripSkipsFailedPicturesAndShowsNA) {
    testing::Fakes<testing::FakeGui> host;
    picture("g/a.png", 60, 84);
    auto panel = testing::make_argb_surface(300, 200);
    const std::vector<std::string> group{"g/a.png"};
    const TooltipMap tips{{"g/a.png", "A tip"}};
    auto r = _draw_icon_strip(panel.get(), icons, host.fonts()._mb_font, 10, 10, {}, "g", group, 42, 50, 200,
                              Point{20, 20}, &tips);
    // Ends one tile line lower: start 10 plus a 50-high tile plus 20 of spacing.
    EXPECT_EQ(r.end_y, 10 + 50 + 20);
    EXPECT_FALSE(r.hover_tip);
    r = _draw_icon_strip(panel.get(), icons, host.fonts()._mb_font, 10, 10,
                         {{"g/missing.png", 1, false}, {"g/a.png", 2, true}}, "g", group, 42, 50, 200, Point{20, 20},
                         &tips);
    EXPECT_EQ(r.hover_tip, "A tip");  // the failed picture took no tile
    // A pointer on a tile's right edge is outside it; a strip narrower than a tile wraps at once.
    r = _draw_icon_strip(panel.get(), icons, host.fonts()._mb_font, 10, 10, {{"g/a.png", 1, false}}, "g", group, 42,
                         50, 40, Point{60, 100}, &tips);
    // With a strip 40 wide, narrower than a 50 tile, the one item drops to a second 70-high line,
    // so the strip ends at 10 + 2 * 70.
    EXPECT_EQ(r.end_y, 10 + 2 * 70);
    EXPECT_FALSE(r.hover_tip);
}

TEST(Tooltip, BoxStaysInsideThePanel) {
    // Below the pointer the box sits 12 right and 12 down, sized 16 wider and 10 taller than the
    // 40x16 text. Near the right edge it moves left and up so it stays inside 620x198.
    EXPECT_EQ(tooltip_box({40, 16}, {100, 40}, 620, 198), (Rect{112, 52, 56, 26}));  // below the pointer
    EXPECT_EQ(tooltip_box({40, 16}, {600, 120}, 620, 198), (Rect{556, 84, 56, 26}));
}

TEST(Badge, Geometry) {
    DeviceFacts f;
    f.normal_mode = true;
    f.device_name = "Pad";
    f.device_version = "1.2";
    const std::vector<Rect> tabs{{0, 0, 100, 22}};
    auto b = badge_layout(f, tabs, 800, fake_width, 15);
    ASSERT_TRUE(b);
    // Width 124 is "Pad" at 24, the separator at 40, "FW 1.2" at 48 and 12 of padding; the box
    // ends at x 605, is 18 high and sits at y 2.
    EXPECT_EQ(b->rect, (Rect{605 - (24 + 40 + 48 + 12), 2, 24 + 40 + 48 + 12, 18}));
    EXPECT_EQ(b->separator, "  |  ");

    // With no firmware text the separator disappears, an empty name shows "Adapter", and outside
    // normal mode there is no badge at all.
    f.device_version.clear();
    b = badge_layout(f, tabs, 800, fake_width, 15);
    EXPECT_EQ(b->separator, "");
    f.device_name.clear();
    f.device_version = "1.2";
    EXPECT_EQ(badge_layout(f, tabs, 800, fake_width, 15)->name, "Adapter");
    f.normal_mode = false;
    EXPECT_FALSE(badge_layout(f, tabs, 800, fake_width, 15));

    // Room between the last tab and the widget: 79 hides it, 80 shows it.
    f.normal_mode = true;
    EXPECT_FALSE(badge_layout(f, {{0, 0, 200 - 10 - 1 + 1, 22}}, 200 + 79 + 195, fake_width, 15));
    EXPECT_TRUE(badge_layout(f, {{0, 0, 190, 22}}, 200 + 80 + 195, fake_width, 15));
    // A name budget below 40 drops the firmware text.
    f.device_name = std::string(20, 'n');
    f.device_version = "v";  // "FW v" 32 + separator 40 = 72; inner 68 -> budget -4
    b = badge_layout(f, {{0, 0, 190, 22}}, 200 + 80 + 195, fake_width, 15);
    EXPECT_EQ(b->firmware, "");
    // The squeezed name keeps five letters plus "...", 64 pixels wide.
    EXPECT_EQ(b->name, "nnnnn...");
}

TEST(Panel, GeometryAndStrips) {
    // The 620x198 panel at y 28 is right-aligned with the badge where room allows, as at 1200
    // where both end at 1005. Otherwise it is pushed to x 9 and, at width 600, narrowed to 600 -
    // 18.
    EXPECT_EQ(device_panel_rect({481, 2, 124, 18}, 800), (Rect{9, 28, 620, 198}));
    EXPECT_EQ(device_panel_rect({381, 2, 24, 18}, 600), (Rect{9, 28, 582, 198}));
    EXPECT_EQ(device_panel_rect({900, 2, 105, 18}, 1200), (Rect{385, 28, 620, 198}));

    DeviceFacts f;
    // XX is not a known type, so only two controller entries remain.
    f.input_types = "N64:1,GC:2,XX:4";
    f.output_types = "GC:1,WCC:1";
    f.ctrl_type = "n64";
    const std::int64_t now = 10'000'000'000;
    // A packet 1.9 s old marks the n64 entry live and highlighted; at 2.0 s old further down,
    // neither holds.
    f.last_stream_pkt_ns = now - 1'900'000'000;
    PanelStrips s = panel_strips(f, now);
    EXPECT_EQ(s.live_tag, "N64");
    ASSERT_EQ(s.controllers.size(), 2u);
    EXPECT_TRUE(s.controllers[0].highlighted);
    EXPECT_EQ(s.controllers[1].count, 2);
    EXPECT_EQ(s.controller_tips["images/controllers/N64.png"], "Nintendo 64 Controller (Connected)");
    ASSERT_EQ(s.consoles.size(), 2u);
    // Consoles and their tips come from the output types, with the plugs that reach each console
    // listed in the tip.
    EXPECT_EQ(s.console_tips["images/consoles/Wii.png"], "Nintendo Wii (via GC plug / WCC plug)");

    f.last_stream_pkt_ns = now - 2'000'000'000;
    f.output_types = "WCC:1";
    s = panel_strips(f, now);
    EXPECT_EQ(s.live_tag, "");
    EXPECT_FALSE(s.controllers[0].highlighted);
    EXPECT_EQ(s.controller_tips["images/controllers/N64.png"], "Nintendo 64 Controller");
    ASSERT_EQ(s.consoles.size(), 1u);
    EXPECT_EQ(s.console_tips["images/consoles/Wii.png"], "Nintendo Wii (via WCC plug)");
}

}  // namespace
}  // namespace korvi::ui
