#pragma once
// The serial-port widget at the right end of the menu bar and its dropdown: the
// natural order of port names, the list refresh through an injectable lister,
// the one band layout of the dropdown that both drawing and clicks read, and
// the drawing of both.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/paths.h"
#include "device/serial_port.h"
#include "ui/kit/geometry.h"
#include "util/color.h"

namespace korvi::ui {

// Sort key of a port name: lower-cased text parts and digit runs, alternating,
// beginning and ending with a text part. Digit runs are kept as digit strings
// without their leading zeros, so no name can overflow a number.
struct PortKeyPart {
    bool digits = false;
    std::string text;
    friend bool operator==(const PortKeyPart&, const PortKeyPart&) = default;
};
using PortKey = std::vector<PortKeyPart>;
PortKey _natural_port_key(std::string_view name);
// Element by element: texts by code point, digit runs by value (shorter first,
// then digit by digit); a prefix sorts first.
bool natural_port_less(const PortKey& a, const PortKey& b);

// Whether a listed port may have an adapter behind it: a rule on the name, by
// the system's path flavour, so both are checked anywhere.
bool _is_likely_usable_port(std::string_view device, PathFlavor flavor = native_path_flavor());

// The port list the dropdown shows and its scroll position.
struct PortListState {
    std::vector<std::string> _port_list;
    std::int64_t _port_list_ms = 0;
    int _port_dd_scroll = 0;
    int _port_dd_visible_rows = 1;
    std::size_t refreshes = 0;
};

// Enumerates (call it holding no lock), rebuilds the list (numbered /dev/ttyUSB
// ports first, each group in natural order, duplicates once), stamps the time
// and clamps the scroll. A lister that throws leaves the previous list.
void _refresh_port_list(PortListState& s, const PortLister& lister, std::int64_t now_ms);

// The dropdown's panel and bands, in GUI space.
struct PortDropLayout {
    Rect drop;              // the panel
    int visible_rows = 1;   // rows shown (1 with no ports: "No ports found")
    int max_scroll = 0;
    int scroll = 0;         // clamped
    int rows_top = 0;       // panel y of the first row
    int sep_top = 0;        // panel y of the separator band (port open only)
    int button_top = 0;     // panel y of the Disconnect row (port open only)
};
// Widget x from the GUI width.
int port_widget_x(int gui_w);
PortDropLayout port_drop_layout(int gui_w, int gui_h, std::size_t ports, bool port_open, int scroll);

// What a press at GUI y my_g inside the open panel hits.
struct PortDropHit {
    enum Kind { nothing, row, disconnect } kind = nothing;
    std::size_t index = 0;  // into the port list, for a row
};
PortDropHit port_drop_hit(const Rect& drop, int visible_rows, int scroll, std::size_t ports, bool port_open, int my_g);

// The widget's state from the shared fields.
struct PortFacts {
    std::string port_name;
    bool port_open = false;
    bool connected = false;
    bool connecting = false;
    std::int64_t baud_rate = 115200;
    friend bool operator==(const PortFacts&, const PortFacts&) = default;
};
struct PortWidgetLook {
    Rgb base, hover, stripe, label_color;
    std::optional<Rgb> dot;
    std::string label;
};
PortWidgetLook port_widget_look(const PortFacts& f);

// Draws the widget; returns its rectangle. The dropdown is drawn separately.
Rect _draw_port_widget(SDL_Surface* tgt, TTF_Font* font, int gui_w, const PortFacts& f, bool dd_open, Point mouse);
// Draws the open dropdown from its layout.
void _draw_port_dd_panel(SDL_Surface* tgt, TTF_Font* font, const PortDropLayout& layout,
                         const std::vector<std::string>& ports, const std::string& port_name, bool port_open,
                         Point mouse);

}  // namespace korvi::ui
