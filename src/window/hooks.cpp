// Where a pass calls into the parts of the window that are built on their own
// (dialogs and their openers). Each does nothing here until its part is
// wired in, so the core runs by itself.
#include "window/render_thread.h"

namespace korvi {

void RenderThread::_open_fw_update_modal(const FwUpdateInfo& /*info*/) {}
bool RenderThread::_is_skipped_fw_update(const FwUpdateInfo& /*info*/) { return false; }
void RenderThread::_apply_fw_check_result(const FwCheckResult& /*result*/) {}
void RenderThread::_open_skin_modal(const std::string& /*ctrl_type*/) {}
void RenderThread::_open_skin_dirs_modal() {}
void RenderThread::_open_setting_modal(const std::string& /*kind*/) {}
void RenderThread::_open_about_modal() {}
void RenderThread::_open_fw_check_modal() {}

}  // namespace korvi
