/*
 * Lists serial ports, orders them, and lays out and draws the port widget on the menu bar together
 * with its dropdown. _refresh_port_list asks a PortLister for ports, drops blank names and bare
 * UART nodes, and removes duplicates. It then puts numbered /dev/ttyUSB ports first and the rest
 * after, each group in natural order, and clamps the stored scroll. port_drop_layout turns the
 * list size, GUI height and scroll into the dropdown's rectangle and row offsets, which both
 * _draw_port_dd_panel and port_drop_hit use. port_widget_look picks the widget's colours and label
 * from the connection state.
 */
#include "ui/menubar/port_dropdown.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "render/constants.h"
#include "render/draw.h"
#include "render/surface.h"
#include "ui/kit/draw_units.h"
#include "ui/kit/text.h"
#include "util/numeric.h"
#include "util/text.h"

namespace korvi::ui {

using render::Blend;
using render::ENABLE_BAUD_NEGOTIATION;
using render::MB_COL_DROP_BG;
using render::MB_COL_ITEM_HOV;
using render::MB_COL_SEP;
using render::MB_COL_TEXT;
using render::MB_COL_TEXT_DIS;
using render::MB_DROP_PAD_Y;
using render::MB_H;
using render::MB_ITEM_H;
using render::MB_SEP_H;
using render::MB_TAB_PAD_X;
using render::PORT_DROP_W;
using render::PORT_W;
using render::SurfacePtr;
using render::blit_at;
using render::draw_line;
using render::fill_circle;
using render::fill_rect;
using render::fill_rounded_rect;
using render::make_argb_surface;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// This is true for "/dev/ttyUSB" followed by a digit, such as "/dev/ttyUSB0", but not for
// "/dev/ttyUSB" alone; the match is case-sensitive.
bool is_numbered_usb(const std::string& name) {
    static constexpr std::string_view prefix = "/dev/ttyUSB";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && is_digit(name[prefix.size()]);
}

// Rates of one million and above get up to three significant digits and an M; lower rates get one
// decimal in thousands. For example, 115200 gives "115.2K" and 2000000 gives "2M".
std::string baud_text(std::int64_t rate) {
    char buf[32];
    if (rate >= 1'000'000)
        std::snprintf(buf, sizeof buf, "%.3gM", static_cast<double>(rate) / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.1fK", static_cast<double>(rate) / 1e3);
    return buf;
}

}  // namespace

// Splits the lowercased name into alternating text and digit runs that always begin and end with a
// text part, which may be empty. For example, "COM10" gives ["com", "10", ""] and "/dev/ttyUSB007"
// gives ["/dev/ttyusb", "7", ""].
PortKey _natural_port_key(std::string_view name) {
    const std::string s = util::ascii_lower(name);
    PortKey key;
    std::string text;
    std::size_t i = 0;
    while (i < s.size()) {
        if (!is_digit(s[i])) {
            text += s[i++];
            continue;
        }
        key.push_back({false, std::move(text)});
        text.clear();
        std::size_t j = i;
        while (j < s.size() && is_digit(s[j])) ++j;
        // Leading zeros are skipped while keeping at least one digit, so numbers can be compared
        // by length and then as text.
        std::size_t k = i;
        while (k + 1 < j && s[k] == '0') ++k;  // "000" stays "0"
        key.push_back({true, s.substr(k, j - k)});
        i = j;
    }
    key.push_back({false, std::move(text)});
    return key;
}

// Parts alternate text and digits in every key, so equal positions always hold the same kind of
// part. Digit runs compare by length and then as text, so "9" sorts before "10"; for example,
// "com9" sorts before "com10".
bool natural_port_less(const PortKey& a, const PortKey& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PortKeyPart& x = a[i];
        const PortKeyPart& y = b[i];
        if (x.digits && y.digits) {
            if (x.text.size() != y.text.size()) return x.text.size() < y.text.size();
            if (x.text != y.text) return x.text < y.text;
        } else if (x.text != y.text) {
            // UTF-8 byte order is code-point order.
            return x.text < y.text;
        }
    }
    // Keys that agree on their shared parts put the shorter key first; equal keys, such as those
    // for "com01" and "com1", give false, so stable_sort keeps their listed order.
    return a.size() < b.size();
}

