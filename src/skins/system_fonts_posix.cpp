/*
 * Answers a font query through fontconfig. The query becomes a pattern, and fontconfig's
 * configured and default substitutions fill in whatever it leaves open. The best match is then
 * read back for its file, its family names and whether it is monospaced. Fontconfig may pick a
 * face other than the one asked for, so callers compare the families themselves.
 */
#include "skins/system_fonts.h"

#include <fontconfig/fontconfig.h>

namespace korvi::skins {

std::optional<FontMatch> system_font_match(const FontQuery& query) {
    // FcInit loads the configuration on first use; if it fails there is nothing to match against.
    if (!FcInit()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    if (query.family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(query.family->c_str()));
    if (query.monospace) {
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    }
    // Substitution has to run before matching: it expands generic names such as "sans" and adds
    // the default properties the match is scored against.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<FontMatch> out;
    FcChar8* path = nullptr;
    // A match with no file is reported as no match, so a returned FontMatch always names a file.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        out.emplace();
        out->file = reinterpret_cast<const char*>(path);
        FcChar8* name = nullptr;
        // A face can list several family names; each index is read until fontconfig reports there
        // is none.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            out->families.emplace_back(reinterpret_cast<const char*>(name));
        int spacing = 0;
        out->monospace = FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO;
    }
    FcPatternDestroy(match);
    return out;
}

}  // namespace korvi::skins
