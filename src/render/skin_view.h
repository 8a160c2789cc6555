#pragma once
// The skin view: the shown skin drawn at its background's native size, kept
// until its inputs change, and that picture scaled to fit the window, kept
// until the fitted size changes. An idle frame is one blit; new controller data
// redraws and rescales only the elements whose drawn state changed.
#include <SDL.h>

#include <cstdint>

#include <optional>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "skins/image.h"
#include "skins/skin.h"
#include "util/color.h"

namespace korvi::render {

// The settings a cached picture was drawn with; a different one redraws.
struct RenderSig {
    ElementSettings elements;
    Rgb fill_col;
    bool operator==(const RenderSig&) const = default;
};

// What one frame's skin view is drawn with: the options for Skin::render and
// the signature they give.
struct SkinViewInputs {
    RenderOptions options;
    RenderSig sig;
};

// A stored under-colour: exactly three elements, each a number (truncated toward
// zero) or an integer numeral, clamped to 0..255. Anything else gives nothing.
std::optional<Rgb> under_color_from_json(const Json& raw);

// Reads the drawing settings and the pair's under-colour (skin_bg_colors under
// its background setting key).
SkinViewInputs skin_view_inputs(const Settings& settings, const Skin& skin, const Background& bg);

// The picture's size fitted into the window, aspect kept, sides truncated.
std::pair<int, int> fitted_size(int bg_w, int bg_h, int win_w, int win_h);

class SkinView {
public:
    skins::SurfacePtr _skin_surface;            // at the background's size, opaque
    std::optional<RenderSig> _skin_render_sig;  // what _skin_surface was drawn with
    skins::SurfacePtr _skin_scaled_surface;     // fitted to the window
    std::optional<std::pair<int, int>> _skin_scaled_size;

    // New controller data: the pictures are brought up to date where the
    // elements' drawn state changed (signature and buffers kept).
    void drop_images();
    // Window size changed: re-scale only.
    void drop_scaled();
    // Another pair, or none.
    void drop_all();

    // Draws skin over bg onto display at (0, 0), fitted to win_w x win_h; returns
    // the rectangle covered (empty when nothing was drawn).
    SDL_Rect _draw_skin(SDL_Surface* display, Skin& skin, const Background& bg, const SkinViewInputs& inputs, int win_w,
                    int win_h);

    // What update() changed in the fitted picture.
    struct Update {
        SDL_Rect at{0, 0, 0, 0};       // the fitted picture's place on the window (empty: none)
        bool whole = false;            // all of it is new
        std::vector<SDL_Rect> changed;  // else these parts of it, maybe none
    };
    // Brings both pictures up to date for this state, redrawing and rescaling
    // only what changed where it can. The result equals a full drawing.
    Update update(Skin& skin, const Background& bg, const SkinViewInputs& inputs, int win_w, int win_h);

    // The state changed since the pictures were drawn (a counter for frame skipping).
    std::uint64_t state_generation() const { return _generation; }

    // How often the picture was drawn and scaled: what the cache saves.
    long renders = 0;
    long scales = 0;
    long partial_renders = 0;  // passes that redrew only the changed elements

    // Past this many changed rectangles one covering rectangle is drawn instead.
    static constexpr std::size_t MAX_CHANGED_RECTS = 32;

private:
    // Buffers of dropped pictures, reused while the size stays.
    skins::SurfacePtr _spare_surface;
    skins::SurfacePtr _spare_scaled;
    std::vector<Skin::Placement> _placements;  // what _skin_surface shows
    bool _state_changed = false;
    std::uint64_t _generation = 0;
};

}  // namespace korvi::render
