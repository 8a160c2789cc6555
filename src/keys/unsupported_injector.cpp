/*
 * Supplies the fixed texts of the injector for platforms without key injection: a longer overview
 * and a one-line note.
 */
#include "keys/unsupported_injector.h"

namespace korvi {

std::string UnsupportedInjector::platform_overview() {
    return "Keybindings need a way to send synthetic keystrokes, which Korvi only implements on Windows and Linux.";
}

std::string UnsupportedInjector::platform_note() { return "Keybindings are only available on Windows and Linux."; }

}  // namespace korvi
