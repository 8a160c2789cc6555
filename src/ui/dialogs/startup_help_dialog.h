#pragma once
// The quick start guide (kind startup_help): six pages, each a speech bubble
// pointing at a part of the live window. This file holds its pages, record,
// opener, keys, clicks and dismissal; the bubble itself is drawn by
// _draw_startup_help_modal, which stores the bubble and button rectangles in
// the record (GUI space) for the click callback.
#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/quick_start_overlay.h"
#include "ui/kit/modal.h"
#include "ui/kit/record.h"

namespace korvi::ui {

// The six pages, a fresh copy on every call.
std::vector<HelpPage> startup_help_pages();

struct StartupHelpRecord : DialogRecord {
    StartupHelpRecord() : DialogRecord(ModalKind::startup_help) {}
    long long idx = 0;  // the page shown
    std::vector<HelpPage> pages;
    // Stored by the drawer every frame, in GUI space.
    std::optional<Rect> _prev_r;
    std::optional<Rect> _next_r;  // none on the last page
    std::optional<Rect> _finish_r;
};

// Opens the guide on its first page, replacing any open dialog.
void open_startup_help(Dialogs& dialogs);
// The Help menu's "Quick Start Guide": switches the start-up guide back on, then opens it.
void _open_quick_start_guide(Dialogs& dialogs);
// Closes the guide. However the guide leaves the slot (closed, replaced by
// another dialog, or dropped after failing), no menu tab stays open and the
// start-up guide is turned off (written only when it was on).
void _dismiss_startup_help(Dialogs& dialogs);

// Left: previous page; Right, Return, keypad Enter: next page, or close on the
// last; Escape: close. Every key is taken, so none reaches the device menu.
bool startup_help_key(Dialogs& dialogs, StartupHelpRecord& m, const SDL_KeyboardEvent& event);
// A left press on the bubble: Prev, Next, Skip/Done; true when it acted.
bool _modal_click_startup_help(Dialogs& dialogs, StartupHelpRecord& m, int mx_g, int my_g);

// The bubble's drawer (the quick start overlay).
void _draw_startup_help_modal(Dialogs& dialogs, StartupHelpRecord& m);

}  // namespace korvi::ui
