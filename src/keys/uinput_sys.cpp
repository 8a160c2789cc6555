/*
 * Formats an OS error number as the user-facing "[Errno N] message" text.
 */
#include "keys/uinput_sys.h"

#include "util/fs.h"

namespace korvi {

std::string os_error_text(int err) { return "[Errno " + std::to_string(err) + "] " + util::errno_text(err); }

}  // namespace korvi
