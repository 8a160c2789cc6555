#include "keys/unsupported_injector.h"

namespace korvi {

std::string UnsupportedInjector::platform_overview() {
    return "Keybindings need a way to send synthetic keystrokes, which Korvi only implements on Windows and Linux.";
}

std::string UnsupportedInjector::platform_note() { return "Keybindings are only available on Windows and Linux."; }

#if !defined(_WIN32) && !defined(__linux__)
// Deliberately never destroyed: producer threads may still call in while the process exits.
Injector& platform_injector() {
    static Injector* const injector = new UnsupportedInjector();
    return *injector;
}
#endif

}  // namespace korvi
