// SDL2 keycode to canonical key name. Only SDL's headers are used: keycodes
// are compile-time constants, so nothing here needs the SDL library itself.
#include <SDL_keycode.h>

#include <optional>
#include <unordered_map>

#include "keys/key_table.h"

namespace korvi {

namespace {

// Pairs the keycode name as the table spells it with the value SDL's header gives it, widened to
// int64 so it compares directly with key_name_from_sdl's argument.
struct SdlName {
    std::string_view name;
    std::int64_t keycode;
};

// The # operator stringizes the unexpanded argument, so each entry gets the macro's spelling (such
// as "SDLK_RETURN") alongside SDL's value for it; a name this SDL does not define fails to compile
// here.
#define KORVI_SDLK(n) SdlName{#n, static_cast<std::int64_t>(n)}

// The keycode names this build's SDL defines. The SDL 1.2 spellings that the
// table lists second are absent on purpose: SDL2 no longer has them.
constexpr SdlName SDL_NAMES[] = {
    KORVI_SDLK(SDLK_RETURN), KORVI_SDLK(SDLK_KP_ENTER), KORVI_SDLK(SDLK_TAB), KORVI_SDLK(SDLK_ESCAPE),
    KORVI_SDLK(SDLK_SPACE), KORVI_SDLK(SDLK_BACKSPACE), KORVI_SDLK(SDLK_DELETE), KORVI_SDLK(SDLK_INSERT),
    KORVI_SDLK(SDLK_HOME), KORVI_SDLK(SDLK_END), KORVI_SDLK(SDLK_PAGEUP), KORVI_SDLK(SDLK_PAGEDOWN),
    KORVI_SDLK(SDLK_UP), KORVI_SDLK(SDLK_DOWN), KORVI_SDLK(SDLK_LEFT), KORVI_SDLK(SDLK_RIGHT),
    KORVI_SDLK(SDLK_PRINTSCREEN), KORVI_SDLK(SDLK_SCROLLLOCK), KORVI_SDLK(SDLK_PAUSE), KORVI_SDLK(SDLK_CAPSLOCK),
    KORVI_SDLK(SDLK_NUMLOCKCLEAR), KORVI_SDLK(SDLK_LSHIFT), KORVI_SDLK(SDLK_RSHIFT), KORVI_SDLK(SDLK_LCTRL),
    KORVI_SDLK(SDLK_RCTRL), KORVI_SDLK(SDLK_LALT), KORVI_SDLK(SDLK_RALT), KORVI_SDLK(SDLK_KP_MULTIPLY),
    KORVI_SDLK(SDLK_KP_PLUS), KORVI_SDLK(SDLK_KP_MINUS), KORVI_SDLK(SDLK_KP_PERIOD), KORVI_SDLK(SDLK_KP_DIVIDE),
    KORVI_SDLK(SDLK_MINUS), KORVI_SDLK(SDLK_EQUALS), KORVI_SDLK(SDLK_LEFTBRACKET), KORVI_SDLK(SDLK_RIGHTBRACKET),
    KORVI_SDLK(SDLK_BACKSLASH), KORVI_SDLK(SDLK_SEMICOLON), KORVI_SDLK(SDLK_QUOTE), KORVI_SDLK(SDLK_BACKQUOTE),
    KORVI_SDLK(SDLK_COMMA), KORVI_SDLK(SDLK_PERIOD), KORVI_SDLK(SDLK_SLASH),
    KORVI_SDLK(SDLK_a), KORVI_SDLK(SDLK_b), KORVI_SDLK(SDLK_c), KORVI_SDLK(SDLK_d), KORVI_SDLK(SDLK_e),
    KORVI_SDLK(SDLK_f), KORVI_SDLK(SDLK_g), KORVI_SDLK(SDLK_h), KORVI_SDLK(SDLK_i), KORVI_SDLK(SDLK_j),
    KORVI_SDLK(SDLK_k), KORVI_SDLK(SDLK_l), KORVI_SDLK(SDLK_m), KORVI_SDLK(SDLK_n), KORVI_SDLK(SDLK_o),
    KORVI_SDLK(SDLK_p), KORVI_SDLK(SDLK_q), KORVI_SDLK(SDLK_r), KORVI_SDLK(SDLK_s), KORVI_SDLK(SDLK_t),
    KORVI_SDLK(SDLK_u), KORVI_SDLK(SDLK_v), KORVI_SDLK(SDLK_w), KORVI_SDLK(SDLK_x), KORVI_SDLK(SDLK_y),
    KORVI_SDLK(SDLK_z),
    KORVI_SDLK(SDLK_0), KORVI_SDLK(SDLK_1), KORVI_SDLK(SDLK_2), KORVI_SDLK(SDLK_3), KORVI_SDLK(SDLK_4),
    KORVI_SDLK(SDLK_5), KORVI_SDLK(SDLK_6), KORVI_SDLK(SDLK_7), KORVI_SDLK(SDLK_8), KORVI_SDLK(SDLK_9),
    KORVI_SDLK(SDLK_KP_0), KORVI_SDLK(SDLK_KP_1), KORVI_SDLK(SDLK_KP_2), KORVI_SDLK(SDLK_KP_3),
    KORVI_SDLK(SDLK_KP_4), KORVI_SDLK(SDLK_KP_5), KORVI_SDLK(SDLK_KP_6), KORVI_SDLK(SDLK_KP_7),
    KORVI_SDLK(SDLK_KP_8), KORVI_SDLK(SDLK_KP_9),
    KORVI_SDLK(SDLK_F1), KORVI_SDLK(SDLK_F2), KORVI_SDLK(SDLK_F3), KORVI_SDLK(SDLK_F4), KORVI_SDLK(SDLK_F5),
    KORVI_SDLK(SDLK_F6), KORVI_SDLK(SDLK_F7), KORVI_SDLK(SDLK_F8), KORVI_SDLK(SDLK_F9), KORVI_SDLK(SDLK_F10),
    KORVI_SDLK(SDLK_F11), KORVI_SDLK(SDLK_F12), KORVI_SDLK(SDLK_F13), KORVI_SDLK(SDLK_F14), KORVI_SDLK(SDLK_F15),
};

#undef KORVI_SDLK

// Linear scan of SDL_NAMES; a spelling that is not listed there, such as a table's SDL 1.2 second
// name, gives nothing, so the caller moves on to the row's next name.
std::optional<std::int64_t> sdl_keycode_named(std::string_view name) {
    for (const SdlName& n : SDL_NAMES) {
        if (n.name == name) return n.keycode;
    }
    return std::nullopt;
}

// For each row the first keycode name SDL defines; an earlier row keeps a keycode it already has.
std::unordered_map<std::int64_t, std::string_view> build_keycode_map() {
    // Keyed by SDL keycode; each value is a view of a row name in TABLE, which is a constexpr
    // array and outlives the map.
    std::unordered_map<std::int64_t, std::string_view> map;
    for (const KeyRow& row : TABLE) {
        for (std::string_view sdl_name : row.sdl_names()) {
            if (const auto code = sdl_keycode_named(sdl_name)) {
                // emplace leaves an existing entry untouched, so if two rows resolve to the same
                // keycode the row earlier in TABLE keeps it; break stops at the row's first name
                // that resolves, so a row adds at most one entry.
                map.emplace(*code, row.name);
                break;
            }
        }
    }
    return map;
}

}  // namespace

std::string key_name_from_sdl(std::int64_t keycode) {
    // A function-local static is built once, on the first call, with initialisation guarded by the
    // language; later calls only read it. For example, the keycode of SDLK_KP_0 finds "numpad0",
    // because that row's first name resolves.
    static const std::unordered_map<std::int64_t, std::string_view> map = build_keycode_map();
    const auto it = map.find(keycode);
    // An unknown keycode gives an empty string, which is_valid_key rejects.
    return it == map.end() ? std::string() : std::string(it->second);
}

}  // namespace korvi
