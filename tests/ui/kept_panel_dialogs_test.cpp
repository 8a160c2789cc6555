// The dialogs that draw texts among their widgets or lay out their own panel
// keep it between frames as the widget dialogs do: every frame must be the
// picture a full draw of the same state gives.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/draw.h"
#include "support/fake_host.h"
#include "kept_frame.h"
#include "support/pixels.h"
#include "ui/dialogs/fw_update_available_dialog.h"
#include "ui/dialogs/hint_dialogs.h"
#include "ui/dialogs/keybind_edit_dialog.h"
#include "ui/dialogs/keybinds_dialog.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/kit/modal_draw.h"
#include "ui/kit/terminal_command.h"

namespace korvi::ui {
namespace {

using Drawn = KeptPanel::Drawn;
using Json = nlohmann::ordered_json;

using kept_frame::draw_under;

// SDL_ConvertSurface to the surface's own format gives a separate surface holding the layer's
// current pixels, so what the kept slot drew survives the full draw later made on the same layer.
render::SurfacePtr copy_of(SDL_Surface* s) { return render::SurfacePtr(SDL_ConvertSurface(s, s->format, 0)); }

// The key cycles through "f1" to "f12" (i = 13 gives "f2"), the name is empty when i is a multiple
// of three, and the entry is off when i % 4 == 1 (i = 1, 5, 9, 13), so a list built from
// consecutive values mixes named, unnamed, on and off rows.
Json binding(int i) {
    return {{"ctrl_type", "n64"},
            {"buttons", {"a"}},
            {"key", "f" + std::to_string(i % 12 + 1)},
            {"name", i % 3 ? "Binding " + std::to_string(i) : ""},
            {"enabled", i % 4 != 1}};
}

// Sixteen entries, "1.0" to "1.15", each with one long line and one short one, so the changelog is
// taller than its box and the scroll changes have room to move.
std::vector<ChangelogEntry> long_changelog() {
    std::vector<ChangelogEntry> log;
    for (int v = 0; v < 16; ++v)
        log.push_back(
            {"1." + std::to_string(v), {"A change that is long enough to wrap in the box once or twice", "Fixes"}});
    return log;
}

// Members start in declaration order, so host is built before dialogs reads host.roles(); moving
// host below dialogs would hand the slot roles of an unconstructed host.
struct Scene {
    testing::FakeHost host;
    Dialogs dialogs{host.roles()};
    Scene(int w, int h) : host(w, h) {}