bool _is_likely_usable_port(std::string_view device, PathFlavor flavor) {
    // On Windows every name is kept.
    if (flavor == PathFlavor::windows) return true;
    // The built-in UART nodes /dev/ttyS<n> are listed whether or not anything
    // is wired to them; an adapter is a USB device (ttyUSB, ttyACM) or a named node.
    static constexpr std::string_view uart = "/dev/ttyS";
    // This rejects "/dev/ttyS" followed by a digit, such as "/dev/ttyS0", while "/dev/ttySAC0" is
    // kept.
    if (device.size() > uart.size() && device.substr(0, uart.size()) == uart && is_digit(device[uart.size()]))
        return false;
    return true;
}

void _refresh_port_list(PortListState& s, const PortLister& lister, std::int64_t now_ms) {
    std::vector<PortInfo> found;
    bool listed = false;
    // A lister that throws or is empty leaves the previous list untouched, but the timestamp,
    // counter and scroll clamp below still update.
    try {
        if (lister) {
            found = lister();
            listed = true;
        }
    } catch (...) {
        listed = false;
    }
    if (listed) {
        std::vector<std::string> all, usable;
        for (const PortInfo& p : found) {
            std::string name(util::ascii_strip(p.device));
            if (name.empty()) continue;
            if (_is_likely_usable_port(name)) usable.push_back(name);
            all.push_back(std::move(name));
        }
        // If the filter rejects every name, all of them are listed instead.
        const std::vector<std::string>& names = usable.empty() ? all : usable;
        std::set<std::string> seen;
        std::vector<std::string> usb, other;
        for (const std::string& n : names) {
            // Duplicates are detected by the exact stripped name, and the first occurrence is
            // kept.
            if (!seen.insert(n).second) continue;
            (is_numbered_usb(n) ? usb : other).push_back(n);
        }
        auto by_key = [](const std::string& a, const std::string& b) {
            return natural_port_less(_natural_port_key(a), _natural_port_key(b));
        };
        std::stable_sort(usb.begin(), usb.end(), by_key);
        std::stable_sort(other.begin(), other.end(), by_key);
        // Numbered USB ports come before every other name, so "/dev/ttyUSB1" precedes
        // "/dev/ttyACM0".
        usb.insert(usb.end(), other.begin(), other.end());
        s._port_list = std::move(usb);
    }
    s._port_list_ms = now_ms;
    ++s.refreshes;
    const long long n = static_cast<long long>(s._port_list.size());
    const long long r = std::max(1, s._port_dd_visible_rows);
    // Clamps the scroll to 0..n-rows using the row count from the last layout, taken as at least
    // 1; for example, 3 ports and 5 rows give a scroll of 0.
    s._port_dd_scroll = static_cast<int>(std::max(0LL, std::min(std::max(0LL, n - r), static_cast<long long>(s._port_dd_scroll))));
}

// The widget's right edge sits MB_TAB_PAD_X in from the GUI's right edge.
int port_widget_x(int gui_w) { return gui_w - PORT_W - MB_TAB_PAD_X; }

PortDropLayout port_drop_layout(int gui_w, int gui_h, std::size_t ports, bool port_open, int scroll) {
    PortDropLayout l;
    // The fixed height is the top and bottom padding, plus a separator and the Disconnect row when
    // a port is open.
    const int fixed_h = 2 * MB_DROP_PAD_Y + (port_open ? MB_SEP_H + MB_ITEM_H : 0);
    // The dropdown may reach down to 12 px above the GUI's bottom, but it is never shorter than
    // one row plus the fixed part.
    const int max_drop_h = std::max(MB_ITEM_H + fixed_h, gui_h - MB_H - 12);
    const int max_visible = std::max(1, (max_drop_h - fixed_h) / MB_ITEM_H);
    const long long n = static_cast<long long>(ports);
    // An empty list still gets one row, which holds the "No ports found" text; max_scroll is then
    // 0.
    l.visible_rows = n > 0 ? static_cast<int>(std::min<long long>(n, max_visible)) : 1;
    l.max_scroll = static_cast<int>(std::max(0LL, n - l.visible_rows));
    l.scroll = std::max(0, std::min(l.max_scroll, scroll));
    const int drop_h = fixed_h + MB_ITEM_H * l.visible_rows;
    // The dropdown's right edge lines up with the widget's, and it is pushed right if it would
    // start left of x 0.
    const int drop_x = std::max(0, port_widget_x(gui_w) + PORT_W - PORT_DROP_W);
    l.drop = {drop_x, MB_H, PORT_DROP_W, drop_h};
    l.rows_top = MB_DROP_PAD_Y;
    // rows_top, sep_top and button_top are offsets from the dropdown's top, not GUI coordinates.
    l.sep_top = l.rows_top + l.visible_rows * MB_ITEM_H;
    l.button_top = l.sep_top + MB_SEP_H;
    return l;
}

