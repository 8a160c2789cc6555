/*
 * Checks, through a started render core, that dialog openers and the shared-state intake
 * cooperate. A menu-combo dialog closes once the device is disconnected. A keybind name answer
 * reaches the editor only when its token matches the request. Each opener leaves the expected
 * dialog kind in the modal slot.
 */
#include "render_fixture.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/menu_combo_dialog.h"

namespace korvi::testing {
namespace {

using Editors = RenderCore;

TEST_F(Editors, MenuComboEditorClosesWhenTheDeviceGoes) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.connected = true;
        shared.menu_combo = MenuCombo{{{"N64", {"Start"}}}};
    }
    dialog_host()._open_menu_combo_modal();
    ASSERT_EQ(open_kind(), ui::ModalKind::menu_combo);
    // While connected stays true, applying shared state leaves the dialog open; only the
    // disconnect below closes it.
    intake()._apply_shared_state();
    EXPECT_EQ(open_kind(), ui::ModalKind::menu_combo);
    {
        std::lock_guard lk(shared.lock);
        shared.connected = false;
    }
    intake()._apply_shared_state();
    EXPECT_EQ(open_kind(), std::nullopt);
}

TEST_F(Editors, NameAnswerReachesOnlyTheEditorThatAsked) {
    start({});
    settings->set("keybindings", nlohmann::ordered_json::array(
                                     {{{"ctrl_type", "n64"}, {"buttons", {"a"}}, {"key", "f1"}, {"name", "Old"}}}));
    // Edits entry 0 of the n64 bindings saved just above, so the record starts with the name Old.
    dialog_host()._open_keybind_edit_modal("n64", 0);
    const auto m = dialog_host().slot().modal()->record_as<ui::KeybindEditRecord>();
    ASSERT_TRUE(m);
    // The name action is expected to post a name request on the UI queue, carrying the current
    // name and a token.
    EXPECT_TRUE(ui::keybind_edit_action(dialog_host().slot(), m, ui::WidgetAction(ui::KeybindEditAction::name)));
    const std::optional<UiEvent> request = ui_q.get_nowait();
    ASSERT_TRUE(request);
    const auto* req = std::get_if<UiKeybindNameRequest>(&request->payload);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->initial, "Old");

    // The mismatched token comes first: it must leave the editor waiting with the old name, and
    // only the matching token applies New.
    for (const auto& [token, applied] : {std::pair{req->token + 1, false}, std::pair{req->token, true}}) {
        {
            std::lock_guard lk(shared.lock);
            shared.keybind_name_result = KeybindNameResult{true, "New", token};
        }
        intake()._apply_shared_state();
        EXPECT_EQ(m->awaiting_name, !applied);
        EXPECT_EQ(m->name, applied ? "New" : "Old");
    }
}

TEST_F(Editors, OpenersPutTheirDialogsInTheSlot) {
    start({});
    dialog_host()._open_keybinds_modal();
    EXPECT_EQ(open_kind(), ui::ModalKind::keybinds);
    EXPECT_EQ(dialog_host().slot().modal()->record_as<ui::KeybindsRecord>()->ctrl_type, "n64");
    // Index -1 is passed as given; the test only checks that the keybind-edit kind replaces the
    // keybinds dialog.
    dialog_host()._open_keybind_edit_modal("snes", -1);
    EXPECT_EQ(open_kind(), ui::ModalKind::keybind_edit);
    dialog_host()._draw_modal();  // draws with the program's art, resolved beside the test program
    // The test expects the SNES a image to load and the select image not to.
    EXPECT_TRUE(rt->load_button_image("images/buttons/SNES/a.png"));
    EXPECT_FALSE(rt->load_button_image("images/buttons/SNES/select.png"));
}

}  // namespace
}  // namespace korvi::testing
