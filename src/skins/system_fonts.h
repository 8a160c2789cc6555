#pragma once
// The one way the program asks the system for an installed font file:
// fontconfig on Linux (system_fonts_posix.cpp), the resource directory and the
// system's font folder on Windows (system_fonts_win.cpp). Like fontconfig, a
// lookup may answer with a face other than the one asked for, so the match
// carries what callers need to decide whether it is the one they wanted.
#include <optional>
#include <string>
#include <vector>

namespace korvi::skins {

struct FontQuery {
    std::optional<std::string> family;  // a family name or a generic one ("sans")
    bool monospace = false;             // regular upright monospace
};

struct FontMatch {
    std::string file;
    std::vector<std::string> families;  // of the matched face
    bool monospace = false;
};

// Nothing when the lookup cannot start or finds no file.
std::optional<FontMatch> system_font_match(const FontQuery& query);

}  // namespace korvi::skins