    // Dereferences modal() unchecked, so a dialog must already be open.
    std::shared_ptr<DialogRecord> rec() const { return dialogs.modal()->record(); }
    template <class R>
    R& as() const {
        // The type asked for must be the record type the dialog was opened with; the pointer from
        // record_as is dereferenced as is.
        return *dialogs.modal()->record_as<R>();
    }
    // The mouse over the middle of a design-space rectangle of the open dialog.
    void point_at(const Rect& r) {
        // Maps the design-space rectangle to window pixels and aims at its middle with integer
        // halves; a window rectangle {100, 50, 31, 20} puts the mouse at (115, 60).
        const Rect g = _modal_abs_rect(*rec(), r);
        host.mouse = {g.x + g.w / 2, g.y + g.h / 2};
    }
    // ... over the first widget the test picks.
    void point_at(const std::function<bool(const ModalWidget&)>& pick) {
        // Searches the widgets laid out by the last frame and stops at the first match, so a pick
        // matching several widgets aims at the earliest in panel order.
        for (const auto& w : rec()->_ui_panel->widgets())
            if (pick(*w)) return point_at(w->rect);
        // With no match the failure is recorded, the mouse stays where it was, and the run goes
        // on.
        ADD_FAILURE() << "no such widget";
    }
    // Every kept frame goes through the shared helper, with the host's whole layer as the target.
    void frame(Dialogs::Backdrop mode) { kept_frame::frame(dialogs, host.gui.get(), mode); }
};

template <class W>
std::function<bool(const ModalWidget&)> of_kind(std::function<bool(const W&)> also = {}) {
    // An empty `also` accepts every widget of type W; otherwise the widget must be a W and pass
    // it.
    return [also](const ModalWidget& w) {
        const auto* k = dynamic_cast<const W*>(&w);
        return k && (!also || also(*k));
    };
}
std::function<bool(const ModalWidget&)> labelled(const std::string& text) {
    // The text must equal the label exactly; a prefix does not match.
    return of_kind<ButtonWidget>([text](const ButtonWidget& b) { return b.text == text; });
}

// One step of a run; `what` names it in the trace and `apply` changes the kept scene before the
// next frame.
struct Change {
    const char* what;
    std::function<void(Scene&)> apply;
    // What the kept panel draws again over a kept backdrop; none: not checked.
    std::optional<Drawn> drawn;
};

// `open` builds the dialog into a new scene; `changes` are then applied in order to that one
// scene, so each step starts from the state every earlier step left.
struct Kind {
    const char* name;
    std::function<void(Scene&)> open;
    // The open dialog's record copied into another slot, with its drawer.
    std::function<void(Dialogs& into, const Scene& from)> open_copy;
    std::vector<Change> changes;
};

// `fresh` drops what the record keeps from drawing, so the copy is drawn anew.
template <class R>
std::function<void(Dialogs&, const Scene&)> copy_with(void (*draw)(Dialogs&, R&), std::function<void(R&)> fresh = {}) {
    // Copy-constructs the record from the kept scene, so the copy shows exactly the state the kept
    // frame drew, and opens it in the given slot with the same draw function and no other
    // callbacks.
    return [draw, fresh](Dialogs& into, const Scene& from) {
        ModalCallbacks<R> cb;
        cb.draw = draw;
        auto rec = std::make_shared<R>(from.as<R>());
        if (fresh) fresh(*rec);
        into.open(make_typed_modal(std::move(rec), std::move(cb), true));
    };
}

// Common to every kind: nothing changes, the hover goes off the panel and back.
void add_common(std::vector<Change>& changes) {
    // Put first so every kind starts with a frame where nothing changed, which should draw nothing
    // again.
    changes.insert(changes.begin(), Change{"nothing", [](Scene&) {}, Drawn::none});
    // (1, 1) lies in the window's corner, away from the panel, so no widget stays hovered.
    changes.push_back({"hover leaves the panel", [](Scene& s) { s.host.mouse = {1, 1}; }, Drawn::part});
    changes.push_back({"nothing again", [](Scene&) {}, Drawn::none});
    // The panel is drawn again only where it is scaled to a new size.
    changes.push_back({"the window grows",
                       [](Scene& s) { s.host.resize(s.host.gui->w + 40, s.host.gui->h + 30); }, std::nullopt});
    // After the resize frame the panel is kept at its new size, so an unchanged frame again draws
    // nothing.
    changes.push_back({"nothing after growing", [](Scene&) {}, Drawn::none});
}

// Rebuilt on each call; the suite instantiation calls it for the count and each name and every
// case calls it again, so the order here fixes which index is which kind.
std::vector<Kind> kinds() {
    std::vector<Kind> all;
    {
        Kind k{"binding list", {}, copy_with<KeybindsRecord>(_draw_keybinds_modal), {}};
        k.open = [](Scene& s) {
            Json binds = Json::array();
            // Fourteen bindings are stored before opening, so the list reads them from settings.
            for (int i = 0; i < 14; ++i) binds.push_back(binding(i));
            s.host.settings().set("keybindings", binds);
            s.host.settings().set("keybinds_enabled", true);
            // The global switch is set on first, so the later "every binding switched off" change
            // is a real change.
            open_keybinds(s.dialogs, "n64", 2);
        };
        const auto tab = [](const char* text) {
            // rfind(text, 0) == 0 is a prefix test, so a tab matches when its text starts with the
            // given word.
            return of_kind<TabWidget>([text](const TabWidget& t) { return t.text.rfind(text, 0) == 0; });
        };
        k.changes = {
            {"hover onto a tab", [tab](Scene& s) { s.point_at(tab("SNES")); }, Drawn::part},
            {"hover to the next tab", [tab](Scene& s) { s.point_at(tab("N64")); }, Drawn::part},
            {"hover onto Add", [](Scene& s) { s.point_at(labelled("Add")); }, Drawn::part},
            {"hover onto the master switch", [](Scene& s) { s.point_at(of_kind<CheckBoxWidget>()); }, Drawn::part},
            {"hover onto a row", [](Scene& s) { s.point_at(s.as<KeybindsRecord>().row_hitboxes[3].second); },
             Drawn::part},
            {"hover to the next row", [](Scene& s) { s.point_at(s.as<KeybindsRecord>().row_hitboxes[4].second); },
             Drawn::part},
            {"hover onto the selected row", [](Scene& s) { s.point_at(s.as<KeybindsRecord>().row_hitboxes[2].second); },
             Drawn::part},
            {"hover onto OK", [](Scene& s) { s.point_at(labelled("OK")); }, Drawn::part},
            {"a binding added",
             [](Scene& s) {
                 // Inserting at the front moves every existing row down by one.
                 Json binds = s.host.settings().get("keybindings");
                 binds.insert(binds.begin(), binding(20));
                 s.host.settings().set("keybindings", binds);
             },
             Drawn::part},
            {"the list scrolled", [](Scene& s) { s.as<KeybindsRecord>().scroll += 2; }, Drawn::part},
            {"another row selected", [](Scene& s) { s.as<KeybindsRecord>().sel_idx = 5; }, Drawn::part},
            {"every binding switched off", [](Scene& s) { s.host.settings().set("keybinds_enabled", false); },
             Drawn::part},
            {"every binding removed", [](Scene& s) { s.host.settings().set("keybindings", Json::array()); },
             Drawn::whole},
        };
        all.push_back(std::move(k));
    }
    {
        Kind k{"binding editor", {}, copy_with<KeybindEditRecord>(_draw_keybind_edit_modal), {}};
        k.open = [](Scene& s) {
            // Points the host's art root at the resource directory, so any art the editor loads
            // comes from there.
            s.host.art_root = KORVI_RESOURCES_DIR;
            // A single binding, which the editor opens at index 0.
            s.host.settings().set("keybindings", Json::array({binding(2)}));
            open_keybind_edit(s.dialogs, "n64", 0, nullptr);
        };
        const auto picker = [](int nth) {
            // Each picker(nth) call gets its own counter starting at zero; it counts image buttons
            // in the order point_at visits them, so picker(3) skips three and matches the fourth.
            return [nth, n = 0](const ModalWidget& w) mutable {
                return dynamic_cast<const ImageButtonWidget*>(&w) && n++ == nth;
            };
        };
        k.changes = {
            {"hover onto a button of the picture", [picker](Scene& s) { s.point_at(picker(0)); }, Drawn::part},
            {"hover to another", [picker](Scene& s) { s.point_at(picker(3)); }, Drawn::part},
            {"hover onto Save", [](Scene& s) { s.point_at(labelled("Save")); }, Drawn::part},
            {"hover onto Cancel", [](Scene& s) { s.point_at(labelled("Cancel")); }, Drawn::part},
            {"listening for the key: the hint over the widgets changes",
             [](Scene& s) { s.as<KeybindEditRecord>().capturing = true; }, Drawn::part},
            {"a button picked", [](Scene& s) { s.as<KeybindEditRecord>().buttons.push_back("b"); }, Drawn::part},
            {"every button dropped: Save disabled, the hint changes",
             [](Scene& s) { s.as<KeybindEditRecord>().buttons.clear(), s.as<KeybindEditRecord>().capturing = false; },
             Drawn::part},
            {"the name changes", [](Scene& s) { s.as<KeybindEditRecord>().name = "Named"; }, Drawn::part},
        };
        all.push_back(std::move(k));
    }
    {
        Kind k{"port error", {}, copy_with<PortErrorRecord>(_draw_port_error_modal), {}};
        k.open = [](Scene& s) {
            // One text hint line and one command line, so the dialog holds both a plain text and a
            // command box.
            open_port_error(s.dialogs, "/dev/ttyUSB0", "Permission denied: the port is held by another group",
                            {{HintLine::Kind::text, "Add your user to the 'dialout' group, then log out and in:"},
                             {HintLine::Kind::cmd, "sudo usermod -aG dialout $USER"}});
        };
        k.changes = {
            {"hover onto the command box", [](Scene& s) { s.point_at(of_kind<TerminalCommandWidget>()); }, Drawn::part},
            {"hover onto OK", [](Scene& s) { s.point_at(labelled("OK")); }, Drawn::part},
            {"the command copied",
             [](Scene& s) {
                 // copy_result pairs the command with its status, which the command box shows.
                 s.as<PortErrorRecord>().copy_result = {"sudo usermod -aG dialout $USER", "copied"};
             },
             Drawn::part},
            {"another error", [](Scene& s) { s.as<PortErrorRecord>().error = "Device busy"; }, Drawn::whole},
        };
        all.push_back(std::move(k));
    }
    {
        Kind k{
            "keybindings unavailable", {}, copy_with<KeybindsUnavailableRecord>(_draw_keybinds_unavailable_modal), {}};
        k.open = [](Scene& s) {
            // Built by hand and opened through make_typed_modal with the same draw function
            // copy_with gives the copy, so both slots draw through one path.
            auto rec = std::make_shared<KeybindsUnavailableRecord>();
            rec->overview = "Key presses are sent through a virtual keyboard, which this system does not offer.";
            rec->note = "Nothing is sent until it does.";
            rec->hint_lines = {{HintLine::Kind::cmd, "sudo modprobe uinput"}};
            ModalCallbacks<KeybindsUnavailableRecord> cb;
            cb.draw = _draw_keybinds_unavailable_modal;
            s.dialogs.open(make_typed_modal(std::move(rec), std::move(cb), true));
        };
        k.changes = {
            {"hover onto the command box", [](Scene& s) { s.point_at(of_kind<TerminalCommandWidget>()); }, Drawn::part},
            {"hover onto OK", [](Scene& s) { s.point_at(labelled("OK")); }, Drawn::part},
            {"the copy failed",
             [](Scene& s) {
                 // Same command, "failed" status, so only the status the command box shows
                 // changes.
                 s.as<KeybindsUnavailableRecord>().copy_result = {"sudo modprobe uinput", "failed"};
             },
             Drawn::part},
        };
        all.push_back(std::move(k));
    }
    {
        Kind k{"update offer", {}, copy_with<UpdateAvailableRecord>(_draw_update_available_modal), {}};
        k.open = [](Scene& s) {
            // The long changelog gives the box something to scroll.
            open_update_available(s.dialogs, UpdateInfo{"V2.2.0", "https://example.org/korvi", "", long_changelog()});
        };
        k.changes = {
            {"hover onto the link", [](Scene& s) { s.point_at(of_kind<LinkWidget>()); }, Drawn::part},
            {"hover onto Skip", [](Scene& s) { s.point_at(labelled("Skip This Version")); }, Drawn::part},
            {"hover onto OK", [](Scene& s) { s.point_at(labelled("OK")); }, Drawn::part},
            {"hover onto the check box", [](Scene& s) { s.point_at(of_kind<CheckBoxWidget>()); }, Drawn::part},
            {"the box ticked", [](Scene& s) { s.as<UpdateAvailableRecord>().disable_checked = true; }, Drawn::part},
            {"the changelog scrolled", [](Scene& s) { s.as<UpdateAvailableRecord>().cl_scroll += 3; }, Drawn::whole},
        };
        all.push_back(std::move(k));
    }
    {
        // The copy drops _rows_picture, so the full draw renders the changelog rows anew instead
        // of showing the picture copied from the kept record.
        Kind k{"firmware offer",
               {},
               copy_with<FwUpdateAvailableRecord>(_draw_fw_update_available_modal,
                                                  [](FwUpdateAvailableRecord& r) { r._rows_picture.reset(); }),
               {}};
        k.open = [](Scene& s) {
            open_fw_update_available(s.dialogs, FwUpdateInfo{"Adapter", "2.0", "https://example.org/fw.bin",
                                                             "https://example.org/fw", long_changelog()});
        };
        k.changes = {
            {"hover onto the link", [](Scene& s) { s.point_at(of_kind<LinkWidget>()); }, Drawn::part},
            {"hover onto Yes", [](Scene& s) { s.point_at(labelled("Yes, Update")); }, Drawn::part},
            {"hover onto Not Now", [](Scene& s) { s.point_at(labelled("Not Now")); }, Drawn::part},
            {"the box ticked", [](Scene& s) { s.as<FwUpdateAvailableRecord>().disable_checked = true; }, Drawn::part},
            {"the changelog scrolled", [](Scene& s) { s.as<FwUpdateAvailableRecord>().cl_scroll += 2; }, Drawn::whole},
        };
        all.push_back(std::move(k));
    }
    // Runs after each kind's own changes, so every run is "nothing", the kind's changes, then the
    // common hover, resize and idle steps.
    for (Kind& k : all) add_common(k.changes);
    return all;
}

// One kind a case, so that they run side by side.
class KeptPanelDialogs : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KeptPanelDialogs, FrameEqualsAFullDrawOfTheSameState) {
    testing::init_sdl_for_tests();
    struct Window {
        const char* what;
        int w, h;
    };
    // at() throws for an index past the list, which the instantiation range keeps from happening.
    const Kind kind = kinds().at(GetParam());
    // At the design size, and shrunk: the panel then scales to its place.
    for (const Window win : {Window{"full size", 800, 640}, Window{"shrunk", 320, 400}}) {
        // Both modes for each window size, each on a new scene, so one mode's kept state never
        // reaches the other.
        for (const auto mode : {Dialogs::Backdrop::reuse, Dialogs::Backdrop::keep}) {
            Scene kept(win.w, win.h);
            kind.open(kept);
            // A first frame with a kept backdrop sets up what the later frames reuse or keep.
            kept.frame(Dialogs::Backdrop::keep);
            // Changes build on one another in the same scene; only the full draw is made fresh for
            // each step.
            for (const Change& c : kind.changes) {
                SCOPED_TRACE(std::string(kind.name) + ", " + win.what + ", backdrop mode " +
                             std::to_string(static_cast<int>(mode)) + ": " + c.what);
                c.apply(kept);
                // Counts hand-cursor requests from before the kept frame, so they can be set
                // against the full draw's.
                const int cursor_before = kept.host.hand_cursor_requests;
                kept.frame(mode);
                const render::SurfacePtr shown = copy_of(kept.host.gui.get());

                // A slot of its own on the same host, so that nothing is kept from before.
                Dialogs full(kept.host.roles());
                // open_copy copies the record from the kept scene after the change, so both draws
                // see the same state.
                kind.open_copy(full, kept);
                // Redraws what lies under the dialog onto the kept layer itself, wiping the kept
                // frame; that is why `shown` was copied first.
                draw_under(kept.host.gui.get());
                const int full_before = kept.host.hand_cursor_requests;
                full._draw_modal();
                const int full_cursor = kept.host.hand_cursor_requests - full_before;
                // The kept frame must match, pixel for pixel, a full draw of the same state.
                EXPECT_TRUE(testing::same_pixels(shown.get(), kept.host.gui.get()));
                EXPECT_EQ(kept.rec()->rect, full.modal()->record()->rect);
                // full_before - cursor_before spans the kept frame and the copy's setup, so this
                // asks the kept frame to request the hand cursor exactly as often as the full draw
                // does.
                EXPECT_EQ(full_before - cursor_before, full_cursor);
                // Only the reused backdrop checks what was drawn again, and only where the change
                // gives an expectation.
                if (mode == Dialogs::Backdrop::reuse && c.drawn) {
                    EXPECT_EQ(kept.dialogs.kept_panel().last_drawn(), *c.drawn);
                }
                // The layer as the kept slot left it, for its next frame.
                SDL_SetSurfaceBlendMode(shown.get(), SDL_BLENDMODE_NONE);
                SDL_BlitSurface(shown.get(), nullptr, kept.host.gui.get(), nullptr);
            }
        }
    }
}

// One case for each kind; characters other than letters and digits become '_' in the case name, so
// "binding list" runs as "binding_list".
INSTANTIATE_TEST_SUITE_P(Kinds, KeptPanelDialogs, ::testing::Range<std::size_t>(0, kinds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name = kinds().at(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace korvi::ui
