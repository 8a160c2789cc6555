/*
 * Sets up SDL and SDL_ttf for the dialog fakes and builds the fakes' GUI surfaces and fonts.
 * FakeGui makes sure SDL is initialised before creating its surface, and resize rebuilds the
 * surface and layer together. Font calls take skins::text_mutex, as the product's text code does.
 */
#include "support/fake_host.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "skins/text.h"
#include "ui/dialogs/keybind_store.h"

namespace korvi::testing {

void init_sdl_for_tests() {
    static std::once_flag once;
    // If the lambda throws, call_once does not count the call as done, so the next test program
    // call retries.
    std::call_once(once, [] {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
        std::lock_guard lock(skins::text_mutex());
        // TTF_Init runs only if SDL_ttf is not already up.
        if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(TTF_GetError());
    });
}

std::shared_ptr<SDL_Surface> make_argb_surface(int w, int h, Rgba fill) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) throw std::runtime_error(SDL_GetError());
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    // The surface is freed by the last owner of the shared_ptr.
    return std::shared_ptr<SDL_Surface>(s, SDL_FreeSurface);
}

// tmp is declared before settings_store, so the scratch directory exists before the settings path
// is built from it.
FakeStore::FakeStore() : settings_store(std::make_unique<Settings>((tmp / "settings.json").string())) {}

FakeGui::FakeGui(FakeWindow window) : scaler(KORVI_RESOURCES_DIR "/font.ttf") {
    init_sdl_for_tests();
    scaler.reset(dialog_fonts);
    resize(window.w, window.h);
}

FakeGui::~FakeGui() {
    // Only a font this object opened is closed, because the fallback belongs to dialog_fonts.
    if (mono_owned_) {
        std::lock_guard lock(skins::text_mutex());
        TTF_CloseFont(mono_);
    }
}

void FakeGui::resize(int win_w, int win_h) {
    gui = make_argb_surface(std::max(1, win_w), std::max(1, win_h), {10, 20, 30, 255});
    // The layer keeps the requested size at scale 1, while the surface is at least 1 by 1.
    layer = {gui.get(), win_w, win_h, 1.0, win_w, win_h};
}

void FakeEditors::apply_keybinds(const nlohmann::ordered_json& binds) {
    ui::apply_keybinds(*settings_store, keybinds, binds);
}

// Throws logic_error when the bundle has no FakeServices.
void FakeEditors::set_keybinds_enabled(bool on) { keybind_switch.request(services_or_fail(), keybinds, on); }

TTF_Font* FakeGui::mono_font() {
    // The first answer is cached, whether it is the system font or the fallback.
    if (mono_) return mono_;
    const char* mono_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (std::filesystem::exists(mono_path)) {
        std::lock_guard lock(skins::text_mutex());
        mono_ = TTF_OpenFont(mono_path, 12);
        mono_owned_ = mono_ != nullptr;
    }
    // Used when the DejaVu file is missing or fails to open.
    if (!mono_) mono_ = dialog_fonts._mb_font;
    return mono_;
}

}  // namespace korvi::testing
