/*
 * Every read of the font goes through be, which gives nothing past the end of the bytes.
 * read_font_faces finds one table directory, or with a "ttcf" header the directory of each face in
 * the collection, and passes it to face_at. face_at uses table to find the name, head and post
 * tables, and takes the family from the name table through family_name. A face with no usable
 * family is dropped, while a missing head or post table only leaves its flags false.
 */
#include "skins/font_faces.h"

#include <cstdint>
#include <optional>

#include "util/unicode_text.h"
#include "util/utf8.h"

namespace korvi::skins {
namespace {

// Reads `width` bytes as one big-endian number. The bound is written as a subtraction, so a large
// `at` cannot overflow it. When width is 16 the call is used only as a range check, because the
// top bytes shift out of the value.
std::optional<std::uint32_t> be(std::string_view bytes, std::size_t at, std::size_t width) {
    if (at > bytes.size() || width > bytes.size() - at) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The table count is at dir+4, followed by 16-byte records from dir+12 holding tag, checksum,
// offset and length. If the first matching record points past the end, the search stops with
// nothing.
std::optional<std::string_view> table(std::string_view bytes, std::size_t dir, std::string_view tag) {
    const auto count = be(bytes, dir + 4, 2);
    if (!count) return std::nullopt;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t rec = dir + 12 + 16 * i;
        if (!be(bytes, rec, 16)) return std::nullopt;
        if (bytes.substr(rec, 4) != tag) continue;
        const std::size_t off = *be(bytes, rec + 8, 4), len = *be(bytes, rec + 12, 4);
        if (off > bytes.size() || len > bytes.size() - off) return std::nullopt;
        return bytes.substr(off, len);
    }
    return std::nullopt;
}

// A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. A surrogate left unpaired becomes the replacement character, and
// an odd last byte is dropped.
std::string utf16be_to_utf8(std::string_view raw) {
    std::u32string cps;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        char32_t u = (static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < raw.size()) {
            const char32_t lo = (static_cast<unsigned char>(raw[i + 2]) << 8) | static_cast<unsigned char>(raw[i + 3]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = util::kReplacementChar;
        cps.push_back(u);
    }
    return util::utf8_encode(cps);
}

// The family (name ID 1): Windows' Unicode record in US English first, then
// any Windows Unicode record, then the Macintosh Roman one (ASCII kept).
std::string family_name(std::string_view name) {
    // The record count is at offset 2 and the start of string storage at 4. Records are 12 bytes
    // each from offset 6, and each string offset is relative to that storage start.
    const auto count = be(name, 2, 2), strings = be(name, 4, 2);
    if (!count || !strings) return {};
    std::string best;
    int best_rank = 0;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t rec = 6 + 12 * i;
        if (!be(name, rec, 12)) break;
        const std::uint32_t platform = *be(name, rec, 2), encoding = *be(name, rec + 2, 2);
        const std::uint32_t language = *be(name, rec + 4, 2), id = *be(name, rec + 6, 2);
        const std::size_t len = *be(name, rec + 8, 2), off = *strings + *be(name, rec + 10, 2);
        if (id != 1 || off > name.size() || len > name.size() - off) continue;
        const std::string_view raw = name.substr(off, len);
        int rank = 0;
        std::string text;
        if (platform == 3 && (encoding == 1 || encoding == 10)) {
            rank = language == 0x409 ? 3 : 2;
            text = utf16be_to_utf8(raw);
        } else if (platform == 1 && encoding == 0) {
            rank = 1;
            for (char c : raw)
                if (static_cast<unsigned char>(c) < 0x80) text.push_back(c);
        }
        // Because the comparison is strict, the first record of the highest rank wins. Empty text,
        // such as a Macintosh name with no ASCII, never wins.
        if (rank > best_rank && !text.empty()) {
            best = std::move(text);
            best_rank = rank;
        }
    }
    return best;
}

std::optional<FontFace> face_at(std::string_view bytes, std::size_t dir) {
    const auto version = be(bytes, dir, 4);
    if (!version || (*version != 0x00010000 && *version != 0x4F54544F /* OTTO */ && *version != 0x74727565 /* true */))
        return std::nullopt;
    const auto name = table(bytes, dir, "name");
    if (!name) return std::nullopt;
    FontFace face;
    face.family = family_name(*name);
    if (face.family.empty()) return std::nullopt;
    if (const auto head = table(bytes, dir, "head"))
        if (const auto style = be(*head, 44, 2)) {
            face.bold = (*style & 1) != 0;
            face.italic = (*style & 2) != 0;
        }
    if (const auto post = table(bytes, dir, "post"))
        if (const auto fixed = be(*post, 12, 4)) face.monospace = *fixed != 0;
    return face;
}

}  // namespace

std::vector<FontFace> read_font_faces(std::string_view bytes) {
    std::vector<FontFace> out;
    if (bytes.substr(0, 4) == "ttcf") {
        // The face count is at offset 8 and the directory offsets are 4 bytes each from offset 12.
        // A truncated offset list ends the loop, and a face that fails is skipped.
        const auto count = be(bytes, 8, 4);
        if (!count) return out;
        for (std::size_t i = 0; i < *count; ++i) {
            const auto dir = be(bytes, 12 + 4 * i, 4);
            if (!dir) break;
            if (auto face = face_at(bytes, *dir)) out.push_back(std::move(*face));
        }
    } else if (auto face = face_at(bytes, 0)) {
        out.push_back(std::move(*face));
    }
    return out;
}

std::string font_family_key(std::string_view family) {
    std::string key;
    // Bytes of 0x80 and above are kept, so UTF-8 names still compare. For example, "DejaVu
    // Sans-Mono" becomes "dejavusansmono".
    for (char c : util::lower_text(family))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (static_cast<unsigned char>(c) >= 0x80))
            key.push_back(c);
    return key;
}

}  // namespace korvi::skins
