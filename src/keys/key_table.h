#pragma once
// The keys that bindings can press: one row per canonical key name with its
// label, Windows virtual-key code, Linux input event code and SDL keycode
// names. Both injection backends and the binding editor read this one table.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvi {

struct KeyRow {
    std::string_view name;   // canonical, lower case, unique
    std::string_view label;  // shown to the user
    std::uint16_t vk = 0;    // Windows virtual-key code
    // SDL keycode names, most preferred first (the second, when present, is the SDL 1.2 spelling).
    std::array<std::string_view, 2> keycode_names{};
    bool extended = false;  // Windows extended-key flag
    std::optional<std::uint16_t> linux_code;

    constexpr std::span<const std::string_view> sdl_names() const {
        return {keycode_names.data(), keycode_names[1].empty() ? std::size_t{1} : std::size_t{2}};
    }
};

inline constexpr std::size_t KEY_COUNT = 104;

namespace key_table_detail {

constexpr KeyRow row(std::string_view name, std::string_view label, std::uint16_t vk, bool extended,
                     std::uint16_t linux_code, std::string_view sdl, std::string_view sdl_old = {}) {
    return KeyRow{name, label, vk, {sdl, sdl_old}, extended, linux_code};
}

}  // namespace key_table_detail

// The rows given one by one; letters, digits, keypad digits and function keys follow them.
inline constexpr std::array<KeyRow, 43> SPECIALS = {{
    key_table_detail::row("enter", "Enter", 0x0D, false, 28, "SDLK_RETURN"),
    key_table_detail::row("numpadenter", "Numpad Enter", 0x0D, true, 96, "SDLK_KP_ENTER"),
    key_table_detail::row("tab", "Tab", 0x09, false, 15, "SDLK_TAB"),
    key_table_detail::row("escape", "Esc", 0x1B, false, 1, "SDLK_ESCAPE"),
    key_table_detail::row("space", "Space", 0x20, false, 57, "SDLK_SPACE"),
    key_table_detail::row("backspace", "Backspace", 0x08, false, 14, "SDLK_BACKSPACE"),
    key_table_detail::row("delete", "Delete", 0x2E, true, 111, "SDLK_DELETE"),
    key_table_detail::row("insert", "Insert", 0x2D, true, 110, "SDLK_INSERT"),
    key_table_detail::row("home", "Home", 0x24, true, 102, "SDLK_HOME"),
    key_table_detail::row("end", "End", 0x23, true, 107, "SDLK_END"),
    key_table_detail::row("pageup", "Page Up", 0x21, true, 104, "SDLK_PAGEUP"),
    key_table_detail::row("pagedown", "Page Down", 0x22, true, 109, "SDLK_PAGEDOWN"),
    key_table_detail::row("up", "Up Arrow", 0x26, true, 103, "SDLK_UP"),
    key_table_detail::row("down", "Down Arrow", 0x28, true, 108, "SDLK_DOWN"),
    key_table_detail::row("left", "Left Arrow", 0x25, true, 105, "SDLK_LEFT"),
    key_table_detail::row("right", "Right Arrow", 0x27, true, 106, "SDLK_RIGHT"),
    key_table_detail::row("printscreen", "Print Screen", 0x2C, true, 99, "SDLK_PRINTSCREEN", "SDLK_PRINT"),
    key_table_detail::row("scrolllock", "Scroll Lock", 0x91, false, 70, "SDLK_SCROLLLOCK", "SDLK_SCROLLOCK"),
    key_table_detail::row("pause", "Pause", 0x13, false, 119, "SDLK_PAUSE"),
    key_table_detail::row("capslock", "Caps Lock", 0x14, false, 58, "SDLK_CAPSLOCK"),
    key_table_detail::row("numlock", "Num Lock", 0x90, true, 69, "SDLK_NUMLOCKCLEAR", "SDLK_NUMLOCK"),
    key_table_detail::row("leftshift", "Left Shift", 0xA0, false, 42, "SDLK_LSHIFT"),
    key_table_detail::row("rightshift", "Right Shift", 0xA1, true, 54, "SDLK_RSHIFT"),
    key_table_detail::row("leftctrl", "Left Ctrl", 0xA2, false, 29, "SDLK_LCTRL"),
    key_table_detail::row("rightctrl", "Right Ctrl", 0xA3, true, 97, "SDLK_RCTRL"),
    key_table_detail::row("leftalt", "Left Alt", 0xA4, false, 56, "SDLK_LALT"),
    key_table_detail::row("rightalt", "Right Alt", 0xA5, true, 100, "SDLK_RALT"),
    key_table_detail::row("numpadmultiply", "Numpad *", 0x6A, false, 55, "SDLK_KP_MULTIPLY"),
    key_table_detail::row("numpadadd", "Numpad +", 0x6B, false, 78, "SDLK_KP_PLUS"),
    key_table_detail::row("numpadsubtract", "Numpad -", 0x6D, false, 74, "SDLK_KP_MINUS"),
    key_table_detail::row("numpaddecimal", "Numpad .", 0x6E, false, 83, "SDLK_KP_PERIOD"),
    key_table_detail::row("numpaddivide", "Numpad /", 0x6F, true, 98, "SDLK_KP_DIVIDE"),
    // Two blanks between word and character keep the character readable in the editor.
    key_table_detail::row("minus", "Minus  -", 0xBD, false, 12, "SDLK_MINUS"),
    key_table_detail::row("equals", "Equals  =", 0xBB, false, 13, "SDLK_EQUALS"),
    key_table_detail::row("leftbracket", "Bracket  [", 0xDB, false, 26, "SDLK_LEFTBRACKET"),
    key_table_detail::row("rightbracket", "Bracket  ]", 0xDD, false, 27, "SDLK_RIGHTBRACKET"),
    key_table_detail::row("backslash", "Backslash", 0xDC, false, 43, "SDLK_BACKSLASH"),
    key_table_detail::row("semicolon", "Semicolon  ;", 0xBA, false, 39, "SDLK_SEMICOLON"),
    key_table_detail::row("quote", "Quote", 0xDE, false, 40, "SDLK_QUOTE"),
    key_table_detail::row("backquote", "Backtick", 0xC0, false, 41, "SDLK_BACKQUOTE"),
    key_table_detail::row("comma", "Comma  ,", 0xBC, false, 51, "SDLK_COMMA"),
    key_table_detail::row("period", "Period  .", 0xBE, false, 52, "SDLK_PERIOD"),
    key_table_detail::row("slash", "Slash  /", 0xBF, false, 53, "SDLK_SLASH"),
}};

