#pragma once
// The colour-name table of skin colour texts: lower-case names without spaces.
#include <cstddef>
#include <optional>
#include <string_view>

#include "util/color.h"

namespace korvi::skins {

std::size_t color_name_count();
// The entry for an already normalised name (alpha always 255), or nothing.
std::optional<Rgba> color_by_name(std::string_view name);

}  // namespace korvi::skins
