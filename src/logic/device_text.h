#pragma once
// Text forms the device speaks: the menu combination ("N64:ABC-up,GC:AXY")
// and the type counts ("N64:1,GC:2,WCC"). Pure functions over values.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared_state.h"

#include "util/text.h"

namespace korvi {

// Nothing for text that is malformed anywhere; never a partial map.
std::optional<MenuCombo> _parse_menu_combo_payload(std::string_view payload_str);
// Keys in ascending byte order; names written back to back.
std::string _format_menu_combo_payload(const MenuCombo& combo_dict);
// Readable form for debug lines: {'N64': ['A', 'B'], 'GC': ['X']}.
std::string menu_combo_debug_text(const MenuCombo& combo);

using TypeCounts = std::map<std::string, std::int64_t>;
// Lenient: never fails; counts that are not whole decimal numbers (or do not
// fit 64 bits) count 1, negative ones 0.
TypeCounts _parse_type_counts(std::string_view text);
// N64, GC, WCC first, then the rest in byte order; "KEY:count" joined by ",".
std::string _format_type_counts(const TypeCounts& counts);

// Payload bytes as a quoted byte string, non-printable bytes escaped: b'OK:\x00'.
using util::bytes_repr;
// Strips ASCII white space (and the separators \x1c-\x1f) from both ends.
std::string_view strip_ws(std::string_view text);

}  // namespace korvi
