#include "render_fixture.h"

namespace korvi::testing {
namespace {

using Intake = RenderCore;

// One mailbox value, the dialog open before the pass, and what the pass leaves.
struct MailboxCase {
    const char* name;
    std::function<void(SharedState&)> fill;
    const char* open_kind;  // "" for none
    Json open_record;
    const char* toast;      // "" when none is expected
    Rgb toast_color;
    const char* kind_after;  // "" when no dialog stays open
    std::function<void(const window::DialogRecord&)> check;
};

TEST_F(Intake, MailboxTable) {
    start({});
    const auto fw = [](FwCheckResult r) { return [r](SharedState& s) { s.fw_manual_check_result = r; }; };
    const auto port_err = [](std::string text) {
        return [text](SharedState& s) { s.port_open_error = PortOpenError{"/dev/ttyUSB7", text}; };
    };
    const auto combo = [](std::string r) { return [r](SharedState& s) { s.menu_combo_save_result = r; }; };
    const auto name = [](bool ok) { return [ok](SharedState& s) { s.keybind_name_result = KeybindNameResult{ok, "Jump"}; }; };
    const auto state_is = [](const char* v) {
        return [v](const window::DialogRecord& m) { EXPECT_EQ(m.get("state"), v); };
    };
    const MailboxCase cases[] = {
        {"combo ok closes its editor", combo("ok"), "menu_combo", {}, "Menu combo updated.", {80, 200, 120}, "", {}},
        {"combo ok leaves another dialog", combo("ok"), "keybind_edit", {}, "Menu combo updated.", {80, 200, 120},
         "keybind_edit", {}},
        {"combo fail", combo("fail"), "menu_combo", {}, "Failed to update menu combo.", {220, 80, 80}, "", {}},
        {"combo other text", combo("maybe"), "menu_combo", {}, "", {}, "menu_combo", {}},
        {"manual up to date", [](SharedState& s) { s.manual_update_result = UpToDate{false}; }, "", {},
         "Korvi is up to date.", {80, 200, 120}, "", {}},
        {"manual check failed", [](SharedState& s) { s.manual_update_result = UpToDate{true}; }, "", {},
         "Could not check for updates.", {220, 140, 80}, "", {}},
        {"fw not found", fw({false, std::nullopt, false}), "fw_check", {{"state", "checking"}}, "", {}, "fw_check",
         state_is("up_to_date")},
        {"fw check failed is no all-clear", fw({false, std::nullopt, true}), "fw_check", {{"state", "checking"}}, "",
         {}, "fw_check", state_is("error")},
        {"fw result without its dialog", fw({false, std::nullopt, false}), "about", {}, "", {}, "about", {}},
        {"permission error opens the hint", port_err("Errno 13 PERMISSION denied"), "", {}, "", {}, "port_error",
         [](const window::DialogRecord& m) {
             EXPECT_EQ(m.get("port"), "/dev/ttyUSB7");
             EXPECT_FALSE(m.get("hint_lines").empty());
             EXPECT_EQ(m.get("copy_result"), Json::array({"", ""}));
         }},
        {"access is denied, any case", port_err("ACCESS IS DENIED"), "port_error", {}, "", {}, "port_error", {}},
        {"other port errors open nothing", port_err("no such device"), "", {}, "", {}, "", {}},
        {"permission error over the skin dialog", port_err("permission denied"), "skin", {}, "", {}, "skin", {}},
        {"name for a waiting editor", name(true), "keybind_edit", {{"awaiting_name", true}, {"name", "old"}}, "", {},
         "keybind_edit",
         [](const window::DialogRecord& m) {
             EXPECT_EQ(m.get("name"), "Jump");
             EXPECT_EQ(m.get("awaiting_name"), false);
         }},
        {"cancelled name keeps the old", name(false), "keybind_edit", {{"awaiting_name", true}, {"name", "old"}}, "",
         {}, "keybind_edit", [](const window::DialogRecord& m) { EXPECT_EQ(m.get("name"), "old"); }},
        {"late name for an editor that did not ask", name(true), "keybind_edit",
         {{"awaiting_name", false}, {"name", "old"}}, "", {}, "keybind_edit",
         [](const window::DialogRecord& m) { EXPECT_EQ(m.get("name"), "old"); }},
    };
    for (const MailboxCase& c : cases) {
        SCOPED_TRACE(c.name);
        rt->_status_msg.clear();
        rt->_modal = *c.open_kind ? rt->_make_modal(c.open_kind, c.open_record) : nullptr;
        {
            std::lock_guard lk(shared.lock);
            shared.connected = true;
            c.fill(shared);
        }
        rt->_apply_shared_state();
        EXPECT_EQ(rt->_status_msg, c.toast);
        if (*c.toast) {
            EXPECT_EQ(rt->_status_color, c.toast_color);
        }
        if (*c.kind_after) {
            ASSERT_NE(rt->_modal, nullptr);
            EXPECT_EQ(rt->_modal->type, c.kind_after);
            if (c.check) c.check(*rt->_modal);
        } else {
            EXPECT_EQ(rt->_modal, nullptr);
        }
        // Each value is delivered once.
        std::lock_guard lk(shared.lock);
        EXPECT_FALSE(shared.menu_combo_save_result || shared.port_open_error || shared.keybind_name_result ||
                     shared.fw_manual_check_result || shared.manual_update_result);
    }
}

TEST_F(Intake, LaterStatusWinsAndKeepsItsDeadline) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.status = StatusMessage{"first", {1, 2, 3}, 5};
        shared.status = StatusMessage{"second", {4, 5, 6}, 77};
        shared.menu_combo_save_result = "ok";  // its toast comes earlier in the pass
    }
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_status_msg, "second");
    EXPECT_EQ(rt->_status_color, (Rgb{4, 5, 6}));
    EXPECT_EQ(rt->_status_until_ns, 77);
}

