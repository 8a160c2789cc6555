#pragma once
// The render thread: the one thread that touches the window system. Each pass
// takes what the other threads left in SharedState (one hold of its lock),
// handles the window's events and draws one frame, 60 passes a second. It
// never talks to the device; it posts UiEvents and sets its own events.
//
// The loop is steppable for tests: startup(), pass() and shutdown() run on the
// calling thread; run() (the thread body behind start()) strings them together
// with the pacing wait. Everything here but the three events and the intake's
// hand-overs (catalog, counter reset) belongs to the thread that runs it.
//
// The thread conducts parts, each with its own state: the screen (window, GUI
// layer, pointer), the dialog host, the displays, the skin presenter, the
// intake and the menu bar; it keeps the order of a pass and what no part owns yet.
#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/paths.h"
#include "app/settings.h"
#include "app/shared_state.h"
#include "keys/injector.h"
#include "logic/logic_seams.h"
#include "logic/ui_event.h"
#include "render/text.h"
#include "skins/catalog.h"
#include "util/clock.h"
#include "util/event.h"
#include "ui/kit/fonts.h"
#include "ui/menubar/help_menu_bar.h"
#include "ui/dialogs/keybind_store.h"
#include "ui/kit/host.h"
#include "ui/kit/button_art.h"
#include "ui/kit/desktop_launch.h"
#include "ui/kit/modal.h"
#include "ui/kit/program_logo.h"
#include "util/queue.h"
#include "ui/menubar/menu.h"
#include "ui/menubar/menubar.h"
#include "window/dialog_host.h"
#include "window/displays.h"
#include "window/frame_pacer.h"
#include "window/help_menu_bar.h"
#include "window/intake.h"
#include "window/menubar.h"
#include "window/screen.h"
#include "window/skin_presenter.h"
#include "window/window_system.h"
#include "window/window_keybinds.h"

namespace korvi {

class KeybindEngine;
class SkinsDownloader;
class RenderThreadTestApi;

// What tests (and nothing else) change about start-up and pacing.
struct RenderSeams {
    std::optional<std::string> font_path;  // the program font; default resource_path("font.ttf")
    // Fallback when neither the program font nor the build's copy opens; default
    // a system font match for "sans".
    std::function<std::optional<std::string>()> font_lookup;
    std::optional<std::string> icon_path;     // default resource_path("images/icon.png")
    std::optional<std::string> video_driver;  // default: SDL's choice
    std::function<void(std::int64_t)> sleep;  // pacing wait; default a real sleep
    std::shared_ptr<ui::Desktop> desktop;     // the launcher; default the system's (xdg-open, ShellExecuteW)
    ui::SpawnFn launcher_spawn;               // how the system's launcher starts xdg-open; default spawn_reaped
    // Where the skins folder is looked for and downloaded to; default app_base_dir().
    std::optional<std::string> app_base_dir;
    // The port list of the port widget; default the system's serial ports.
    PortLister port_lister;
    // What the window system tells of the window's size; default SDL's, with
    // the window manager's own state and size.
    std::shared_ptr<window::WindowSystem> window_system;
};

class RenderThread final : public RenderLink, public ui::Host {
    friend class RenderThreadTestApi;  // tests reach the parts through it

public:
    RenderThread(SharedState& shared, Settings& settings, util::Queue<UiEvent>& ui_event_queue, SkinCatalog all_skins,
                 std::string version = {}, KeybindEngine* keybinds = nullptr,
                 const util::Clock& clock = util::steady_clock(), RenderSeams seams = {});
    ~RenderThread() override;
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Starts the thread "RenderThread"; its body is run().
    void start();
    // Waits up to timeout for the thread to finish; true when it did (and was joined).
    bool join(double timeout_seconds);

    // The thread body: startup, the paced loop until quit is asked, shutdown.
    // Never throws; marks itself finished last.
    void run();

    // Steps of run(), callable from a test thread. startup() returns false when
    // the window could not be made; it is then ready and quit is asked all the same.
    bool startup();

    // Start-up has ended, well or not; waits up to timeout for it.
    bool wait_ready(double timeout_seconds) const { return _ready_event.wait_seconds(timeout_seconds); }
    bool ready() const { return _ready_event.is_set(); }
    bool quit_requested() const { return _quit_event.is_set(); }
    // run() has returned.
    bool finished() const { return _finished_event.is_set(); }
    // What the dialog loop watches to end with the window: it can wait on quit
    // and be woken by it, but only the window (or set_quit) asks for it.
    const util::Event& quit_signal() const { return _quit_event; }
    void pass();
    void shutdown();

    // RenderLink, for the logic thread.
    void set_quit() override { _quit_event.set(); }
    void request_catalog_refresh(SkinCatalog skins, std::string active_ctrl) override {
        _intake.request_catalog_refresh(std::move(skins), std::move(active_ctrl));
    }
    void reset_shown_skin_counters() override { _intake.reset_shown_skin_counters(); }

