// The render thread's side of the binding and menu-combination editors: the
// binding store over its engine and the button art cache.
#include "app/paths.h"
#include "ui/dialogs/keybind_store.h"
#include "window/render_thread.h"

namespace korvi {

void RenderThread::apply_keybinds(const nlohmann::ordered_json& binds) {
    ui::apply_keybinds(_settings, _keybinds->engine(), binds);
}

void RenderThread::set_keybinds_enabled(bool on) {
    _keybind_switch.request(*this, _keybinds->engine(), on);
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

}  // namespace korvi
