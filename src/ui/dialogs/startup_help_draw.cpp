// The quick start guide's drawer: the overlay over the live window (menu bar,
// glow, bubble), and the rectangles the guide's click callback tests.
#include <vector>

#include "ui/dialogs/quick_start_overlay.h"
#include "ui/dialogs/startup_help_dialog.h"

namespace korvi::ui {

namespace {

const char* focus_name(HelpFocus f) {
    switch (f) {
        case HelpFocus::port: return "port";
        case HelpFocus::menu: return "menu";
        case HelpFocus::menu_items: return "menu_items";
        case HelpFocus::menu_items_overall: return "menu_items_overall";
        case HelpFocus::none: break;
    }
    return "";
}

}  // namespace

void _draw_startup_help_modal(Dialogs& dialogs, StartupHelpRecord& m) {
    std::vector<HelpPage> pages;
    pages.reserve(m.pages.size());
    for (const StartupHelpPage& p : m.pages)
        pages.push_back({p.title, p.body, focus_name(p.focus), p.menu_tab, p.menu_items});
    std::int64_t idx = m.idx;
    const std::optional<HelpOverlayRects> drawn = _draw_startup_help_overlay(dialogs.host(), pages, idx);
    m.idx = idx;
    if (!drawn) {
        m._prev_r.reset();
        m._next_r.reset();
        m._finish_r.reset();
        return;
    }
    m.rect = drawn->rect;
    m._prev_r = drawn->prev;
    m._next_r = drawn->next;
    m._finish_r = drawn->finish;
}

}  // namespace korvi::ui
