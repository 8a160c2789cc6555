#pragma once
// Fakes of the ui host's roles for dialog tests, one class per role, and
// Fakes<...> that bundles the roles a test uses (FakeHost: all of them).
//   FakeGui      a GUI layer of its own (an ARGB surface the size of the
//                "window"), the shipped font, a manual clock;
//   FakeServices a settings file in a scratch directory, and everything posted,
//                toasted, launched or copied recorded;
//   FakeSkins, FakeEditors, FakeHelp, FakeUpdates: the rest, recorded likewise.
// The roles of one bundle share the scratch directory and the settings file.
#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings.h"
#include "keys/keybinds.h"
#include "support/skin_fixtures.h"  // pixel_at
#include "support/test_paths.h"
#include "ui/dialogs/keybind_store.h"
#include "ui/kit/button_art.h"
#include "ui/kit/fonts.h"
#include "ui/kit/host.h"
#include "ui/kit/program_logo.h"
#include "ui/menubar/help_menu_bar.h"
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

// The size of the fake window.
struct FakeWindow {
    int w = 800;
    int h = 560;
};

// The scratch directory and the settings file, shared by the roles of a bundle.
class FakeStore {
public:
    FakeStore();
    TempDir tmp;
    std::unique_ptr<Settings> settings_store;
};

class FakeGui : public ui::GuiContext {
public:
    explicit FakeGui(FakeWindow window = {});
    ~FakeGui() override;
    FakeGui(const FakeGui&) = delete;
    FakeGui& operator=(const FakeGui&) = delete;

    // Resizes the window and the GUI layer (scale 1, as while a dialog is open).
    void resize(int win_w, int win_h);

    ui::GuiLayer gui_layer() const override { return layer; }
    void set_gui_layer(const ui::GuiLayer& l) override {
        layer = l;
        layer_changes.push_back(l);
    }
    ui::Point mouse_gui() const override { return mouse; }
    void request_hand_cursor() override { ++hand_cursor_requests; }
    const ui::DialogFonts& fonts() const override { return dialog_fonts; }
    TTF_Font* mono_font() override;
    const util::Clock& clock() const override { return manual_clock; }

    ui::ModalFontScaler scaler;
    ui::DialogFonts dialog_fonts;
    std::shared_ptr<SDL_Surface> gui;  // the GUI layer's surface
    ui::GuiLayer layer;
    std::vector<ui::GuiLayer> layer_changes;
    ui::Point mouse{-1000, -1000};
    int hand_cursor_requests = 0;
    util::ManualClock manual_clock;

private:
    TTF_Font* mono_ = nullptr;
    bool mono_owned_ = false;
};

class FakeServices : public ui::Services, public virtual FakeStore {
public:
    explicit FakeServices(FakeWindow = {}) {}

    Settings& settings() override { return *settings_store; }
    void post(UiEvent event) override { posted.push_back(std::move(event)); }
    void show_toast(const std::string& text, Rgb color, double seconds) override {
        toasts.push_back({text, color, seconds});
    }
    ui::Desktop& desktop() override { return desktop_seam; }
    bool copy_to_clipboard(const std::string& text) override {
        copied.push_back(text);
        return clipboard_answer;
    }

    std::vector<UiEvent> posted;
    std::vector<RecordedToast> toasts;
    RecordingDesktop desktop_seam;
    std::vector<std::string> copied;  // every clipboard copy asked for
    bool clipboard_answer = true;     // what every copy reports
};

class FakeSkins : public ui::SkinHost, public virtual FakeStore {
public:
    explicit FakeSkins(FakeWindow = {}) {}

    SkinPtr shown_skin() const override { return skin; }
    const Background* shown_background() const override { return background; }
    const SkinCatalog& catalog() const override { return skin_catalog; }
    void apply_skin(const SkinPtr& s, const Background* bg) override {
        applied.emplace_back(s, bg);
        skin = s;
        background = bg;
    }
    std::string last_ctrl_type() const override { return last_ctrl; }
    void set_last_ctrl_type(const std::string& t) override { last_ctrl = t; }
    bool device_idle() const override { return idle; }
    bool skin_bg_color_dialog_open() const override { return bg_color_open; }
    void set_skin_bg_color_dialog_open(bool open) override { bg_color_open = open; }
    std::string app_base_dir() const override { return (base_dir.empty() ? tmp.path() : base_dir).string(); }
    SkinsJobPtr start_skins_download() override {
        auto job = std::make_shared<SkinsDownloadJob>(++download_starts);
        started_jobs.push_back(job);
        return job;
    }
    SDL_Surface* wizard_logo() override { return wizard_logo_surface.get(); }

