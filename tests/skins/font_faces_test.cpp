/*
 * Tests read_font_faces, which turns sfnt bytes into FontFace values, against fonts built here
 * byte by byte and against the shipped font. The sfnt builder places tables behind a table
 * directory, and the name, head and post builders supply the records and flags that give a face
 * its family, style and pitch. Each table-driven case pairs some bytes with the faces expected,
 * and an empty list means the input yields no face. A collection test joins two single fonts
 * behind a ttcf header, and a last test checks font_family_key.
 */
#include "skins/font_faces.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_paths.h"

namespace korvi::skins {
namespace {

// A minimal sfnt: the given tables, each padded, behind the table directory.
std::string sfnt(const std::vector<std::pair<std::string, std::string>>& tables, std::uint32_t version = 0x00010000) {
    // Appends the low `bytes` bytes of v, most significant first, as sfnt integers are stored.
    auto be = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string out;
    be(out, version, 4);
    be(out, static_cast<std::uint32_t>(tables.size()), 2);
    // Table count, then six zero bytes in place of searchRange, entrySelector and rangeShift.
    be(out, 0, 6);
    // Table data starts right after the 12-byte header and the 16-byte records, e.g. 44 for two
    // tables.
    std::size_t offset = 12 + 16 * tables.size();
    std::string body;
    for (const auto& [tag, data] : tables) {
        out += tag;
        // Checksums are left zero.
        be(out, 0, 4);
        be(out, static_cast<std::uint32_t>(offset + body.size()), 4);
        be(out, static_cast<std::uint32_t>(data.size()), 4);
        body += data;
        while (body.size() % 4) body.push_back('\0');
    }
    // Directory first, then every table's data in record order.
    return out + body;
}

std::string name_table(const std::vector<std::tuple<int, int, int, int, std::string>>& records) {
    auto be = [](std::string& out, std::uint32_t v) {
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v & 0xFF));
    };
    std::string head, strings;
    be(head, 0);
    be(head, static_cast<std::uint32_t>(records.size()));
    // Strings start after the 6-byte header and the 12-byte records; record offsets count from
    // there.
    be(head, static_cast<std::uint32_t>(6 + 12 * records.size()));
    for (const auto& [platform, encoding, language, id, raw] : records) {
        be(head, platform);
        be(head, encoding);
        be(head, language);
        be(head, id);
        be(head, static_cast<std::uint32_t>(raw.size()));
        be(head, static_cast<std::uint32_t>(strings.size()));
        strings += raw;
    }
    return head + strings;
}

