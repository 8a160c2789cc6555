// The quick start guide's drawer: the overlay over the live window (menu bar,
// glow, bubble), and the rectangles the guide's click callback tests.
#include "ui/dialogs/quick_start_overlay.h"
#include "ui/dialogs/startup_help_dialog.h"

namespace korvi::ui {

void _draw_startup_help_modal(Dialogs& dialogs, StartupHelpRecord& m) {
    std::int64_t idx = m.idx;
    const std::optional<HelpOverlayRects> drawn =
        _draw_startup_help_overlay(dialogs.gui(), dialogs.help(), m.pages, idx);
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