// Linux code of Fn: F1..F10 are 59..68, F11 and F12 87 and 88, F13.. from 183.
constexpr std::uint16_t _lx_function(int n) {
    if (n <= 10) return static_cast<std::uint16_t>(58 + n);
    if (n <= 12) return static_cast<std::uint16_t>(76 + n);
    return static_cast<std::uint16_t>(170 + n);
}

// Linux code of a letter: three keyboard rows, each numbered from its base.
constexpr std::uint16_t lx_letter(char c) {
    constexpr std::string_view rows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr std::uint16_t bases[3] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        const auto at = rows[r].find(c);
        if (at != std::string_view::npos) return static_cast<std::uint16_t>(bases[r] + at);
    }
    return 0;
}

// Linux code of a digit key: "1".."9" are 2..10, "0" is 11.
constexpr std::uint16_t lx_digit(int d) { return static_cast<std::uint16_t>(d == 0 ? 11 : d + 1); }

// Linux code of a keypad digit.
constexpr std::uint16_t lx_numpad(int d) {
    constexpr std::uint16_t codes[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    return codes[d];
}

namespace key_table_detail {

inline constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view LETTER_LABELS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view DIGITS = "0123456789";
inline constexpr std::array<std::string_view, 26> LETTER_SDL = {
    "SDLK_a", "SDLK_b", "SDLK_c", "SDLK_d", "SDLK_e", "SDLK_f", "SDLK_g", "SDLK_h", "SDLK_i",
    "SDLK_j", "SDLK_k", "SDLK_l", "SDLK_m", "SDLK_n", "SDLK_o", "SDLK_p", "SDLK_q", "SDLK_r",
    "SDLK_s", "SDLK_t", "SDLK_u", "SDLK_v", "SDLK_w", "SDLK_x", "SDLK_y", "SDLK_z"};
inline constexpr std::array<std::string_view, 10> DIGIT_SDL = {"SDLK_0", "SDLK_1", "SDLK_2", "SDLK_3", "SDLK_4",
                                                               "SDLK_5", "SDLK_6", "SDLK_7", "SDLK_8", "SDLK_9"};
inline constexpr std::array<std::string_view, 10> NUMPAD_NAMES = {
    "numpad0", "numpad1", "numpad2", "numpad3", "numpad4", "numpad5", "numpad6", "numpad7", "numpad8", "numpad9"};
inline constexpr std::array<std::string_view, 10> NUMPAD_LABELS = {
    "Numpad 0", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 4",
    "Numpad 5", "Numpad 6", "Numpad 7", "Numpad 8", "Numpad 9"};
inline constexpr std::array<std::string_view, 10> NUMPAD_SDL = {
    "SDLK_KP_0", "SDLK_KP_1", "SDLK_KP_2", "SDLK_KP_3", "SDLK_KP_4",
    "SDLK_KP_5", "SDLK_KP_6", "SDLK_KP_7", "SDLK_KP_8", "SDLK_KP_9"};
inline constexpr std::array<std::string_view, 10> NUMPAD_SDL_OLD = {
    "SDLK_KP0", "SDLK_KP1", "SDLK_KP2", "SDLK_KP3", "SDLK_KP4",
    "SDLK_KP5", "SDLK_KP6", "SDLK_KP7", "SDLK_KP8", "SDLK_KP9"};
inline constexpr std::array<std::string_view, 15> F_NAMES = {"f1", "f2",  "f3",  "f4",  "f5",  "f6",  "f7", "f8",
                                                             "f9", "f10", "f11", "f12", "f13", "f14", "f15"};
inline constexpr std::array<std::string_view, 15> F_LABELS = {"F1", "F2",  "F3",  "F4",  "F5",  "F6",  "F7", "F8",
                                                              "F9", "F10", "F11", "F12", "F13", "F14", "F15"};
inline constexpr std::array<std::string_view, 15> F_SDL = {
    "SDLK_F1", "SDLK_F2",  "SDLK_F3",  "SDLK_F4",  "SDLK_F5",  "SDLK_F6",  "SDLK_F7", "SDLK_F8",
    "SDLK_F9", "SDLK_F10", "SDLK_F11", "SDLK_F12", "SDLK_F13", "SDLK_F14", "SDLK_F15"};

constexpr std::array<KeyRow, KEY_COUNT> _build_table() {
    std::array<KeyRow, KEY_COUNT> table{};
    std::size_t n = 0;
    for (const KeyRow& r : SPECIALS) table[n++] = r;
    for (std::size_t i = 0; i < 26; ++i) {
        table[n++] = row(LETTERS.substr(i, 1), LETTER_LABELS.substr(i, 1), static_cast<std::uint16_t>(65 + i), false,
                         lx_letter(LETTERS[i]), LETTER_SDL[i]);
    }
    for (int d = 0; d < 10; ++d) {
        const auto text = DIGITS.substr(static_cast<std::size_t>(d), 1);
        table[n++] = row(text, text, static_cast<std::uint16_t>(48 + d), false, lx_digit(d), DIGIT_SDL[d]);
    }
    for (int d = 0; d < 10; ++d) {
        table[n++] = row(NUMPAD_NAMES[d], NUMPAD_LABELS[d], static_cast<std::uint16_t>(96 + d), false, lx_numpad(d),
                         NUMPAD_SDL[d], NUMPAD_SDL_OLD[d]);
    }
    for (int f = 1; f <= 15; ++f) {
        table[n++] = row(F_NAMES[f - 1], F_LABELS[f - 1], static_cast<std::uint16_t>(111 + f), false, _lx_function(f),
                         F_SDL[f - 1]);
    }
    return table;
}

constexpr std::array<std::string_view, KEY_COUNT> names_of(const std::array<KeyRow, KEY_COUNT>& table) {
    std::array<std::string_view, KEY_COUNT> names{};
    for (std::size_t i = 0; i < KEY_COUNT; ++i) names[i] = table[i].name;
    return names;
}

}  // namespace key_table_detail

// The full key table, in its canonical order.
inline constexpr std::array<KeyRow, KEY_COUNT> TABLE = key_table_detail::_build_table();
// All canonical key names in table order.
inline constexpr std::array<std::string_view, KEY_COUNT> KEY_NAMES = key_table_detail::names_of(TABLE);

// The row of a canonical key name, looked up lower-cased; nothing when the
// name is not in the table. This is the by-name map of both backends.
const KeyRow* find_key(std::string_view name);

struct WinKey {
    std::uint16_t vk;
    bool extended;
};
// BY_NAME: virtual-key code and extended flag of a key name (any case).
std::optional<WinKey> win_key(std::string_view name);
// LINUX_CODES: the Linux input event code of a key name (any case).
std::optional<std::uint16_t> linux_code(std::string_view name);
// Every distinct Linux code of the table, ascending: the keys the virtual keyboard offers.
std::span<const std::uint16_t> linux_key_codes();

// The label of a key name (looked up lower-cased); a name outside the table comes back unchanged.
std::string key_label(std::string_view name);
// Whether the lower-cased name is a canonical key name; false for "".
bool is_valid_key(std::string_view name);
// The canonical name of an SDL2 keycode (a key-down event's key code), or "".
// Builds its keycode map on the first call; meant for the render thread.
std::string key_name_from_sdl(std::int64_t keycode);

}  // namespace korvi
