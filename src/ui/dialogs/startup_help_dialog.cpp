/*
 * Runs the quick start guide. startup_help_pages supplies the pages, and open_startup_help puts a
 * fresh record on page 0, then wires the draw, click, key and close callbacks into a typed modal.
 * Keys and clicks only move idx within 0..n-1 or dismiss the guide through dialogs.close. The
 * close hook _startup_help_closed then clears the held menu tab and turns show_startup_help off.
 * The Help menu path sets that flag to true before opening, so the hook clears it again when the
 * guide leaves.
 */
#include "ui/dialogs/startup_help_dialog.h"

#include <algorithm>

#include "app/settings.h"

namespace korvi::ui {

// Pages focused on menu items carry a menu title and item labels, and the others carry
// std::nullopt and an empty list. A new vector is built on each call, so no two records share
// pages.
std::vector<HelpPage> startup_help_pages() {
    return {
        {"Welcome to Korvi",
         "This is a quick guide to help you get started. You can skip it at any time if needed. This guide is always "
         "available from the Help menu, under Quick Start Guide.",
         HelpFocus::none, std::nullopt, {}},
        {"Connect Your Device",
         "Select your adapter's serial port here. Korvi connects automatically and begins streaming controller data. "
         "The status indicator turns green once a connection is established.",
         HelpFocus::port, std::nullopt, {}},
        {"The Menu Bar",
         "Hover near the top edge of the window to reveal the menu bar. It provides access to all features, "
         "including skins, settings, and device control.",
         HelpFocus::menu, std::nullopt, {}},
        {"Choosing a Skin",
         "The Skin menu lets you browse and preview skins for each controller type. Korvi detects your controller "
         "type automatically and shows the correct skin. Use Reload Skins if you edit skin files live.",
         HelpFocus::menu_items, std::string("Skin"), {"Select Skin", "Reload Skins"}},
        {"Adapter Features",
         "If you're using a compatible adapter, the Device menu gives you access to on-device settings, firmware "
         "updates, and MemPak management (where supported).",
         HelpFocus::menu_items_overall, std::string("Device"), {"Open Menu", "Update Firmware"}},
        {"Setup Complete",
         "That covers the basics. You can add custom skin folders from the Settings menu, under Skin Search Dirs, "
         "and return to this guide at any time from the Help menu, under Quick Start Guide.",
         HelpFocus::none, std::nullopt, {}},
    };
}

namespace {

// The pages held menu tabs open; the guide is over, so none stays open.
void _startup_help_closed(Dialogs& dialogs, StartupHelpRecord&) {
    // The hook runs once the slot has changed. If the new modal is the guide again, clearing the
    // tab and the flag now would act under the guide that just opened.
    const std::shared_ptr<Modal> next = dialogs.modal();
    if (next && next->type() == ModalKind::startup_help) return;  // the guide opened afresh
    Services& services = dialogs.services();
    HelpHost& help = dialogs.help();
    // Drops whichever menu tab the last page held open.
    help.mb_open_idx().reset();
    // The flag is written only while it is true, so closing a guide whose flag is already off
    // makes no settings write.
    if (services.settings().get_bool("show_startup_help", true)) services.settings().set("show_startup_help", false);
}

}  // namespace

void open_startup_help(Dialogs& dialogs) {
    auto rec = std::make_shared<StartupHelpRecord>();
    rec->idx = 0;
    // Each opening gets its own copy of the pages, starting on the first.
    rec->pages = startup_help_pages();
    ModalCallbacks<StartupHelpRecord> cb;
    cb.draw = _draw_startup_help_modal;
    cb.click = _modal_click_startup_help;
    cb.key = startup_help_key;
    cb.close = _startup_help_closed;
    dialogs.open(make_typed_modal<StartupHelpRecord>(std::move(rec), std::move(cb), false));
}

void _open_quick_start_guide(Dialogs& dialogs) {
    // The flag is set before opening, so it reads as on until the close hook clears it.
    dialogs.services().settings().set("show_startup_help", true);
    open_startup_help(dialogs);
}

void _dismiss_startup_help(Dialogs& dialogs) {
    dialogs.close();  // the close hook puts the bar back
}

bool startup_help_key(Dialogs& dialogs, StartupHelpRecord& m, const SDL_KeyboardEvent& event) {
    // n and idx are signed, so n - 1 on an empty page list is -1 instead of wrapping around. With
    // six pages, Right on idx 4 goes to 5, and on idx 5 it dismisses the guide.
    const long long n = static_cast<long long>(m.pages.size());
    const long long idx = m.idx;
    switch (event.keysym.sym) {
        case SDLK_LEFT:
            if (idx > 0) m.idx = idx - 1;
            break;
        case SDLK_RIGHT:
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (idx < n - 1)
                m.idx = idx + 1;
            else
                _dismiss_startup_help(dialogs);
            break;
        case SDLK_ESCAPE:
            _dismiss_startup_help(dialogs);
            break;
        default:
            break;
    }
    // Returned for every key, including ignored ones, so the guide takes all keyboard input while
    // open.
    return true;
}

// The rectangles are tested in the order Prev, Next, Finish, and each one is optional because the
// drawer resets them when the overlay is not drawn. Prev on page 0 or Next on the last page falls
// through to the later tests, and returns false if nothing else matches.
bool _modal_click_startup_help(Dialogs& dialogs, StartupHelpRecord& m, int mx_g, int my_g) {
    const long long idx = m.idx;
    const long long n = static_cast<long long>(m.pages.size());
    if (m._prev_r && m._prev_r->contains(mx_g, my_g) && idx > 0) {
        m.idx = idx - 1;
        return true;
    }
    if (m._next_r && m._next_r->contains(mx_g, my_g) && idx < n - 1) {
        m.idx = idx + 1;
        return true;
    }
    if (m._finish_r && m._finish_r->contains(mx_g, my_g)) {
        _dismiss_startup_help(dialogs);
        return true;
    }
    return false;
}

}  // namespace korvi::ui