// Only the y is tested, and it must be in GUI space; the "No ports found" row and the separator
// gap hit nothing.
PortDropHit port_drop_hit(const Rect& drop, int visible_rows, int scroll, std::size_t ports, bool port_open, int my_g) {
    const long long rel_y = static_cast<long long>(my_g) - drop.y - MB_DROP_PAD_Y;
    const long long rows = std::max(1, visible_rows);
    const long long list_h = rows * MB_ITEM_H;
    if (ports > 0 && rel_y >= 0 && rel_y < list_h) {
        // The scroll is added to the row under the pointer; for example, with scroll 3 a y inside
        // the second visible row gives idx 4.
        const long long idx = static_cast<long long>(scroll) + rel_y / MB_ITEM_H;
        if (idx >= 0 && idx < static_cast<long long>(ports)) return {PortDropHit::row, static_cast<std::size_t>(idx)};
    }
    // Any y at or below the button's top counts as Disconnect, with no lower bound tested.
    if (port_open && rel_y >= list_h + MB_SEP_H) return {PortDropHit::disconnect, 0};
    return {};
}

// An open, connected and not-connecting port gets a dot and its bare name. Any other open port
// adds "(Waiting...)". A closed port with a name keeps the waiting colours without the suffix. No
// name shows "Connect to ..." with no dot.
PortWidgetLook port_widget_look(const PortFacts& f) {
    if (f.port_open && !f.connecting && f.connected)
        return {{28, 65, 28}, {42, 88, 42}, {55, 200, 85}, {195, 240, 195}, Rgb{65, 215, 95}, f.port_name};
    if (f.port_open)
        return {{60, 58, 32}, {78, 74, 44}, {175, 155, 60}, {200, 190, 130}, Rgb{175, 155, 60},
                f.port_name + " (Waiting...)"};
    if (!f.port_name.empty())
        return {{60, 58, 32}, {78, 74, 44}, {175, 155, 60}, {200, 190, 130}, Rgb{175, 155, 60}, f.port_name};
    return {{38, 38, 38}, {55, 55, 55}, {75, 75, 75}, {100, 100, 100}, std::nullopt, "Connect to ..."};
}

Rect _draw_port_widget(SDL_Surface* tgt, TTF_Font* font, int gui_w, const PortFacts& f, bool dd_open, Point mouse) {
    const int wx = port_widget_x(gui_w);
    const Rect rect{wx, 0, PORT_W, MB_H};
    const bool hovered = rect.contains(mouse.x, mouse.y);
    const PortWidgetLook look = port_widget_look(f);
    // A hovered widget or an open dropdown uses the look's hover colour.
    fill_rect(tgt, {wx, 0, PORT_W, MB_H}, opaque(hovered || dd_open ? look.hover : look.base), Blend::replace);
    fill_rect(tgt, {wx, 0, 3, MB_H}, opaque(look.stripe), Blend::replace);
    if (look.dot) fill_circle(tgt, {wx + 10, MB_H / 2}, 4, opaque(*look.dot), Blend::blend);
    const Surface label = render_text(font, look.label, look.label_color);
    blit_text(tgt, label, wx + 18, util::floor_div(MB_H - surface_h(label), 2));
    // Only the connected look uses this label colour, so the rate appears only when connected and
    // the flag is on.
    if (ENABLE_BAUD_NEGOTIATION && look.label_color == Rgb{195, 240, 195}) {
        const Surface baud = render_text(font, baud_text(f.baud_rate), {110, 175, 110});
        // The rate is right-aligned 8 px left of the arrow's centre.
        blit_text(tgt, baud, wx + PORT_W - 12 - 8 - surface_w(baud), util::floor_div(MB_H - surface_h(baud), 2));
    }
    // The arrow is a small downward triangle centred 12 px in from the right edge.
    const int ax = wx + PORT_W - 12;
    const int ay = MB_H / 2;
    const render::Point tri[] = {{ax - 4, ay - 2}, {ax + 4, ay - 2}, {ax, ay + 3}};
    fill_polygon(tgt, tri, {140, 140, 140, 255}, Blend::blend);
    return rect;
}

