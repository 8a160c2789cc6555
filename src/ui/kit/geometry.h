#pragma once
// Integer rectangles and points of the GUI layer and of a dialog's design space.
#include <compare>

namespace korvi::ui {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int w = 0, h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    // Half-open: the right and bottom edges are outside; an empty or negative
    // rectangle contains nothing. 64-bit sums so no edge overflows.
    bool contains(long long px, long long py) const {
        return w > 0 && h > 0 && px >= x && py >= y && px < static_cast<long long>(x) + w &&
               py < static_cast<long long>(y) + h;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace korvi::ui
