/*
 * Turns on Xlib's thread locking before any other Xlib call.
 */
#include <X11/Xlib.h>

#include "shell/window_system_threads.h"

namespace korvi {

void init_window_system_threads() { XInitThreads(); }

}  // namespace korvi
