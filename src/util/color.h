/*
 * Colour values whose defaulted three-way comparison orders by r, then g, then b, then a.
 */
#pragma once
#include <compare>
#include <cstdint>

namespace korvi {

// Colours are components of 0..255.
struct Rgb {
    int r = 0, g = 0, b = 0;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};
struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
    friend auto operator<=>(const Rgba&, const Rgba&) = default;
};

}  // namespace korvi
