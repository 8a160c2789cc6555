#pragma once
// Dialogs over the fakes of the roles a dialog uses, with an action handler that knows the generic
// close_modal / open_url and the firmware, settings and About kinds, plus
// helpers to find the widgets a pass built.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/site.h"
#include "support/fake_host.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/kit/modal.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/panel.h"
#include "ui/dialogs/setting_dialog.h"

namespace korvi::testing {

inline bool fw_kinds_dispatch(ui::Dialogs& d, const std::shared_ptr<ui::DialogRecord>& m,
                              const std::optional<ui::WidgetAction>& a) {
    if (!a || !m) return false;
    if (a->id == ui::CommonAction::close_modal) {
        d.close();
        return true;
    }
    if (a->id == ui::CommonAction::open_url) {
        const auto* url = std::get_if<std::string>(&a->payload);
        d.services().desktop().open_url(url && !url->empty() ? *url : PRODUCT_PAGE_URL);
        return true;
    }
    if (auto r = std::dynamic_pointer_cast<ui::FwUpdateAvailableRecord>(m)) return ui::fw_update_available_action(d, r, *a);
    if (auto r = std::dynamic_pointer_cast<ui::FwCheckRecord>(m)) return ui::fw_check_action(d, r, *a);
    if (auto r = std::dynamic_pointer_cast<ui::SettingRecord>(m)) return ui::setting_action(d, r, *a);
    if (auto r = std::dynamic_pointer_cast<ui::AboutRecord>(m)) return ui::about_action(d, r, *a);
    return false;
}

template <class... Roles>
struct DialogRigOf {
    explicit DialogRigOf(int w = 800, int h = 560) : host(w, h) { dialogs.set_action_handler(fw_kinds_dispatch); }
    Fakes<Roles...> host;
    ui::Dialogs dialogs{host.roles()};

    void draw() { dialogs._draw_modal(); }
    ui::DialogRecord* record() const { return dialogs.modal() ? dialogs.modal()->record().get() : nullptr; }
    const std::vector<std::unique_ptr<ui::ModalWidget>>& widgets() const {
        static const std::vector<std::unique_ptr<ui::ModalWidget>> none;
        const ui::DialogRecord* r = record();
        return r && r->_ui_panel ? r->_ui_panel->widgets() : none;
    }
    // The buttons of the last pass, by label, in the order added.
    std::vector<const ui::ButtonWidget*> buttons() const {
        std::vector<const ui::ButtonWidget*> out;
        for (const auto& w : widgets())
            if (const auto* b = dynamic_cast<const ui::ButtonWidget*>(w.get())) out.push_back(b);
        return out;
    }
    std::vector<std::string> button_labels() const {
        std::vector<std::string> out;
        for (const auto* b : buttons()) out.push_back(b->text);
        return out;
    }
    const ui::ButtonWidget* button(const std::string& label) const {
        for (const auto* b : buttons())
            if (b->text == label) return b;
        return nullptr;
    }
    // Clicks the middle of a widget's design rectangle (mapped to GUI space).
    bool click(const ui::ModalWidget& w) {
        const ui::DialogRecord* r = record();
        const ui::Rect g = ui::_modal_abs_rect(*r, w.rect);
        return dialogs.handle_click(g.x + g.w / 2, g.y + g.h / 2, SDL_BUTTON_LEFT);
    }
    bool click_button(const std::string& label) {
        const ui::ButtonWidget* b = button(label);
        EXPECT_NE(b, nullptr) << label;
        return b && click(*b);
    }
};

// The roles each kind uses (the dispatcher opens links through the services).
using AboutRig = DialogRigOf<FakeGui, FakeServices, FakeHelp>;
using FwDialogRig = DialogRigOf<FakeGui, FakeServices, FakeUpdates>;
using SettingRig = DialogRigOf<FakeGui, FakeServices, FakeSkins, FakeUpdates>;

}  // namespace korvi::testing
