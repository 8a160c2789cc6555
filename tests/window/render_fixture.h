#pragma once
// A render thread core on the dummy video driver, stepped by the test itself,
// with a manual clock, a scratch settings file and fixture skins.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "skins/catalog.h"
#include "support/fake_host.h"  // RecordingDesktop
#include "support/render_thread_test_api.h"
#include "support/skin_fixtures.h"
#include "support/test_paths.h"
#include "window/render_thread.h"
#include "window/window_system.h"

namespace korvi::testing {

using window::Borders;
using window::WinSize;

// The window system as a test tells it; each answer it leaves empty is SDL's.
struct FakeWindowSystem final : window::SdlWindowSystem {
    std::function<std::optional<SDL_Rect>()> usable;
    std::function<std::optional<Borders>()> framed;
    std::function<window::WmState()> wm_state;
    std::function<std::optional<WinSize>()> has_size;  // none: SDL's

    std::optional<SDL_Rect> usable_rect(SDL_Window* w) override { return usable ? usable() : SdlWindowSystem::usable_rect(w); }
    std::optional<Borders> frame(SDL_Window* w) override { return framed ? framed() : SdlWindowSystem::frame(w); }
    window::WmState state(SDL_Window* w) override { return wm_state ? wm_state() : SdlWindowSystem::state(w); }
    WinSize size(SDL_Window* w) override {
        if (has_size)
            if (const auto s = has_size()) return *s;
        return SdlWindowSystem::size(w);
    }
};

class RenderCore : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<Settings>((tmp / "settings.json").string());
        // Start-up opens the quick start guide on a new settings file; tests that want it switch it back on.
        settings->set("show_startup_help", false);
    }
    // A started thread may still be inside a pass: it is quit and joined
    // before anything is shut down, which the destructor does in that order.
    void TearDown() override { rt.reset(); }

    // Writes a complete fixture skin of `type` below skins/<dir>.
    void add_skin(const std::string& dir, const std::string& type, const std::string& name) {
        write_complete_skin(tmp / "skins" / dir, type, name);
    }
    // rel_dir of each skin is its folder name below skins/.
    SkinCatalog catalog() { return load_skins({(tmp / "skins").string()}, (tmp / "skins").string()); }

    // Builds the core over `skins` and runs its start-up.
    void start(SkinCatalog skins, RenderSeams seams = {}) {
        build(std::move(skins), std::move(seams), clock);
        ASSERT_TRUE(rt->startup());
    }
    // Builds the core over `skins` on `core_clock` without starting it.
    void build(SkinCatalog skins, RenderSeams seams, const util::Clock& core_clock) {
        if (!seams.desktop) seams.desktop = desktop;  // tests never launch a browser
        // A skins folder in the application folder keeps the first-run wizard away.
        if (!seams.app_base_dir) {
            std::filesystem::create_directories(tmp / "base" / "skins");
            seams.app_base_dir = (tmp / "base").string();
        }
        rt = std::make_unique<RenderThread>(shared, *settings, ui_q, std::move(skins), "V2.1.1", keybinds, core_clock,
                                            std::move(seams));
    }
    // The user drags the window to w x h (the window system's side, then its event).
    void user_resize(int w, int h) {
        if (w > 0 && h > 0) SDL_SetWindowSize(screen().window(), w, h);
        RenderThreadTestApi(*rt).handle_window_resized(w, h);
    }
    // A drag that ends at w x h, through a size on the way: a first resize that
    // is a single one back to the size the window was made at is the window manager's.
    void user_drag(int w, int h) {
        user_resize(w - 1, h - 1);
        user_resize(w, h);
    }
    std::string caption() const { return SDL_GetWindowTitle(screen().window()); }
    // The render thread's parts.
    window::Displays& displays() { return RenderThreadTestApi(*rt).displays(); }
    window::Screen& screen() { return RenderThreadTestApi(*rt).screen(); }
    window::DialogHost& dialog_host() { return RenderThreadTestApi(*rt).dialog_host(); }
    window::SkinPresenter& presenter() { return RenderThreadTestApi(*rt).presenter(); }
    window::Intake& intake() { return RenderThreadTestApi(*rt).intake(); }
    window::MenuBar& menu_bar() { return RenderThreadTestApi(*rt).menu_bar(); }
    const window::DialogHost& dialog_host() const { return RenderThreadTestApi(*rt).dialog_host(); }
    const window::Screen& screen() const { return RenderThreadTestApi(*rt).screen(); }
    // Opens a dialog of `kind` over a bare record, drawn by `draw` (nothing by default).
    std::shared_ptr<ui::DialogRecord> open_dialog(ui::ModalKind kind, ui::DrawCb draw = {}) {
        auto record = std::make_shared<ui::DialogRecord>(kind);
        dialog_host().slot().open(ui::_make_modal(record, std::move(draw)));
        return record;
    }
    std::optional<ui::ModalKind> open_kind() const {
        const auto m = dialog_host().slot().modal();
        return m ? std::optional(m->type()) : std::nullopt;
    }

    // One controller report as the logic thread stores it.
    void report(const std::string& type, const std::string& packet, std::int64_t ts) {
        std::lock_guard lk(shared.lock);
        shared.ctrl_type = type;
        shared.ctrl_packet = packet;
        shared.ctrl_timestamp = ts;
    }
    void unplug() {
        std::lock_guard lk(shared.lock);
        shared.ctrl_type.clear();
        shared.ctrl_packet.reset();
    }

    TempDir tmp;
    SharedState shared;
    std::unique_ptr<Settings> settings;
    util::Queue<UiEvent> ui_q;
    util::ManualClock clock;
    KeybindEngine* keybinds = nullptr;  // the engine start() hands the core; none by default
    std::unique_ptr<RenderThread> rt;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
};

// Every button of a type pressed (sticks at an end), or none.
inline std::string all_pressed(std::size_t entries) { return std::string(entries, '1'); }
inline std::string none_pressed(std::size_t entries) { return std::string(entries, '\0'); }

}  // namespace korvi::testing
