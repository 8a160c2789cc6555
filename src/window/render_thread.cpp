// The render thread's life: construction, start-up (SDL, fonts, icon, window,
// initial skin, first dialog), the paced loop and the way out.
#include "window/render_thread.h"

#include "maintenance/skins_download.h"

#include <SDL_image.h>

#include <filesystem>

#include "app/paths.h"
#include "render/constants.h"
#include "render/fonts.h"
#include "skins/system_fonts.h"
#include "skins/text.h"
#include "util/debug.h"
#include "util/path_text.h"
#include "util/status_colors.h"
#include "ui/kit/desktop.h"
#include "util/stderr_silencer.h"
#include "util/thread_name.h"
#include "window/native_window.h"

namespace korvi {
namespace {

inline constexpr util::DebugTag _dbg{"[Render] "};

// Long enough to read the whole sentence.
constexpr double UNREADABLE_SETTINGS_TOAST_S = 8.0;
constexpr double FAILED_SAVE_TOAST_S = 8.0;

// The window system the seams give, else SDL's.
window::WindowSystem& window_system_of(RenderSeams& seams) {
    if (!seams.window_system) seams.window_system = std::make_shared<window::SdlWindowSystem>();
    return *seams.window_system;
}

// Whether the font file opens; the dialog fonts are opened from it afterwards.
bool font_opens(const std::string& path) { return render::open_font(path, 13) != nullptr; }

}  // namespace

const char* choose_presentation_path() {
    // On X11 SDL would present the window surface through a GL texture, which
    // uploads the whole window on every present (the changed rectangles are
    // ignored) and costs several times the CPU of the shared-memory path on
    // software GL. The shared-memory path copies only the rectangles given.
    // As a hint of default priority the user's environment still wins.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string_view(driver) == "x11")
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    return SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
}

RenderThread::RenderThread(SharedState& shared, Settings& settings, util::Queue<UiEvent>& ui_event_queue,
                           SkinCatalog all_skins, std::string version,
                           KeybindEngine* keybinds, const util::Clock& clock, RenderSeams seams)
    : _shared(shared),
      _settings(settings),
      _ui_q(ui_event_queue),
      _version(std::move(version)),
      _keybinds(window::window_keybinds(keybinds)),
      _clock(clock),
      _seams(std::move(seams)),
      _desktop(_seams.desktop ? _seams.desktop
                              : std::make_shared<ui::SystemDesktop>(ui::platform_open(_seams.launcher_spawn))),
      _dialog_host(*this, _screen, *_keybinds),
      _displays(_shared, _settings, _clock, *_keybinds, _dialog_fonts, _font_path),
      _presenter(_settings, _screen, _dialog_host, std::move(all_skins), _version, window_system_of(_seams),
                 [this] { _menu_bar.drop_bar_surface(); }),
      _intake(_shared, _settings, _dialog_host, _displays, _presenter),
      _menu_bar(_shared, _settings, _ui_q, _clock, *_keybinds, _screen, _dialog_host, _displays, _dialog_fonts,
                {[this] { return _presenter.skin() && _presenter.skin()->hasCounters(); },
                 [this] { return _presenter.can_reset_size(); },
                 [this] { _presenter._reset_window_size(); }},
                _seams.port_lister),
      _pacer(clock, _seams.sleep ? _seams.sleep : std::function<void(std::int64_t)>(window::real_sleep_ns)) {}

RenderThread::~RenderThread() {
    if (_thread.joinable()) {
        _quit_event.set();
        _thread.join();
    }
    if (_started) shutdown();
}

void RenderThread::start() {
    _thread = std::thread([this] {
        util::name_this_thread("RenderThread");
        run();
    });
}

bool RenderThread::join(double timeout_seconds) {
    if (!_thread.joinable()) return true;
    if (!_finished_event.wait_seconds(timeout_seconds)) return false;
    _thread.join();
    return true;
}

void RenderThread::run() {
    bool ok = false;
    try {
        ok = startup();
    } catch (...) {
        _dbg("start-up failed: " + util::current_exception_text());
        _note_startup_failure(util::current_exception_text());
        _ready_event.set();
        _quit_event.set();
    }
    if (ok) {
        _pacer.start();
        while (!_quit_event.is_set()) {
            pass();
            _pacer.wait();
        }
    }
    try {
        shutdown();
    } catch (...) {
        _dbg("shutdown: " + util::current_exception_text());
    }
    // However the thread ends, the dialog loop waiting on quit ends too.
    _quit_event.set();
    _finished_event.set();
}

bool RenderThread::_open_fonts() {
    std::vector<std::string> candidates;
    candidates.push_back(_seams.font_path ? *_seams.font_path : resource_path("font.ttf"));
    candidates.push_back(skins::default_font_path());  // the counters' fallback font
    for (const std::string& path : candidates) {
        if (font_opens(path)) {
            _font_path = path;
            return true;
        }
        _dbg("cannot open the font " + path);
    }
    std::optional<std::string> lookup;
    if (_seams.font_lookup)
        lookup = _seams.font_lookup();
    else if (auto match = skins::system_font_match({"sans", false}))
        lookup = match->file;
    if (lookup && font_opens(*lookup)) {
        _font_path = *lookup;
        return true;
    }
    return false;
}

void RenderThread::_modal_font_scaler_reset() {
    if (_modal_font_scaler) _modal_font_scaler->reset(_dialog_fonts);
}

bool RenderThread::startup() {
    // The click that focuses the window also counts as a click; as a hint, the
    // environment still wins (no setenv while other threads read it).
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_DEFAULT);
    if (_seams.video_driver) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, _seams.video_driver->c_str(), SDL_HINT_OVERRIDE);
    int video = 0;
    {
        // The window system and the font library chatter on standard error while
        // they start; the process-wide silencer is shared with the other threads.
        util::StderrSilencer quiet;
        video = SDL_InitSubSystem(SDL_INIT_VIDEO);
        std::lock_guard lk(skins::text_mutex());
        if (!TTF_WasInit() && TTF_Init() != 0) _dbg(std::string("font library: ") + TTF_GetError());
    }
    if (_seams.video_driver) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    auto fail = [this](const std::string& why) {
        _dbg("start-up failed: " + why);
        _note_startup_failure(why);
        _screen.destroy();
        _ready_event.set();
        _quit_event.set();
        return false;
    };
    if (video != 0) return fail(std::string("SDL: ") + SDL_GetError());
    _started = true;
    if (!_open_fonts()) return fail("no font could be opened");
    _modal_font_scaler = std::make_unique<ui::ModalFontScaler>(_font_path);
    _modal_font_scaler_reset();
    _dialog_host.install_action_handler();

    choose_presentation_path();
    _screen.set_win_size(render::DEFAULT_WIN_W, render::DEFAULT_WIN_H);
    std::string why;
    if (!_screen.create_window("Korvi " + _version, why)) return fail(why);
    // Before it shows: with no window manager seen at start SDL focuses the
    // window itself, and one that starts just then makes the server refuse.
    window::go_on_after_refused_requests(_screen.window());
    // The icon is there from the first appearance; without one we go on.
    try {
        const std::string icon = _seams.icon_path ? *_seams.icon_path : resource_path("images/icon.png");
        if (skins::path_exists(icon)) {
            auto img = skins::loadImage(icon);
            _screen.set_icon(img.get());
        }
    } catch (...) {
        _dbg("no window icon: " + util::current_exception_text());
    }
    if (!_screen.show(why)) return fail(why);
    _publish_main_window_id(window::native_window_id(_screen.window()));

    _menu_bar.note_launch();
    _displays.start_rate_count();
    _screen.create_cursors();

    _displays.reset_terminal();
    _presenter._initial_skin_choice();
    _intake.pending_update_info().reset();
    _intake.pending_fw_update_info().reset();
    if (_dialog_host._needs_first_run_skins_wizard())
        _dialog_host._open_first_run_skins_modal();
    else if (_settings.get_bool("show_startup_help", true))
        _dialog_host._open_startup_help_modal();
    _tell_of_unreadable_settings();
    _window_came_up.store(true, std::memory_order_release);
    _ready_event.set();
    return true;
}