    SkinPtr skin;
    const Background* background = nullptr;
    SkinCatalog skin_catalog;
    std::vector<std::pair<SkinPtr, const Background*>> applied;
    std::string last_ctrl;
    bool idle = true;
    bool bg_color_open = false;
    std::filesystem::path base_dir;  // empty: the scratch directory
    std::uint64_t download_starts = 0;
    std::vector<SkinsJobPtr> started_jobs;
    std::shared_ptr<SDL_Surface> wizard_logo_surface;
};

// Stores bindings in the bundle's settings file; the master switch toasts
// through `services`, which a bundle with FakeServices fills in.
class FakeEditors : public ui::EditorHost, public virtual FakeStore {
public:
    explicit FakeEditors(FakeWindow = {}) {}

    void apply_keybinds(const nlohmann::ordered_json& binds) override;
    void set_keybinds_enabled(bool on) override;
    std::optional<MenuCombo> menu_combo() const override { return device_menu_combo; }
    std::shared_ptr<SDL_Surface> load_button_image(const std::string& rel_path) override {
        art_requests.push_back(rel_path);
        return art_cache._load_button_image(rel_path);
    }

    ui::Services* services = nullptr;
    KeybindEngine* keybinds = nullptr;  // null: the store methods change only the settings
    // Arms `keybinds` on its worker; tests wait for it and poll as a pass would (settle_keybinds).
    ui::KeybindSwitch keybind_switch;
    bool settle_keybinds() { return keybind_switch.wait_idle(10.0) && keybind_switch.poll(services_or_fail()); }
    std::optional<MenuCombo> device_menu_combo;
    std::string art_root = KORVI_TEST_RESOURCES_DIR;  // where relative art paths resolve
    ui::ButtonArtCache art_cache{[this](std::string_view rel) { return art_root + "/" + std::string(rel); }};
    std::vector<std::string> art_requests;

private:
    ui::Services& services_or_fail() const {
        if (!services) throw std::logic_error("FakeEditors: the master switch needs FakeServices in the bundle");
        return *services;
    }
};

class FakeHelp : public ui::HelpHost {
public:
    explicit FakeHelp(FakeWindow = {}) {}

    void open_startup_help_modal() override { ++startup_help_opened; }
    std::optional<int>& mb_open_idx() override { return open_menu_tab; }
    ui::HelpMenuBar& help_menu_bar() override { return menu_bar ? *menu_bar : null_menu_bar; }
    ui::ProgramLogo& program_logo() override { return logo; }

    int startup_help_opened = 0;
    std::optional<int> open_menu_tab;
    ui::HelpMenuBar* menu_bar = nullptr;  // none: no menu bar
    ui::NullHelpMenuBar null_menu_bar;
    ui::ProgramLogo logo{KORVI_TEST_RESOURCES_DIR "/images/NewIconAlpha.png"};
};

class FakeUpdates : public ui::UpdateHost {
public:
    explicit FakeUpdates(FakeWindow = {}) {}

    ui::DeviceIdentity device_facts() const override { return device; }
    std::optional<UpdateInfo>& pending_update_info() override { return pending_update; }
    void clear_pending_fw_update() override { ++pending_fw_update_clears; }
    std::string app_version() const override { return version; }

    ui::DeviceIdentity device;
    std::optional<UpdateInfo> pending_update;
    int pending_fw_update_clears = 0;
    std::string version = "V2.1.1";
};

namespace fake_roles {
inline void add(ui::HostRoles& r, FakeGui& f) { r.gui = &f; }
inline void add(ui::HostRoles& r, FakeServices& f) { r.services = &f; }
inline void add(ui::HostRoles& r, FakeSkins& f) { r.skins = &f; }
inline void add(ui::HostRoles& r, FakeEditors& f) { r.editors = &f; }
inline void add(ui::HostRoles& r, FakeHelp& f) { r.help = &f; }
inline void add(ui::HostRoles& r, FakeUpdates& f) { r.updates = &f; }
}  // namespace fake_roles

// The roles a test fakes, as one object; roles() is what a dialog slot gets.
template <class... Roles>
class Fakes final : public Roles... {
public:
    explicit Fakes(int win_w = 800, int win_h = 560) : Roles(FakeWindow{win_w, win_h})... {
        if constexpr (has<FakeEditors>() && has<FakeServices>()) FakeEditors::services = this;
    }

    ui::HostRoles roles() {
        ui::HostRoles r;
        (fake_roles::add(r, static_cast<Roles&>(*this)), ...);
        return r;
    }

private:
    template <class R>
    static constexpr bool has() {
        return (std::is_same_v<R, Roles> || ...);
    }
};

using FakeHost = Fakes<FakeGui, FakeServices, FakeSkins, FakeEditors, FakeHelp, FakeUpdates>;

}  // namespace korvi::testing