    // ui::Host, for the dialogs and the rest of the in-window UI (host_impl.cpp).
    ui::GuiLayer gui_layer() const override;
    ui::Point mouse_gui() const override;
    void request_hand_cursor() override { _screen.request_hand_cursor(); }
    const ui::DialogFonts& fonts() const override { return _dialog_fonts; }
    TTF_Font* mono_font() override;
    Settings& settings() override { return _settings; }
    void post(UiEvent event) override { _ui_q.put(std::move(event)); }
    void show_toast(const std::string& text, Rgb color, double seconds) override {
        _displays._set_toast(text, color, seconds);
    }
    ui::Desktop& desktop() override { return *_desktop; }
    SkinPtr shown_skin() const override { return _presenter.skin(); }
    const Background* shown_background() const override { return _presenter.bg(); }
    const SkinCatalog& catalog() const override { return _presenter.catalog(); }
    const util::Clock& clock() const override { return _clock; }
    bool copy_to_clipboard(const std::string& text) override { return render::_copy_to_clipboard(text); }
    std::optional<UpdateInfo>& pending_update_info() override { return _intake.pending_update_info(); }
    std::string app_version() const override { return _version; }
    std::optional<int>& mb_open_idx() override { return _menu_bar.open_idx(); }

    // ---- Binding and menu-combination editors (editors.cpp) ----
    void apply_keybinds(const nlohmann::ordered_json& binds) override;
    void set_keybinds_enabled(bool on) override;
    std::string last_ctrl_type() const override { return _presenter.last_ctrl_type(); }
    std::optional<MenuCombo> menu_combo() const override;
    std::shared_ptr<SDL_Surface> load_button_image(const std::string& rel_path) override;
    // ui::Host for the skin dialogs and the first-run wizard (skin_setup.cpp).
    std::string app_base_dir() const override;
    SkinsJobPtr start_skins_download() override;
    void open_startup_help_modal() override { _dialog_host._open_startup_help_modal(); }
    SDL_Surface* wizard_logo() override;
    void apply_skin(const SkinPtr& skin, const Background* background) override {
        _presenter._apply_skin(skin, background);
    }
    bool device_idle() const override { return !_intake.port_open() || !_intake.connected(); }
    void set_last_ctrl_type(const std::string& ctrl_type) override { _presenter.set_last_ctrl_type(ctrl_type); }
    bool skin_bg_color_dialog_open() const override;
    void set_skin_bg_color_dialog_open(bool open) override;
    // Firmware dialogs, settings, About and the quick start guide (fw_settings_dialogs.cpp).
    ui::DeviceIdentity device_facts() const override;
    void clear_pending_fw_update() override;
    void set_gui_layer(const ui::GuiLayer& layer) override;
    ui::HelpMenuBar& help_menu_bar() override;
    ui::ProgramLogo& program_logo() override;

    // For the program's start-up: whether the window came up, and why not.
    bool window_came_up() const { return _window_came_up.load(std::memory_order_acquire); }
    std::string startup_failure() const;

private:
    std::unique_ptr<ui::ButtonArtCache> _btn_img_cache;  // made on first use
    ui::KeybindSwitch _keybind_switch;                  // arms the engine off this thread

    // The program font's file and the GUI fonts; the parts read them.
    std::string _font_path;
    ui::DialogFonts _dialog_fonts;  // _mb_font, _toast_font, ... of this frame

    // ---- The steps of a pass (frame.cpp, input.cpp) and what the passes did ----
    void _draw_frame();
    // What a pass did: nothing (the window keeps its picture), the changed
    // elements only, or everything.
    enum class PassKind { skipped, changed, full };
    PassKind _last_pass = PassKind::skipped;
    long _changed_passes = 0;
    long _frames_skipped = 0;
    bool _frame_dirty = true;  // a redraw asked for
    // The event pump offers presses, wheel turns and keys to the open dialog
    // first (the dialog host); the menu bar's _handle_click, _handle_scroll and
    // _handle_key see a press only without a dialog, a wheel turn or key only
    // when the dialog left it.
    void _handle_events();
    void _handle_window_resized(int w, int h);

    // What a frame shows, as far as it can change without an event: a pass whose
    // inputs equal those of the last frame presented draws and presents nothing.
    struct FrameInputs {
        SDL_Surface* display = nullptr;
        int win_w = 0, win_h = 0;
        const Skin* skin = nullptr;
        const Background* bg = nullptr;
        int surface_w = 0, surface_h = 0;     // the window surface's own size
        SDL_Surface* skin_surface = nullptr;  // a new one when the whole skin was redrawn
        SDL_Surface* skin_scaled = nullptr;
        std::uint64_t skin_state = 0;  // the skin's state changed (new controller data)
        std::optional<render::RenderSig> sig;
        SDL_Surface* ssd = nullptr;
        std::uint64_t terminal_feeds = 0;
        bool legacy_live = false, show_adapter_menu = true;
        std::int64_t terminal_font = 0;
        std::string toast;
        Rgb toast_color;
        std::int64_t toast_until_ns = 0;
        bool toast_visible = false;
        bool mb_vis = false;
        std::optional<window::MenuBar::Look> bar;  // while the bar shows
        bool offers_waiting = false;
        bool dialog_open = false;  // a dialog that closed leaves its picture to paint over
        int fps = 0;
        bool operator==(const FrameInputs&) const = default;
    };
    FrameInputs _frame_inputs(bool legacy_live, bool mb_vis);
    // A pass that only brings changed skin elements onto the window; false when
    // this pass needs a full one.
    bool _draw_changed_skin(const FrameInputs& inputs);
    // A pass that brings only the changed pixels of a new OLED picture onto the
    // mirror; false when this pass needs a full one.
    bool _draw_changed_oled(const FrameInputs& inputs);
    std::vector<SDL_Rect> _oled_rects_presented;  // by the last such pass
    // A pass that redraws only the bar's strip, when nothing but what the
    // pointer is over on the bar changed; false when this pass needs a full one.
    bool _draw_changed_bar(const FrameInputs& inputs);