void RenderThread::_tell_of_unreadable_settings() {
    const std::optional<std::string> kept = _settings.unreadable_kept_as();
    if (!kept) return;
    // Over the wizard a reset store would open: the user has to know why it is there.
    const std::string name = util::u8_text(util::u8_path(*kept).filename());
    _displays._set_toast_over_dialogs(
        "Settings could not be read; they were kept as " + name + " and the defaults are in use.", WARN_COLOR,
        UNREADABLE_SETTINGS_TOAST_S);
}

void RenderThread::_tell_of_failed_settings_save() {
    const std::uint64_t failed = _settings.failed_writes();
    if (failed == _told_failed_writes) return;
    _told_failed_writes = failed;
    const std::optional<std::string> why = _settings.write_failure();
    if (!why) return;  // a newer write went through
    _displays._set_toast_over_dialogs("Settings could not be saved to " + *why, FAIL_COLOR, FAILED_SAVE_TOAST_S);
}

void RenderThread::_publish_main_window_id(std::optional<std::uint64_t> id) {
    std::lock_guard lk(_shared.lock);
    _shared.main_window_id = id;
}

void RenderThread::_note_startup_failure(const std::string& why) {
    std::lock_guard lk(_startup_failure_lock);
    _startup_failure = why;
}

std::string RenderThread::startup_failure() const {
    std::lock_guard lk(_startup_failure_lock);
    return _startup_failure;
}

void RenderThread::_step(const char* what, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        _dbg(std::string(what) + " failed: " + util::current_exception_text());
    }
}

void RenderThread::pass() {
    _step("intake", [this] { _intake._apply_shared_state(); });
    _step("events", [this] { _handle_events(); });
    _step("frame", [this] { _draw_frame(); });
}

void RenderThread::shutdown() {
    if (!_started) return;
    _started = false;
    _keybind_switch.stop();
    _keybind_switch.poll(*this);
    _dialog_host.drop();  // the window goes, the dialog was not closed by the user
    _presenter.drop_view();
    _displays.drop_surfaces();
    _menu_bar.drop_bar_surface();
    // Fonts close here; TTF itself stays up, the skins' counters use it too.
    _dialog_fonts = {};
    _mono = {};
    _modal_font_scaler.reset();
    _publish_main_window_id(std::nullopt);  // no dialog may name it as its owner any more
    _screen.destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    window::stop_going_on_after_refused_requests();
}

}  // namespace korvi
