#pragma once
// What dialogs and the other in-window UI need of the window, split into roles.
// The render thread implements them all; src/ui sees the window only through
// these interfaces, so every dialog runs against test fakes as well. Everything
// here is called on the render thread only.
#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shared_state.h"
#include "logic/ui_event.h"
#include "maintenance/skins_job.h"
#include "skins/catalog.h"
#include "ui/kit/fonts.h"
#include "ui/kit/geometry.h"
#include "util/clock.h"
#include "util/color.h"

namespace korvi {
class Settings;
struct Background;
}  // namespace korvi

namespace korvi::ui {

class HelpMenuBar;
class ProgramLogo;

// The connected device as the shared state holds it, copied in one hold of its lock.
struct DeviceIdentity {
    std::string name;
    std::string version;  // the firmware text as the device reports it
    bool port_open = false;
};

// The GUI layer of the frame being drawn (or, between frames, of the last one).
struct GuiLayer {
    SDL_Surface* target = nullptr;  // where the menu bar, toasts and dialogs are drawn
    int gui_w = 0;                  // size of the layer in GUI space
    int gui_h = 0;
    double gui_scale = 1.0;  // 1.0 while a dialog is open
    int win_w = 0;           // the window's size in window space
    int win_h = 0;
};

// Launching things on the desktop. Programs are started with an argument
// vector, never through a shell. Both answer whether the launch was made.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Opens a web page in the default browser.
    virtual bool open_url(const std::string& url) = 0;
    // Shows a directory (an absolute path) in the file manager.
    virtual bool show_directory(const std::string& dir) = 0;
};

// The host's roles. A dialog or kit function takes the roles it uses and no
// more, so its test fakes only those.

// The GUI layer being drawn on, the pointer, the fonts and the clock.
class GuiContext {
public:
    virtual ~GuiContext() = default;
    virtual GuiLayer gui_layer() const = 0;
    // Puts another GUI layer in place while a drawer lays the window out on a
    // scene of its own (pointer mapping follows its scale); the drawer puts the
    // old layer back before it returns.
    virtual void set_gui_layer(const GuiLayer& layer) = 0;
    virtual Point mouse_gui() const = 0;     // the last pointer position, in GUI space
    virtual void request_hand_cursor() = 0;  // for the current frame only
    // The five dialog fonts at their base sizes, and the monospace font of
    // command lines (the dialog font itself when no monospace font is installed).
    virtual const DialogFonts& fonts() const = 0;
    virtual TTF_Font* mono_font() = 0;
    virtual const util::Clock& clock() const = 0;
};

// What a dialog hands on to the rest of the program.
class Services {
public:
    virtual ~Services() = default;
    virtual Settings& settings() = 0;
    // Never blocks.
    virtual void post(UiEvent event) = 0;
    // Replaces any toast shown.
    virtual void show_toast(const std::string& text, Rgb color, double seconds) = 0;
    virtual Desktop& desktop() = 0;
    // Puts the text on the system clipboard; true only when the copy demonstrably went.
    virtual bool copy_to_clipboard(const std::string& text) = 0;
};

// The shown skin and what the skin chooser and the first-run wizard change.
class SkinHost {
public:
    virtual ~SkinHost() = default;
    // The shown skin and background (null when none) and the skin catalog.
    virtual SkinPtr shown_skin() const = 0;
    virtual const Background* shown_background() const = 0;
    virtual const SkinCatalog& catalog() const = 0;
    // Shows the pair in the skin view (window sized as saved, else to the background).
    virtual void apply_skin(const SkinPtr& skin, const Background* background) = 0;
    // The controller type of the latest controller data, "" before any.
    virtual std::string last_ctrl_type() const = 0;
    virtual void set_last_ctrl_type(const std::string& ctrl_type) = 0;
    // No device streaming: the port is closed or nothing is connected.
    virtual bool device_idle() const = 0;
    // The shared flag of the background colour chooser.
    virtual bool skin_bg_color_dialog_open() const = 0;
    virtual void set_skin_bg_color_dialog_open(bool open) = 0;
    virtual std::string app_base_dir() const = 0;  // absolute; holds the skins folder
    // A new example-skins download job with its worker already running.
    virtual SkinsJobPtr start_skins_download() = 0;
    // The program logo for the wizard (null when it cannot be loaded).
    virtual SDL_Surface* wizard_logo() = 0;
};

// The key-binding and menu-combination editors.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Stores the whole binding list and hands the store's read-back to the engine.
    virtual void apply_keybinds(const nlohmann::ordered_json& binds) = 0;
    // Stores the master switch, then arms or disarms the engine.
    virtual void set_keybinds_enabled(bool on) = 0;
    // A copy of the device's menu combination (nothing when it reported none).
    virtual std::optional<MenuCombo> menu_combo() const = 0;
    // Button art by relative path ("images/buttons/N64/a.png"), cached once
    // loaded; null when the file is missing or unreadable (looked for again next time).
    virtual std::shared_ptr<SDL_Surface> load_button_image(const std::string& rel_path) = 0;
};

// The quick start guide, About and the menu bar they show.
class HelpHost {
public:
    virtual ~HelpHost() = default;
    virtual void open_startup_help_modal() = 0;
    // The open menu-bar tab (index into the menu structure), or none.
    virtual std::optional<int>& mb_open_idx() = 0;
    // The menu bar as the quick start guide draws it into its scene.
    virtual HelpMenuBar& help_menu_bar() = 0;
    // The program logo, read from its file at most once per run.
    virtual ProgramLogo& program_logo() = 0;
};

// The connected device and the update offers.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    virtual DeviceIdentity device_facts() const = 0;
    // The parked application update offer, opened when no dialog is open; none withdraws it.
    virtual std::optional<UpdateInfo>& pending_update_info() = 0;
    // Withdraws the parked automatic firmware offer, so the frame does not open it again.
    virtual void clear_pending_fw_update() = 0;
    // The running application's version text (empty when none).
    virtual std::string app_version() const = 0;
};

// The whole window, as the render thread implements it.
class Host : public GuiContext,
             public Services,
             public SkinHost,
             public EditorHost,
             public HelpHost,
             public UpdateHost {};

// The roles a dialog slot hands to its dialogs; a slot for tests may leave out
// the roles its dialogs do not use.
struct HostRoles {
    GuiContext* gui = nullptr;
    Services* services = nullptr;
    SkinHost* skins = nullptr;
    EditorHost* editors = nullptr;
    HelpHost* help = nullptr;
    UpdateHost* updates = nullptr;

    static HostRoles of(Host& host) { return {&host, &host, &host, &host, &host, &host}; }
};

}  // namespace korvi::ui