    void _modal_font_scaler_reset();

    // ---- State (names as the rest of the window knows them) ----
    SharedState& _shared;
    Settings& _settings;
    util::Queue<UiEvent>& _ui_q;
    std::string _version;
    std::unique_ptr<window::WindowKeybinds> _keybinds;  // never null: NoKeybinds without an engine
    const util::Clock& _clock;
    RenderSeams _seams;

    // Fonts.
    std::unique_ptr<ui::ModalFontScaler> _modal_font_scaler;  // over _font_path, from start-up on
    render::MonoFont _mono;
    bool _started = false;

    std::shared_ptr<ui::Desktop> _desktop;
    // The example skins download (skin_setup.cpp): made on first use, its
    // workers joined when the render thread goes.
    std::unique_ptr<SkinsDownloader> _skins_downloader;
    // The program logo.
    ui::ProgramLogo _program_logo{resource_path("images/NewIconAlpha.png")};

    // Frame skipping: what the last frame presented showed.
    std::optional<FrameInputs> _last_frame_inputs;
    std::optional<FrameInputs> _dialog_under;  // what lay under the dialog of the last frame
    bool _last_legacy_live = false, _last_mb_vis = false;
    // What the last picture presented showed when nothing lay on it (for the
    // skin, nothing but perhaps the toast; the screen knows what its layer
    // holds): a pass may then bring just the changes onto it.
    enum class PlainPicture { none, skin, oled };
    PlainPicture _last_plain = PlainPicture::none;

    // Steps of a frame.
    struct FrameShared {  // what the frame reads of SharedState, in one hold
        bool legacy_live = false;
        std::optional<ProgressInfo> progress;
    };
    FrameShared _read_frame_shared() const;
    bool _window_drawable();
    // Keeps the last frame, or brings only its changed skin elements up to date;
    // false when this pass needs a full frame.
    bool _keep_or_update_last_frame(const FrameInputs& inputs);
    // Notes what lies under the open dialog; true when it is what lay there last frame.
    bool _note_dialog_under(const FrameInputs& inputs, bool progress_shown);
    // The display mode, the overlays, the toast and the bar: what a dialog dims.
    void _draw_under_dialog(const FrameInputs& inputs);
    // The toast is drawn after the open dialog rather than dimmed under it.
    bool _toast_goes_over_dialog() const;
    void _open_deferred_offers();
    void _present_frame();
    // What the frame just presented showed, for the next pass to compare with.
    void _note_presented();

    util::Event _ready_event;
    util::Event _quit_event;
    util::Event _finished_event;

    bool _open_fonts();
    void _step(const char* what, const std::function<void()>& body);

    // The window, its surface, the GUI layer over it and the pointer.
    window::Screen _screen;
    // The dialog slot, the openers and the open dialog's share of drawing and input.
    window::DialogHost _dialog_host;
    // The OLED mirror, the terminal, the overlays, the toast and the rate box.
    window::Displays _displays;
    // Skin choice, window sizes and caption, the skin view and the controller data on it.
    window::SkinPresenter _presenter;
    // The hand-overs and the snapshot of SharedState, first step of a pass; the offers it parks.
    window::Intake _intake;
    // The bar, its drop-downs, badge and port widget, and the routing of input
    // the dialog left.
    window::MenuBar _menu_bar;
    // The quick start guide's view of the menu bar.
    WindowHelpMenuBar _help_menu_bar{_menu_bar};

    window::FramePacer _pacer;
    std::thread _thread;
    std::atomic<bool> _window_came_up{false};
    mutable std::mutex _startup_failure_lock;
    std::string _startup_failure;
    void _note_startup_failure(const std::string& why);
    // Start-up's toast when the settings file could not be read and the store runs on the defaults.
    void _tell_of_unreadable_settings();
    // A toast for each settings write that failed since the last pass: the
    // changes then live only in memory, and the user has to know.
    void _tell_of_failed_settings_save();
    std::uint64_t _told_failed_writes = 0;
    // What the native dialogs name as their owner (SharedState::main_window_id).
    void _publish_main_window_id(std::optional<std::uint64_t> id);
};

// Picks how SDL presents the window surface, before the window is made (video
// up): the X11 shared-memory path unless the environment sets
// SDL_FRAMEBUFFER_ACCELERATION. Returns the setting in force (null: SDL's own).
const char* choose_presentation_path();

}  // namespace korvi
