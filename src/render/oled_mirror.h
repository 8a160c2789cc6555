#pragma once
// The device's OLED screen mirrored in the window: the page buffer turned into a
// small two-colour picture, and that picture scaled up with hard pixel edges inside
// a grey frame on black.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/shared_state.h"
#include "render/surface.h"
#include "util/color.h"

namespace korvi::render {

inline constexpr int _SSD_YELLOW_ROWS = 16;
inline constexpr Rgb _SSD_YELLOW{255, 220, 0};
inline constexpr Rgb _SSD_BLUE{50, 200, 255};
inline constexpr int _BORDER = 4;
inline constexpr Rgb _BORDER_COL{60, 60, 60};

// The screen size the device reported, with 0 (or less) meaning 128 x 64.
struct ScreenSize {
    int w = 128, h = 64;
};
ScreenSize oled_screen_size(std::int64_t screen_w, std::int64_t screen_h);

// The w x h RGB24 picture of a page buffer: byte page * w + x holds column x of
// rows page*8 .. page*8+7, bit 0 on top. Nothing when the length is not the
// decoder's full_frame_size(w, h) or the size is beyond what the decoder accepts.
SurfacePtr _build_ssd_surf(std::span<const std::uint8_t> raw_pixels, ScreenSize size);

// Where the mirrored picture lands in a W x H window: (cx, cy, w, h); empty
// (all zero) when the window leaves the picture no pixel.
SDL_Rect ssd_layout(int sw, int sh, int win_w, int win_h);

// Draws the mirror of `ssd` on the whole of `display` (win_w x win_h): black, the
// frame, the picture. Returns the picture's rectangle (empty when it got none;
// then only black is drawn).
SDL_Rect _draw_ssd1306(SDL_Surface* display, SDL_Surface* ssd, int win_w, int win_h);

// The source pixel that window pixel i of n_dst samples when n_src pixels are
// scaled onto n_dst: the one under its centre.
inline int nearest_sample(int i, int n_src, int n_dst) {
    return static_cast<int>((2LL * i + 1) * n_src / (2LL * n_dst));
}

// Where two pictures of one size and format differ, in picture pixels: one box
// per band of consecutive changed rows, spanning the band's changed columns;
// a picture changed in many bands gives a single box around them all. Empty
// when they are equal; the whole picture when size or format differ.
std::vector<SDL_Rect> ssd_changed_boxes(SDL_Surface* before, SDL_Surface* after);

// The window pixels that sample `box` of a sw x sh picture scaled onto `to`
// (the picture's rectangle from ssd_layout); empty when none does (a window
// smaller than the picture skips some picture pixels).
SDL_Rect ssd_window_rect(const SDL_Rect& box, int sw, int sh, const SDL_Rect& to);

// Whether the picture can be scaled straight into `display` (32-bit pixels
// that need no lock); other displays take SDL's scaled blit of the whole.
bool ssd_fast_path(const SDL_Surface* display);

// The mirror's state across frames: the picture is rebuilt only when the page
// buffer or the screen size changed.
class OledMirror {
public:
    // A new buffer or size rebuilds the picture; a buffer of the wrong length
    // keeps the last good one. Returns whether the picture changed.
    bool update(const Picture& raw_pixels, ScreenSize size);
    void clear();  // the mirror ends (no picture)

    SDL_Surface* surface() const { return surf_.get(); }  // _ssd_surf
    const SDL_Rect& render_rect() const { return rect_; }  // _ssd_render_rect
    // The picture the window got last (drawn or changed to), kept while a newer
    // one waits so that the next drawing can tell what changed; null before any.
    SDL_Surface* shown_surface() const { return surf_shown_ ? surf_.get() : shown_.get(); }

    // _draw_ssd1306 on the window; must not be called without a picture.
    void draw(SDL_Surface* display, int win_w, int win_h);
    // Brings the window from the shown picture to the current one by redrawing
    // only the window pixels that sample changed picture pixels, and returns
    // those rectangles (none when nothing changed). Nothing, and the window
    // untouched, when only a whole drawing will do: no picture shown on this
    // display and window size, a picture of another size, or no fast path.
    std::optional<std::vector<SDL_Rect>> draw_changed(SDL_Surface* display, int win_w, int win_h);

private:
    SurfacePtr surf_;
    SurfacePtr shown_;         // the picture on the window, while surf_ is newer
    bool surf_shown_ = false;  // surf_ is what the window shows
    Picture source_;
    ScreenSize size_;
    SDL_Rect rect_{0, 0, 0, 0};
    // What the last drawing drew on: a changed drawing needs the same.
    const SDL_Surface* drawn_display_ = nullptr;
    int drawn_w_ = 0, drawn_h_ = 0;
};

}  // namespace korvi::render
