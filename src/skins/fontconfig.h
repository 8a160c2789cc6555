#pragma once
// The one way the program asks fontconfig for a font file. fontconfig always
// answers with its best face, so the match carries what callers need to decide
// whether that face is the one they asked for.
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

// Nothing when fontconfig cannot start or its match has no file.
std::optional<FontMatch> fontconfig_match(const FontQuery& query);

}  // namespace korvi::skins
