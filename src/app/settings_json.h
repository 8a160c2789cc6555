#pragma once
// Reading and writing the settings file's JSON. Our own small reader so that
// an odd number (1e400, a 40-digit integer) is kept rather than failing the
// whole file, and our own writer so the bytes are exactly the file's layout:
// indent 2, ASCII only with lower-case \u escapes, the given line end.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/json_value.h"

namespace korvi {

// What the reader accepts, and so all the writer may produce: a settings file is a
// few kilobytes, anything this large is not ours; deeper nesting risks the stack.
inline constexpr std::size_t SETTINGS_MAX_BYTES = 16u * 1024u * 1024u;
inline constexpr int SETTINGS_MAX_DEPTH = 512;  // containers, the top-level object included

// Parses one JSON value from valid UTF-8 text. A repeated object key keeps its
// first position and its last value; a lone surrogate escape becomes U+FFFD.
// Nothing (with a reason in error) for text that is not JSON.
std::optional<Json> parse_settings_json(std::string_view text, std::string* error = nullptr);

// Indent 2, ": " after keys, "," ending lines, {} and [] when empty, no line
// end after the last closing bracket.
std::string dump_settings_json(const Json& value, std::string_view line_end);

// The same text, or nothing (with the reason in error) when it would be larger or
// nest deeper than parse_settings_json and the store's reader accept.
std::optional<std::string> dump_settings_file(const Json& value, std::string_view line_end, std::string* error = nullptr);

inline constexpr std::string_view native_line_end() {
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

}  // namespace korvi
