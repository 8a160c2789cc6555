#pragma once
// The button picker of the key-binding editor: one toggle per button of a
// controller type, placed where the button sits on the pad, drawn with the
// button's art when there is some and as a labelled chip when not, so every
// button stays bindable. Rebuilt every frame from the editor's selection.
//
// Layout units are hundredths of the layout rectangle's width on both axes, so
// the picture keeps its proportions whatever the rectangle's height.
#include <SDL.h>

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/geometry.h"
#include "ui/kit/widget_action.h"

namespace korvi::ui {

class EditorHost;
class GuiContext;
class ModalPanel;

struct LayoutPos {
    std::string_view name;
    double x, y;
};

// KB_LAYOUTS: the centre of each button of a type; empty for an unknown type.
std::span<const LayoutPos> kb_layout(std::string_view ctrl_type);
std::optional<LayoutPos> kb_layout_position(std::string_view ctrl_type, std::string_view name);
// KB_IMG_DIRS: the art directory of a type ("N64" ...); "" when unknown.
std::string_view kb_img_dir(std::string_view ctrl_type);
// KB_IMG_STEMS: the art file stem of a button (d_up, c_left ...; else the name).
std::string kb_img_stem(std::string_view name);
// KB_IMG_ALIASES: the button whose art this one borrows; "" for none.
std::string_view kb_img_alias(std::string_view ctrl_type, std::string_view name);
// KB_CIRCLE_BUTTONS: whether the button is hit-tested as a circle.
bool kb_is_circle(std::string_view ctrl_type, std::string_view name);

// "images/buttons/" + dir + "/" + stem + ".png".
std::string keybind_art_path(std::string_view img_dir, std::string_view name);
// The art of a picker button, else its alias's (never followed further); null: draw a chip.
std::shared_ptr<SDL_Surface> _load_keybind_button_image(EditorHost& editors, std::string_view img_dir,
                                                        std::string_view ctrl_type, std::string_view name);

// Circle test (centre in integers, radius max(1, min(w, h) / 2), a point on the
// circle hits) or the half-open rectangle test.
bool circle_or_rect_hit(const Rect& rect, bool circle, int x, int y);
bool _keybind_hit_test(const Rect& rect, const std::string& ctrl_type, const std::string& btn_name, int x, int y);

// Adds the picker's widgets to the frame's scene: image toggles first, then the
// chips of buttons without art, each group in the type's button order. Every
// toggle yields `toggle` (the editor's button action) with its button's name.
void place_keybind_picker(GuiContext& gui, EditorHost& editors, ModalPanel& scene, const Rect& layout_rect,
                          const std::string& ctrl_type, const std::set<std::string>& selected, ActionId toggle);

}  // namespace korvi::ui
