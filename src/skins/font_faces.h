#pragma once
// What a TrueType or OpenType file says of its faces: the family name from its
// name table, bold and italic from its head table, fixed pitch from its post
// table. Where no fontconfig answers (Windows), the font lookup reads this
// from every font file it may offer.
#include <string>
#include <string_view>
#include <vector>

namespace korvi::skins {

struct FontFace {
    std::string family;  // UTF-8
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    bool operator==(const FontFace&) const = default;
};

// One entry per face (a collection holds several); none when the bytes are
// not a font file or name no family. Reads only inside the bytes.
std::vector<FontFace> read_font_faces(std::string_view bytes);

// A family name reduced for comparison: lower case, letters and digits only,
// so that "Courier New" and "couriernew" are the same family.
std::string font_family_key(std::string_view family);

}  // namespace korvi::skins