// Widens ASCII to UTF-16BE by putting a zero high byte before each character.
std::string utf16be(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

std::string head_table(int mac_style) {
    // Bytes 44-45 of a 54-byte head hold macStyle, so 3 sets its two low bits, which the tests
    // expect as bold italic.
    std::string t(54, '\0');
    t[44] = static_cast<char>(mac_style >> 8);
    t[45] = static_cast<char>(mac_style & 0xFF);
    return t;
}

std::string post_table(bool fixed) {
    std::string t(32, '\0');
    // isFixedPitch is the 32-bit field at offset 12; setting its low byte makes it 1.
    t[15] = fixed ? 1 : 0;
    return t;
}

TEST(FontFaces, ReadsTheShippedFont) {
    const std::string bytes = testing::read_text_file(std::string(KORVI_RESOURCES_DIR) + "/font.ttf");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(read_font_faces(bytes), (std::vector<FontFace>{{"DejaVu Sans", false, false, false}}));
}

TEST(FontFaces, NameStyleAndPitchFromTheTables) {
    const std::string windows_us = utf16be("Courier New");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<FontFace> faces;
    };
    // A record needs name ID 1 to give a family; ID 2 gives the style name.
    const Case cases[] = {
        {"Windows US English record, bold italic, fixed pitch",
         sfnt({{"head", head_table(3)},
               {"name", name_table({{1, 0, 0, 1, "Mac Name"},
                                    {3, 1, 0x407, 1, utf16be("German")},
                                    {3, 1, 0x409, 1, windows_us},
                                    {3, 1, 0x409, 2, utf16be("Bold Italic")}})},
               {"post", post_table(true)}}),
         {{"Courier New", true, true, true}}},
        {"any Windows record before the Macintosh one",
         sfnt({{"name", name_table({{1, 0, 0, 1, "Mac Name"}, {3, 1, 0x407, 1, utf16be("Deutsch")}})}}),
         {{"Deutsch", false, false, false}}},
        {"Macintosh Roman only, in an OpenType file",
         sfnt({{"name", name_table({{1, 0, 0, 1, "Plain"}})}}, 0x4F54544F),
         {{"Plain", false, false, false}}},
        {"no family record", sfnt({{"name", name_table({{3, 1, 0x409, 2, utf16be("Regular")}})}}), {}},
        {"no name table", sfnt({{"head", head_table(0)}}), {}},
        {"not a font", std::string("GIF89a") + std::string(64, '\0'), {}},
        {"cut short", sfnt({{"name", name_table({{3, 1, 0x409, 1, windows_us}})}}).substr(0, 40), {}},
        {"empty", "", {}},
        // The directory counts two tables; the file ends inside the first record.
        {"a table record past the end of the file",
         sfnt({{"head", head_table(0)}, {"name", name_table({{3, 1, 0x409, 1, windows_us}})}}).substr(0, 20), {}},
    };
    // The case's label goes into the failure message.
    for (const Case& c : cases) EXPECT_EQ(read_font_faces(c.bytes), c.faces) << c.what;
}

TEST(FontFaces, ACollectionListsEveryFace) {
    const std::string a = sfnt({{"name", name_table({{3, 1, 0x409, 1, utf16be("First")}})}});
    const std::string b = sfnt({{"name", name_table({{3, 1, 0x409, 1, utf16be("Second")}})}});
    // Each face's table offsets count from the start of the file.
    auto shifted = [](std::string face, std::uint32_t by) {
        // numTables, read from bytes 4-5 of the face.
        const std::size_t tables = (static_cast<unsigned char>(face[4]) << 8) | static_cast<unsigned char>(face[5]);
        for (std::size_t i = 0; i < tables; ++i) {
            // The offset field sits 8 bytes into each 16-byte table record.
            const std::size_t at = 12 + 16 * i + 8;
            std::uint32_t v = 0;
            for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(face[at + k]);
            v += by;
            // Writes the shifted offset back big-endian.
            for (int k = 3; k >= 0; --k, v >>= 8) face[at + k] = static_cast<char>(v & 0xFF);
        }
        return face;
    };
    // 20 bytes of collection header: tag, version, count and two 4-byte face offsets.
    const std::uint32_t header = 20;
    std::string ttc = "ttcf";
    // Version 1.0 and a face count of 2, as raw big-endian bytes.
    ttc += std::string("\0\1\0\0\0\0\0\2", 8);
    auto be32 = [&](std::uint32_t v) {
        for (int k = 3; k >= 0; --k) ttc.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    be32(header);
    be32(header + static_cast<std::uint32_t>(a.size()));
    // Face b starts right after face a, so its tables shift by both the header and a's size.
    ttc += shifted(a, header) + shifted(b, header + static_cast<std::uint32_t>(a.size()));
    const auto faces = read_font_faces(ttc);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].family, "First");
    EXPECT_EQ(faces[1].family, "Second");
}

TEST(FontFaces, FamilyKeysIgnoreCaseBlanksAndPunctuation) {
    // Case is dropped, and so are blanks and hyphens, so names written differently share one key.
    EXPECT_EQ(font_family_key("Courier New"), "couriernew");
    EXPECT_EQ(font_family_key("DejaVu Sans-Mono"), "dejavusansmono");
    EXPECT_EQ(font_family_key("Segoe UI"), font_family_key("segoeui"));
}

}  // namespace
}  // namespace korvi::skins
