#pragma once
// A ui::Host for dialog tests: a GUI layer of its own (an ARGB surface the size
// of the "window"), the shipped font, a settings file in a scratch directory,
// and everything dialogs post or ask for recorded.
#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "keys/keybinds.h"
#include "support/skin_fixtures.h"  // pixel_at
#include "support/test_paths.h"
#include "ui/kit/button_art.h"
#include "ui/kit/fonts.h"
#include "ui/menubar/help_menu_bar.h"
#include "ui/dialogs/keybind_store.h"
#include "ui/kit/program_logo.h"
#include "ui/kit/host.h"
#include "util/clock.h"

namespace korvi::testing {

struct RecordedToast {
    std::string text;
    Rgb color;
    double seconds = 0;
};

// SDL video on the dummy driver and SDL_ttf, once per test program.
void init_sdl_for_tests();

// An ARGB8888 surface filled with one colour.
std::shared_ptr<SDL_Surface> make_argb_surface(int w, int h, Rgba fill = {0, 0, 0, 0});

// Records what dialogs ask the desktop to open; launches nothing.
class RecordingDesktop final : public ui::Desktop {
public:
    bool open_url(const std::string& url) override {
        opened_urls.push_back(url);
        return answer;
    }
    bool show_directory(const std::string& dir) override {
        shown_dirs.push_back(dir);
        return answer;
    }
    std::vector<std::string> opened_urls;
    std::vector<std::string> shown_dirs;
    bool answer = true;  // what every launch reports
};

class FakeHost final : public ui::Host {
public:
    explicit FakeHost(int win_w = 800, int win_h = 560);
    ~FakeHost() override;

    // Resizes the window and the GUI layer (scale 1, as while a dialog is open).
    void resize(int win_w, int win_h);

    ui::GuiLayer gui_layer() const override { return layer; }
    ui::Point mouse_gui() const override { return mouse; }
    void request_hand_cursor() override { ++hand_cursor_requests; }
    const ui::DialogFonts& fonts() const override { return dialog_fonts; }
    TTF_Font* mono_font() override;
    Settings& settings() override { return *settings_store; }
    void post(UiEvent event) override { posted.push_back(std::move(event)); }
    void show_toast(const std::string& text, Rgb color, double seconds) override {
        toasts.push_back({text, color, seconds});
    }
    ui::Desktop& desktop() override { return desktop_seam; }
    SkinPtr shown_skin() const override { return skin; }
    const Background* shown_background() const override { return background; }
    const SkinCatalog& catalog() const override { return skin_catalog; }
    const util::Clock& clock() const override { return manual_clock; }
    bool copy_to_clipboard(const std::string& text) override {
        copied.push_back(text);
        return clipboard_answer;
    }
    std::optional<UpdateInfo>& pending_update_info() override { return pending_update; }
    std::string app_version() const override { return version; }
    std::optional<int>& mb_open_idx() override { return open_menu_tab; }
    void _apply_keybinds(const nlohmann::ordered_json& binds) override;
    void _set_keybinds_enabled(bool on) override;
    std::string last_ctrl_type() const override { return last_ctrl; }
    std::optional<MenuCombo> menu_combo() const override { return device_menu_combo; }
    std::shared_ptr<SDL_Surface> _load_button_image(const std::string& rel_path) override {
        art_requests.push_back(rel_path);
        return art_cache._load_button_image(rel_path);
    }

    // Skin chooser, skin search directories and the first-run wizard.
    std::string app_base_dir() const override { return (base_dir.empty() ? tmp.path() : base_dir).string(); }
    SkinsJobPtr start_skins_download() override {
        auto job = std::make_shared<SkinsDownloadJob>(++download_starts);
        started_jobs.push_back(job);
        return job;
    }
    void open_startup_help_modal() override { ++startup_help_opened; }
    SDL_Surface* wizard_logo() override { return wizard_logo_surface.get(); }
    void apply_skin(const SkinPtr& s, const Background* bg) override {
        applied.emplace_back(s, bg);
        skin = s;
        background = bg;
    }
    bool device_idle() const override { return idle; }
    void set_last_ctrl_type(const std::string& t) override { last_ctrl = t; }
    bool skin_bg_color_dialog_open() const override { return bg_color_open; }
    void set_skin_bg_color_dialog_open(bool open) override { bg_color_open = open; }

    std::filesystem::path base_dir;  // empty: the scratch directory
    std::uint64_t download_starts = 0;
    std::vector<SkinsJobPtr> started_jobs;
    int startup_help_opened = 0;
    std::shared_ptr<SDL_Surface> wizard_logo_surface;
    std::vector<std::pair<SkinPtr, const Background*>> applied;
    bool idle = true;
    std::string last_ctrl;
    bool bg_color_open = false;

    // Firmware dialogs, settings, About and the quick start guide.
    ui::DeviceIdentity device_facts() const override { return device; }
    void clear_pending_fw_update() override { ++pending_fw_update_clears; }
    void set_gui_layer(const ui::GuiLayer& l) override {
        layer = l;
        layer_changes.push_back(l);
    }
    ui::HelpMenuBar& help_menu_bar() override { return menu_bar ? *menu_bar : null_menu_bar; }
    ui::ProgramLogo& program_logo() override { return logo; }

    TempDir tmp;
    ui::ModalFontScaler scaler;
    ui::DialogFonts dialog_fonts;
    std::shared_ptr<SDL_Surface> gui;  // the GUI layer's surface
    ui::GuiLayer layer;
    ui::Point mouse{-1000, -1000};
    int hand_cursor_requests = 0;
    std::unique_ptr<Settings> settings_store;
    std::vector<UiEvent> posted;
    std::vector<RecordedToast> toasts;
    RecordingDesktop desktop_seam;
    SkinPtr skin;
    const Background* background = nullptr;
    SkinCatalog skin_catalog;
    util::ManualClock manual_clock;
    std::vector<std::string> copied;  // every clipboard copy asked for
    bool clipboard_answer = true;     // what every copy reports
    std::optional<UpdateInfo> pending_update;
    std::string version = "V2.1.1";
    std::optional<int> open_menu_tab;
    // Key bindings and the editors' button art.
    KeybindEngine* keybinds = nullptr;  // null: the store methods change only the settings
    // Arms `keybinds` on its worker; tests wait for it and poll as a pass would (settle_keybinds).
    ui::KeybindSwitch keybind_switch;
    bool settle_keybinds() { return keybind_switch.wait_idle(10.0) && keybind_switch.poll(*this); }
    std::optional<MenuCombo> device_menu_combo;
    std::string art_root = KORVI_TEST_RESOURCES_DIR;  // where relative art paths resolve
    ui::ButtonArtCache art_cache{[this](std::string_view rel) { return art_root + "/" + std::string(rel); }};
    std::vector<std::string> art_requests;

    ui::DeviceIdentity device;
    int pending_fw_update_clears = 0;
    std::vector<ui::GuiLayer> layer_changes;
    ui::HelpMenuBar* menu_bar = nullptr;  // none: no menu bar
    ui::NullHelpMenuBar null_menu_bar;
    ui::ProgramLogo logo{KORVI_RESOURCES_DIR "/images/NewIconAlpha.png"};

private:
    TTF_Font* mono_ = nullptr;
    bool mono_owned_ = false;
};

}  // namespace korvi::testing
