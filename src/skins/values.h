#pragma once
// The value rules of skin.xml: element names, integer/decimal/boolean texts,
// controller-type lists and colour texts. Pure functions, no state.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/color.h"
#include "util/debug.h"

namespace korvi::skins {

// Skin warnings carry no source tag; they begin "Warning - ".
inline constexpr util::DebugTag _dbg{""};

// A conversion or construction step of an element that cannot go on; the
// element factory turns it into the construction warning.
struct SkinError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view TRUE_VALUES[] = {"1", "true", "t", "yes", "y", "on", "en", "enable", "enabled"};

std::string _norm_name(std::string_view name);
bool _isint(std::string_view x);
// Throws SkinError when the text is no integer or does not fit 32 bits.
std::int64_t _toint(std::string_view x);
bool _isfloat(std::string_view x);
// Throws SkinError when the text is no finite number.
double _tofloat(std::string_view x);
bool _tobool(std::string_view x);

std::string _norm_type_token(std::string_view text);
std::vector<std::string> parse_skin_types(std::string_view raw_type);
std::string canonical_skin_type(std::string_view raw_type);

// Colour text: a name of the colour table, '#'/'0x' with 6 or 8 hex digits.
std::optional<Rgba> parse_color_text(std::string_view text);
// The counter's colour: colour text, or "(r,g,b)" with numbers 0..255 (blanks allowed).
std::optional<Rgba> parse_counter_color(std::string_view text);

// Truncation toward zero into a pixel coordinate; far values are clamped so that
// no later sum can overflow.
int to_px(double v);

// A path text of skin.xml with its backslashes made slashes: skins are
// written on Windows and read everywhere.
std::string slashed(std::string text);

}  // namespace korvi::skins
