// Where a pass calls into the parts of the window that are built on their own
// (dialogs and their openers). Each does nothing here until its part is
// wired in, so the core runs by itself.
#include "window/render_thread.h"

namespace korvi {

void RenderThread::_open_skin_dirs_modal() {}

}  // namespace korvi
