#pragma once
// The program's update offer and the firmware offer are drawn as siblings:
// one padding, button row and check box row, one set of changelog colours.
#include "util/color.h"

namespace korvi::ui::offer_look {

inline constexpr int PAD = 16;
inline constexpr int BTN_H = 26;
inline constexpr int BTN_BOT = 8;  // below the button row
inline constexpr int CB_SZ = 14;
inline constexpr int CB_ROW = CB_SZ + 8;

inline constexpr Rgb HEADER_COL{255, 220, 80};
inline constexpr Rgb VERSION_ROW{255, 200, 80};
inline constexpr Rgb CHANGE_ROW{185, 185, 200};
inline constexpr Rgb WHATS_NEW_COL{160, 160, 180};
inline constexpr Rgba CL_BOX_FILL{24, 24, 30, 230};
inline constexpr Rgba CL_BOX_BORDER{70, 70, 90, 255};
inline constexpr Rgba CL_TRACK{70, 75, 95, 255};
inline constexpr Rgba CL_THUMB{120, 125, 155, 255};

}  // namespace korvi::ui::offer_look
