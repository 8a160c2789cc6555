#pragma once
// The open dialog's panel kept from one frame to the next. A widget dialog's
// frame draws the panel's own pixels (fill, border, title, the drawer's texts)
// every frame, but its widgets and the blit onto the layer only where something
// changed: when those pixels, the widgets, their hover flags and the fonts are
// the last frame's, the kept panel stands; when only some widgets changed (a
// hover moved, a label or a bar), only their places are drawn again, with every
// widget reaching into them. A timed animation (dots, a caret) shows up in the
// panel's own pixels or in a widget's state, so it is always drawn. A text that
// a drawer puts over its widgets goes into the widget list (PanelTextWidget),
// so that it stays over them where they are drawn again.
//
// The picture is the one a fresh draw gives: the kept parts are exactly what the
// same inputs drew, and a redrawn place gets the panel's pixels back first.
#include <SDL.h>

#include <memory>
#include <optional>
#include <vector>

#include "render/surface.h"
#include "ui/kit/geometry.h"
#include "ui/kit/host.h"

namespace korvi::ui {

class ModalPanel;
struct DialogRecord;

// What the kept panel needs of the dialog slot: the GUI context and the
// bookkeeping of what lies under the dialog (the slot implements it).
class PanelBackdrop {
public:
    virtual GuiContext& gui() const = 0;
    virtual SDL_Surface* backdrop_under_dialog() const = 0;
    virtual long backdrop_generation() const = 0;
    virtual bool restore_backdrop(const SDL_Rect* keep = nullptr) = 0;
    virtual bool drew_last_only(const SDL_Rect& r) const = 0;
    virtual long frame() const = 0;
    virtual void note_drawn(const SDL_Rect& r) = 0;

protected:
    ~PanelBackdrop() = default;
};

// Where the frame puts its panel on the GUI layer, at what size and opacity.
struct PanelPlacement {
    int px = 0, py = 0;
    int target_w = 1, target_h = 1;
    std::optional<Uint8> alpha_mod;  // none: drawn as is
};

class KeptPanel {
public:
    // A w x h surface to draw this frame's panel on: a kept one when it has that
    // size (its pixels are left to be drawn over), else a new one.
    render::SurfacePtr take_surface(int w, int h);

    // The panel holds this frame's own pixels: draws the widgets of `ui` onto
    // it, scales it to the target size and blits it onto the layer, reusing what
    // the last frame drew where its inputs are the same. Records where it went.
    void finish(PanelBackdrop& dialogs, DialogRecord& m, render::SurfacePtr panel, const std::shared_ptr<ModalPanel>& ui,
                const PanelPlacement& at);

    // How the last finish went.
    enum class Drawn { whole, part, none };
    Drawn last_drawn() const { return _last; }

private:
    struct FontKey {
        const void* fonts[5] = {};
        int heights[5] = {};
        friend bool operator==(const FontKey&, const FontKey&) = default;
    };

    render::SurfacePtr _spare;  // the surface the next frame draws its panel on
    render::SurfacePtr _pre;    // the last panel before its widgets
    render::SurfacePtr _post;   // ... and after them
    render::SurfacePtr _out;    // _post scaled to the target size, when it differs
    bool _out_valid = false;
    // A widget's drawn area, once asked for.
    struct Area {
        bool known = false;
        std::optional<Rect> rect;
    };
    std::shared_ptr<ModalPanel> _widgets;  // the last frame's widgets
    std::vector<Area> _areas;              // theirs, as far as known
    std::vector<bool> _hover;
    FontKey _fonts;
    // The layer under the panel's place after the last blit, with the backdrop it
    // was blended over and how.
    render::SurfacePtr _composed;
    long _composed_backdrop = -1;
    SDL_Rect _composed_at{};
    std::optional<Uint8> _composed_alpha;
    long _composed_frame = -1;  // the frame that left the layer showing it
    Drawn _last = Drawn::whole;
};

}  // namespace korvi::ui