void _draw_port_dd_panel(SDL_Surface* tgt, TTF_Font* font, const PortDropLayout& l,
                         const std::vector<std::string>& ports, const std::string& port_name, bool port_open,
                         Point mouse) {
    // The panel is drawn on its own surface in panel coordinates, so the mouse is shifted into
    // them; if the surface cannot be made, nothing is drawn.
    const SurfacePtr panel = make_argb_surface(l.drop.w, l.drop.h);
    if (!panel) return;
    SDL_Surface* p = panel.get();
    fill_rect(p, {0, 0, l.drop.w, l.drop.h}, MB_COL_DROP_BG, Blend::replace);
    const int mx = mouse.x - l.drop.x;
    const int my = mouse.y - l.drop.y;
    int y = l.rows_top;
    if (ports.empty()) {
        const Surface t = render_text(font, "No ports found", MB_COL_TEXT_DIS);
        blit_text(p, t, 10, y + (MB_ITEM_H - surface_h(t)) / 2);
        y += MB_ITEM_H;
    } else {
        for (int k = 0; k < l.visible_rows; ++k) {
            const std::size_t idx = static_cast<std::size_t>(l.scroll) + static_cast<std::size_t>(k);
            if (idx >= ports.size()) break;
            const std::string& name = ports[idx];
            const Rect row{0, y, PORT_DROP_W, MB_ITEM_H};
            const bool hovered = row.contains(mx, my);
            // The open port is found by name; hover takes precedence over the open-row fill, but
            // the dot and text colour still mark the open port.
            const bool is_open = port_open && name == port_name;
            if (hovered)
                fill_rect(p, {0, y, PORT_DROP_W, MB_ITEM_H}, opaque(MB_COL_ITEM_HOV), Blend::replace);
            else if (is_open)
                fill_rect(p, {0, y, PORT_DROP_W, MB_ITEM_H}, {35, 75, 35, 255}, Blend::replace);
            if (is_open) fill_circle(p, {10, y + MB_ITEM_H / 2}, 4, {65, 215, 95, 255}, Blend::blend);
            const Surface t = render_text(font, name, is_open ? Rgb{185, 245, 185} : MB_COL_TEXT);
            blit_text(p, t, 22, y + (MB_ITEM_H - surface_h(t)) / 2);
            y += MB_ITEM_H;
        }
        // y jumps to sep_top, so a last page with fewer rows still puts the separator under the
        // full row area.
        y = l.sep_top;
    }
    // For example, a 196 px track showing 10 of 40 rows gives a 49 px thumb, never less than 18
    // px, placed in proportion to scroll over max_scroll.
    if (l.max_scroll > 0) {
        const int track_top = MB_DROP_PAD_Y + 2;
        const int track_h = l.visible_rows * MB_ITEM_H - 4;
        const int thumb_h = std::max(18, static_cast<int>(track_h * (static_cast<double>(l.visible_rows) /
                                                                      static_cast<double>(ports.size()))));
        const int thumb_y = track_top + static_cast<int>((track_h - thumb_h) * (static_cast<double>(l.scroll) /
                                                                                static_cast<double>(l.max_scroll)));
        fill_rounded_rect(p, {PORT_DROP_W - 6, track_top, 3, track_h}, 2, {70, 70, 70, 255}, Blend::replace);
        fill_rounded_rect(p, {PORT_DROP_W - 7, thumb_y, 5, thumb_h}, 2, {120, 120, 120, 255}, Blend::replace);
    }
    // The button is inset 6 px on each side and is 2 px shorter than a row.
    if (port_open) {
        const int sy = y + MB_SEP_H / 2;
        draw_line(p, {6, sy}, {PORT_DROP_W - 6, sy}, opaque(MB_COL_SEP), Blend::replace);
        y += MB_SEP_H;
        const Rect button{6, y, PORT_DROP_W - 12, MB_ITEM_H - 2};
        const bool hovered = button.contains(mx, my);
        fill_rounded_rect(p, {button.x, button.y, button.w, button.h}, 3,
                          hovered ? Rgba{165, 55, 55, 255} : Rgba{115, 38, 38, 255}, Blend::replace);
        const Surface t = render_text(font, "Disconnect", {235, 185, 185});
        blit_text(p, t, button.x + util::floor_div(button.w - surface_w(t), 2),
                  button.y + util::floor_div(button.h - surface_h(t), 2));
    }
    blit_at(p, tgt, l.drop.x, l.drop.y);
}

}  // namespace korvi::ui
