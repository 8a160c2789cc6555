#pragma once
// Shared rig of the binding-editor tests: fakes of the roles the editors use,
// the dialog slot with a dispatcher for the editors' kinds, and helpers that
// find a drawn widget and press it through the slot as the window would.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/fake_host.h"
#include "skins/skin.h"
#include "support/recording_injector.h"
#include "support/skin_fixtures.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"
#include "ui/kit/modal.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/panel.h"
#include "ui/kit/widgets.h"

namespace korvi::ui::editors_testing {

// The editors' part of the widget dispatcher, with close_modal.
inline bool dispatch(Dialogs& d, const std::shared_ptr<DialogRecord>& m, const std::optional<WidgetAction>& a) {
    if (!a || !m) return false;
    if (a->id == CommonAction::close_modal) {
        d.close();
        return true;
    }
    switch (m->type) {
        case ModalKind::keybinds: return keybinds_action(d, std::dynamic_pointer_cast<KeybindsRecord>(m), *a);
        case ModalKind::keybind_edit:
            return keybind_edit_action(d, std::dynamic_pointer_cast<KeybindEditRecord>(m), *a);
        case ModalKind::menu_combo: return menu_combo_action(d, std::dynamic_pointer_cast<MenuComboRecord>(m), *a);
        default: return false;
    }
}

// Writes a PNG of w x h (opaque red) at root/rel.
inline void write_art(const std::filesystem::path& root, const std::string& rel, int w, int h) {
    const auto surface = testing::make_argb_surface(w, h, {200, 40, 40, 255});
    std::filesystem::create_directories((root / rel).parent_path());
    ASSERT_EQ(IMG_SavePNG(surface.get(), (root / rel).string().c_str()), 0) << IMG_GetError();
}

struct EditorsRig : ::testing::Test {
    testing::Fakes<testing::FakeGui, testing::FakeServices, testing::FakeSkins, testing::FakeEditors> host{800, 560};
    Dialogs dialogs{host.roles()};
    testing::TempDir art;  // an empty art directory unless a test fills it

    EditorsRig() {
        dialogs.set_action_handler(dispatch);
        host.art_root = art.path().string();
    }

    void use_shipped_art() { host.art_root = KORVI_RESOURCES_DIR; }

    template <class R>
    std::shared_ptr<R> open_record() {
        const auto modal = dialogs.modal();
        return modal ? modal->record_as<R>() : nullptr;
    }
    ModalKind open_kind() const { return dialogs.modal()->type(); }

    void draw() { dialogs._draw_modal(); }

    const std::vector<std::unique_ptr<ModalWidget>>& widgets() {
        const auto modal = dialogs.modal();
        EXPECT_TRUE(modal && modal->record()->_ui_panel);
        static const std::vector<std::unique_ptr<ModalWidget>> none;
        if (!modal || !modal->record()->_ui_panel) return none;
        return modal->record()->_ui_panel->widgets();
    }

    // The first widget of the last frame whose action has this name (and payload, when given).
    const ModalWidget* find(ActionId action, const std::optional<ActionPayload>& payload = std::nullopt) {
        for (const auto& w : widgets())
            if (w->action && w->action->id == action && (!payload || w->action->payload == *payload)) return w.get();
        return nullptr;
    }

    // A design-space point of the open dialog in GUI space (the panel is drawn at scale 1 here).
    Point to_gui(Point design) {
        const auto m = dialogs.modal()->record();
        const Rect abs = _modal_abs_rect(*m, Rect{design.x, design.y, 1, 1});
        return {abs.x, abs.y};
    }
    Point centre_of(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

    // Presses at a design-space point of the open dialog.
    bool press_design(Point p, int button = SDL_BUTTON_LEFT) {
        const Point g = to_gui(p);
        return dialogs.handle_click(g.x, g.y, button);
    }
    // Presses the centre of the widget with this action; false when there is none.
    bool press(ActionId action, const std::optional<ActionPayload>& payload = std::nullopt) {
        const ModalWidget* w = find(action, payload);
        EXPECT_NE(w, nullptr) << "action " << action.value();
        if (!w) return false;
        return press_design(centre_of(w->rect));
    }

    bool key(SDL_Keycode sym) {
        SDL_KeyboardEvent e{};
        e.type = SDL_KEYDOWN;
        e.state = SDL_PRESSED;
        e.keysym.sym = sym;
        return dialogs.handle_key(e);
    }

    bool wheel(int y, Point gui) {
        SDL_MouseWheelEvent e{};
        e.type = SDL_MOUSEWHEEL;
        e.y = y;
        return dialogs.handle_scroll(e, gui.x, gui.y);
    }

    // A loaded skin of a controller type, as the window would show it.
    SkinPtr skin_of(const std::string& type) {
        const auto dir = testing::write_complete_skin(skins.path() / type, type, "Test " + type);
        return std::make_shared<Skin>((dir / "skin.xml").string(), skins.path().string());
    }
    testing::TempDir skins;

    void set_binds(const nlohmann::ordered_json& binds) { host.settings().set("keybindings", binds); }
    nlohmann::ordered_json binds() { return host.settings().get("keybindings"); }
};

inline nlohmann::ordered_json bind(const std::string& type, std::vector<std::string> buttons, const std::string& key,
                                   const std::string& name = "", std::optional<bool> enabled = std::nullopt) {
    nlohmann::ordered_json b = {{"ctrl_type", type}, {"buttons", buttons}, {"key", key}, {"name", name}};
    if (enabled) b["enabled"] = *enabled;
    return b;
}

}  // namespace korvi::ui::editors_testing
