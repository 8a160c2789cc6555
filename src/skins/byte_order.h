#pragma once

#include <cstdint>

// Integers as image files store them, read from a place the caller has
// checked holds enough bytes.
namespace korvi::skins {

inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
inline unsigned le16(const std::uint8_t* p) { return p[0] | (unsigned{p[1]} << 8); }

}  // namespace korvi::skins
