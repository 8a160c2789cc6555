// Controller values into elements: the setters, the alias groups, the per-type
// validity tests, and packet_list application per controller type.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "device/protocol.h"
#include "app/buttons.h"
#include "skins/skin.h"
#include "skins/values.h"

namespace korvi {
namespace {

using skins::_norm_name;

// True when the set holds n exactly; callers pass names already normalized by _norm_name.
bool in(const std::set<std::string>& group, const std::string& n) { return group.count(n) != 0; }

template <class Names>
bool one_of(const std::string& n, const Names& names) {
    return std::find(std::begin(names), std::end(names), n) != std::end(names);
}
// Form for a literal list written at the call, as in the gamecube button test; std::string
// compares directly against each string_view.
bool one_of(const std::string& n, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test; an
// empty prefix always matches.
bool starts_with(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Alias groups: on a classiccontroller skin, a name in a group reaches every element named by any
// member of that group.
constexpr std::array<std::string_view, 3> MINUS_GROUP = {"-", "minus", "select"};
constexpr std::array<std::string_view, 3> PLUS_GROUP = {"+", "plus", "start"};
constexpr std::array<std::string_view, 5> TRIG_L_GROUP = {"trig_l", "l_trig", "l", "trig-l", "l-trig"};
constexpr std::array<std::string_view, 5> TRIG_R_GROUP = {"trig_r", "r_trig", "r", "trig-r", "r-trig"};

template <class Names>
void add_all(std::set<std::string>& group, const Names& names) {
    for (auto n : names) group.emplace(n);
}


}  // namespace

// Each entry is one bit, and any character other than '1' counts as 0. Example: "00000101" gives
// 5.
int _getint(std::string_view bits) {
    int v = 0;
    for (char c : bits) v = (v << 1) | (c == '1' ? 1 : 0);
    return v;
}

// Names starting "stick_" reach full fill at 80, others at 100. Example: value 40 on "stick_x",
// positive, gives trunc(40*255/80) = 127. Value 100 there gives 318.75, clamped to 255. The wrong
// sign gives 0.
int _axis_to_analog(int value, bool positive, const std::string& name) {
    double r = starts_with(name, "stick_") ? 80.0 : 100.0;
    int v = positive ? value : -value;
    if (v <= 0) return 0;
    double mag = std::trunc(v * 255.0 / r);
    return mag > 255 ? 255 : static_cast<int>(mag);
}

// Other skin types get only the normalized name itself; a name outside both groups also stays
// alone.
std::set<std::string> Skin::_button_aliases(const std::string& name) const {
    std::string n = _norm_name(name);
    std::set<std::string> group{n};
    if (type != "classiccontroller") return group;
    if (one_of(n, MINUS_GROUP))
        add_all(group, MINUS_GROUP);
    else if (one_of(n, PLUS_GROUP))
        add_all(group, PLUS_GROUP);
    return group;
}

std::set<std::string> Skin::_analog_aliases(const std::string& name) const {
    std::string n = _norm_name(name);
    std::set<std::string> group{n};
    if (type != "classiccontroller") return group;
    // Both tests run, but no name is in both groups, so at most one group is added.
    if (one_of(n, TRIG_L_GROUP)) add_all(group, TRIG_L_GROUP);
    if (one_of(n, TRIG_R_GROUP)) add_all(group, TRIG_R_GROUP);
    return group;
}

// classiccontroller rejects only "z", gamecube rejects its listed system buttons, and every other
// type accepts all names.
bool Skin::_is_button_valid_for_type(const std::string& name) const {
    std::string n = _norm_name(name);
    if (type == "classiccontroller") return n != "z";
    if (type == "gamecube") return !one_of(n, {"zl", "zr", "minus", "-", "plus", "+", "home", "select"});
    return true;
}

// Range buttons follow the same stick rule as analogs.
bool Skin::_is_rangebutton_valid_for_type(const std::string& name) const { return _is_analog_valid_for_type(name); }

bool Skin::_is_analog_valid_for_type(const std::string& name) const {
    std::string n = _norm_name(name);
    if (type == "classiccontroller") return !starts_with(n, "cstick");
    if (type == "gamecube") return !starts_with(n, "rstick");
    return true;
}

bool Skin::_is_stick_valid_for_type(const std::string& xname, const std::string& yname) const {
    std::string xn = _norm_name(xname), yn = _norm_name(yname);
    if (type == "classiccontroller") return !starts_with(xn, "cstick") && !starts_with(yn, "cstick");
    if (type == "gamecube") return !starts_with(xn, "rstick") && !starts_with(yn, "rstick");
    return true;
}

void Skin::setButtonValue(const std::string& name, const std::string& value) {
    auto group = _button_aliases(name);
    for (Button& b : buttons)
        if (in(group, _norm_name(b.name))) b.value = value;
    for (Counter& c : counters) {
        if (!in(group, _norm_name(c.name))) continue;
        // Only the exact string "1" presses a counter; any other value, including an empty or NUL
        // string, releases it.
        if (value == "1")
            c.setPressed();
        else
            c.setReleased();
    }
}

void Skin::setRangebuttonValue(const std::string& name, int value) {
    auto group = _analog_aliases(name);
    for (Rangebutton& r : rangebuttons)
        if (in(group, _norm_name(r.name))) r.value = value;
}

void Skin::setStickXValue(const std::string& xname, int xvalue) { _setStickValue(xname, xvalue, true); }
void Skin::setStickYValue(const std::string& yname, int yvalue) { _setStickValue(yname, yvalue, false); }

void Skin::_setStickValue(const std::string& axis, int value, bool x_axis) {
    // Values of 128 and above are read as a signed byte (200 becomes -56, 255 becomes -1). Values
    // already in -128..127, as the gamecube path sends, pass through unchanged.
    int v = value >= 128 ? value - 256 : value;
    for (Stick& s : sticks) {
        // Sticks match the raw axis name, while analogs below match the normalized name against
        // axis+"+" or axis+"-".
        if (x_axis && s.xname == axis) s.xvalue = v;
        if (!x_axis && s.yname == axis) s.yvalue = v;
    }
    const std::string plus = axis + "+", minus = axis + "-";
    for (Analog& a : analogs) {
        std::string n = _norm_name(a.name);
        if (n == plus)
            a.value = _axis_to_analog(v, true, axis);
        else if (n == minus)
            a.value = _axis_to_analog(v, false, axis);
    }
    for (Counter& c : counters) {
        // Only counters with a threshold follow stick axes; the minus side counts on the negated
        // value, so -40 against a threshold of 30 presses "stick_x-".
        if (!c.threshold) continue;
        int level;
        if (c.name == plus)
            level = v;
        else if (c.name == minus)
            level = -v;
        else
            continue;
        if (level >= *c.threshold) {
            c.setPressedAnalog();
            c.setPressed();
        } else {
            c.setReleasedAnalog();
            c.setReleased();
        }
    }
}

void Skin::setAnalogValue(const std::string& name, int value) {
    auto group = _analog_aliases(name);
    for (Analog& a : analogs)
        if (in(group, _norm_name(a.name))) a.value = value;
    for (Counter& c : counters) {
        std::string n = _norm_name(c.name);
        // Only counters named "l" or "r" with a threshold react, and only their analog state
        // changes here, not their press count.
        if ((n != "l" && n != "r") || !in(group, n) || !c.threshold) continue;
        if (value >= *c.threshold)
            c.setPressedAnalog();
        else
            c.setReleasedAnalog();
    }
}

void Skin::parsePacket(const PacketList& packet) {
    // A pending reset runs before this packet's presses are counted, so those presses are not
    // wiped by it.
    apply_pending_reset();
    auto buttons_of = [&](const auto& table) {
        for (const ButtonBit& bit : table) {
            std::string name(bit.name);
            // Each packet entry is one character, and the button's value is that character.
            setButtonValue(name, std::string(1, packet[bit.position]));
        }
    };
    // Reads the 8 entries from position, most significant first; for example, bytes 16..23 are the
    // N64 stick X.
    auto byte_at = [&](int position) { return _getint(std::string_view(packet).substr(position, 8)); };
    const std::size_t n = packet.size();
    // A packet whose length does not match its skin's type sets nothing.
    if (type == "nes" && n == 8) {
        buttons_of(NES_BUTTON_BITS);
    } else if (type == "snes" && n == 16) {
        buttons_of(SNES_BUTTON_BITS);
    } else if (type == "n64" && n == 32) {
        buttons_of(N64_BUTTON_BITS);
        setStickXValue("stick_x", byte_at(16));
        setStickYValue("stick_y", byte_at(24));
    } else if (type == "gamecube" && n == 64) {
        buttons_of(GAMECUBE_BUTTON_BITS);
        // Gamecube bytes are centred by subtracting 128: a byte of 128 gives 0 and 255 gives 127.
        // Triggers keep the raw 0..255.
        int lsx = byte_at(16) - 128, lsy = byte_at(24) - 128, csx = byte_at(32) - 128, csy = byte_at(40) - 128;
        int tl = byte_at(48), tr = byte_at(56);
        setStickXValue("lstick_x", lsx);
        setStickYValue("lstick_y", lsy);
        setStickXValue("cstick_x", csx);
        setStickYValue("cstick_y", csy);
        setAnalogValue("trig_l", tl);
        setAnalogValue("trig_r", tr);
        setRangebuttonValue("lstick_x", lsx);
        setRangebuttonValue("lstick_y", lsy);
        setRangebuttonValue("cstick_x", csx);
        setRangebuttonValue("cstick_y", csy);
        setRangebuttonValue("trig_l", tl);
        setRangebuttonValue("trig_r", tr);
    } else if (type == "classiccontroller" && n == 64) {
        // Classic controller packet bytes are ordered lx, rx, ly, ry, lt, rt, followed by the two
        // button bytes.
        int lx = byte_at(0), rx = byte_at(8), ly = byte_at(16), ry = byte_at(24), lt = byte_at(32), rt = byte_at(40);
        // Buttons are bits of b6 and b7 (entries 48..63); a set bit passes as "1".
        for (const ButtonBit& bit : CLASSICCONTROLLER_BUTTON_BITS)
            setButtonValue(std::string(bit.name), packet[bit.position] == '1' ? "1" : std::string(1, '\0'));
        int lsx = lx - 128, lsy = ly - 128, rsx = rx - 128, rsy = ry - 128;
        setStickXValue("lstick_x", lsx);
        setStickYValue("lstick_y", lsy);
        setStickXValue("rstick_x", rsx);
        setStickYValue("rstick_y", rsy);
        setAnalogValue("trig_l", lt);
        setAnalogValue("trig_r", rt);
        setRangebuttonValue("lstick_x", lsx);
        setRangebuttonValue("lstick_y", lsy);
        setRangebuttonValue("rstick_x", rsx);
        setRangebuttonValue("rstick_y", rsy);
        setRangebuttonValue("trig_l", lt);
        setRangebuttonValue("trig_r", rt);
    }
}

void Skin::parse_binary(std::span<const std::uint8_t> data, const std::string& /*ctrl_type*/) {
    // The list is built from the data alone and follows the same path as a packet list.
    parsePacket(binary_ctrl_to_list(data));
}

void Skin::parse_legacy(std::span<const std::uint8_t> frame) { parsePacket(legacy_ctrl_to_list(frame)); }

}  // namespace korvi
