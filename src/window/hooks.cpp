// Where a pass calls into the parts of the window that are built on their own
// (dialogs and their openers). Each does nothing here until its part is
// wired in, so the core runs by itself.
#include "window/render_thread.h"

namespace korvi {

}  // namespace korvi
