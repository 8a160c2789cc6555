// Windows part of the stderr silencer: _dup2 over the C runtime's descriptor 2.
#include <fcntl.h>
#include <io.h>

#include "util/stderr_silencer.h"

namespace korvi::util::detail {
namespace {

int g_saved_fd = -1;  // the original descriptor 2 while redirected

}  // namespace

bool redirect_stderr_to_null() {
    int null_fd = ::_open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (null_fd < 0) return false;
    g_saved_fd = ::_dup(2);
    bool ok = g_saved_fd >= 0 && ::_dup2(null_fd, 2) == 0;
    ::_close(null_fd);
    if (!ok && g_saved_fd >= 0) {
        ::_close(g_saved_fd);
        g_saved_fd = -1;
    }
    return ok;
}

void restore_stderr() {
    if (g_saved_fd < 0) return;
    ::_dup2(g_saved_fd, 2);
    ::_close(g_saved_fd);
    g_saved_fd = -1;
}

}  // namespace korvi::util::detail
