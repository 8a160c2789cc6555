// The render thread's side of the binding and menu-combination editors: the
// binding store over its engine, the button art cache, the openers other parts
// call, and the name answer of the frame intake.
#include "app/paths.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybind_store.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "window/render_thread.h"

namespace korvi {

void RenderThread::apply_keybinds(const nlohmann::ordered_json& binds) {
    ui::apply_keybinds(_settings, _keybinds, binds);
}

void RenderThread::set_keybinds_enabled(bool on) {
    _keybind_switch.request(*this, _keybinds, on);
}

std::optional<MenuCombo> RenderThread::menu_combo() const {
    std::lock_guard lk(_shared.lock);
    return _shared.menu_combo;
}

std::shared_ptr<SDL_Surface> RenderThread::load_button_image(const std::string& rel_path) {
    if (!_btn_img_cache)
        _btn_img_cache = std::make_unique<ui::ButtonArtCache>([](std::string_view rel) { return resource_path(rel); });
    return _btn_img_cache->_load_button_image(rel_path);
}

void RenderThread::_open_keybinds_modal(const std::string& ctrl_type, std::int64_t sel_idx) {
    ui::open_keybinds(_dialogs, ctrl_type, sel_idx);
}

void RenderThread::_open_keybind_edit_modal(const std::string& ctrl_type, std::int64_t edit_idx) {
    ui::open_keybind_edit(_dialogs, ctrl_type, edit_idx);
}

void RenderThread::_open_menu_combo_modal() {
    ui::_open_menu_combo_modal(_dialogs);
}

void RenderThread::_apply_keybind_name_result(const KeybindNameResult& result) {
    ui::keybind_name_answer(_dialogs, result);
}

}  // namespace korvi