TEST_F(Intake, ToastDeadlineIsOnTheInjectedClock) {
    start({});
    clock.set_ns(50'000'000'000);
    {
        std::lock_guard lk(shared.lock);
        shared.menu_combo_save_result = "ok";
    }
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_status_until_ns, 52'000'000'000);
}

TEST_F(Intake, ComboEditorClosesWhenTheDeviceIsGone) {
    start({});
    rt->_modal = rt->_make_modal("menu_combo", {});
    rt->_apply_shared_state();  // connected is false
    EXPECT_EQ(rt->_modal, nullptr);
}

TEST_F(Intake, OffersAreParkedUnlessDisabledOrOneWaits) {
    start({});
    {
        std::lock_guard lk(shared.lock);
        shared.update_info = UpdateInfo{"V9", "u", "d", {}};
        shared.fw_update_info = FwUpdateInfo{"dev", "V3", "u", "p", {}};
    }
    rt->_apply_shared_state();
    ASSERT_TRUE(rt->_pending_update_info);
    EXPECT_EQ(rt->_pending_update_info->version, "V9");
    ASSERT_TRUE(rt->_pending_fw_update_info);
    {
        std::lock_guard lk(shared.lock);
        shared.update_info = UpdateInfo{"V10", "u", "d", {}};
    }
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_pending_update_info->version, "V9");  // the parked one stays, the new one is dropped

    rt->_pending_fw_update_info.reset();
    settings->set("disable_fw_update_check", true);
    {
        std::lock_guard lk(shared.lock);
        shared.fw_update_info = FwUpdateInfo{"dev", "V4", "u", "p", {}};
    }
    rt->_apply_shared_state();
    EXPECT_FALSE(rt->_pending_fw_update_info);
}

TEST_F(Intake, ControllerRoad) {
    add_skin("n64", "n64", "Sixty");
    add_skin("gc", "gamecube", "Cube");
    add_skin("nes", "nes", "Eight");
    settings->set("last_controller_type", "n64");
    start(catalog());
    ASSERT_EQ(rt->_skin->type, "n64");
    const Rgba pressed{255, 0, 0, 255}, released{10, 20, 30, 255};
    const auto button_pixel = [&] {
        rt->_draw_frame();
        return pixel_at(rt->_view._skin_surface.get(), 3, 3);  // the first button's image at (2, 2)
    };
    EXPECT_EQ(button_pixel(), released);

    // A new type and its packet in one pass: the new skin is chosen first and gets the packet.
    report("gamecube", all_pressed(64), 100);
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_skin->type, "gamecube");
    EXPECT_EQ(rt->_last_ctrl_ts, 100);
    EXPECT_EQ(button_pixel(), pressed);
    EXPECT_EQ(settings->get_string("last_controller_type"), "gamecube");

    // The same time stamp again is not a new packet.
    const long renders = rt->_view.renders;
    rt->_apply_shared_state();
    rt->_draw_frame();
    EXPECT_EQ(rt->_view.renders, renders);

    // Unplugged: the neutral report puts the skin at rest.
    unplug();
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_last_ctrl_type, "");
    EXPECT_EQ(button_pixel(), released);

    // A packet of a type with a skin of another type on show (no snes skin): not applied, time stamp taken.
    report("snes", all_pressed(16), 200);
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_skin->type, "gamecube");
    EXPECT_EQ(rt->_last_ctrl_ts, 200);
    EXPECT_EQ(button_pixel(), released);
}

TEST_F(Intake, CounterResetIsCarriedOutBetweenPassesAndShowsAtOnce) {
    add_skin("n64", "n64", "Sixty");
    start(catalog());
    report("n64", all_pressed(32), 1);
    rt->_apply_shared_state();
    report("n64", none_pressed(32), 2);
    rt->_apply_shared_state();
    rt->_draw_frame();
    ASSERT_FALSE(rt->_skin->counters.empty());
    EXPECT_EQ(rt->_skin->counters.front().value, 1);
    const long renders = rt->_view.renders;

    static_cast<RenderLink&>(*rt).reset_shown_skin_counters();
    EXPECT_EQ(rt->_skin->counters.front().value, 1);  // nothing happens on the calling thread
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_skin->counters.front().value, 0);
    rt->_draw_frame();
    EXPECT_EQ(rt->_view.renders, renders + 1);  // the zero is drawn without waiting for a packet
}

TEST_F(Intake, OledPictureFollowsTheSetting) {
    start({});
    rt->_ssd_surf.reset(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888));
    settings->set("show_adapter_menu", 0);
    {
        std::lock_guard lk(shared.lock);
        shared.menu_pixels = std::make_shared<const std::vector<std::uint8_t>>(1024, 0xFF);
    }
    rt->_apply_shared_state();
    EXPECT_EQ(rt->_ssd_surf, nullptr);
}

#ifndef _WIN32
TEST_F(Intake, LinuxPortHintNeverPastesThePortIntoACommand) {
    start({});
    const std::string hostile = (tmp / "ttyUSB0; rm -rf ~").string();
    write_text_file(hostile, "");
    for (const std::string& port : {hostile, std::string("/dev/null"), std::string("/no/such/port")}) {
        SCOPED_TRACE(port);
        for (const HintLine& line : rt->_port_permission_hint(port)) {
            if (line.kind != HintLine::Kind::cmd) continue;
            EXPECT_EQ(line.text.find(port), std::string::npos);
            EXPECT_EQ(line.text.find(" root"), std::string::npos);  // gid 0 is never offered
        }
        EXPECT_FALSE(rt->_port_permission_hint(port).empty());
    }
}
#endif

}  // namespace
}  // namespace korvi::testing
