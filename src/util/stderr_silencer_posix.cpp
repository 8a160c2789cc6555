// POSIX part of the stderr silencer: dup2 over descriptor 2.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/stderr_silencer.h"

namespace korvi::util::detail {
namespace {

int g_saved_fd = -1;  // the original descriptor 2 while redirected

// Retries dup2 only while it is interrupted by a signal; any other failure is returned.
int dup2_retrying(int from, int to) {
    int r;
    do r = ::dup2(from, to);
    while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

bool redirect_stderr_to_null() {
    // Close-on-exec keeps the null descriptor out of child processes.
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return false;
    // The saved copy takes the lowest free descriptor from 3 up, so it can never be 0, 1 or 2, and
    // is also close-on-exec.
    g_saved_fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    bool ok = g_saved_fd >= 0 && dup2_retrying(null_fd, 2) >= 0;
    ::close(null_fd);
    // On failure the saved copy is closed and reset, so restore_stderr finds nothing to undo.
    if (!ok && g_saved_fd >= 0) {
        ::close(g_saved_fd);
        g_saved_fd = -1;
    }
    return ok;
}

void restore_stderr() {
    if (g_saved_fd < 0) return;
    dup2_retrying(g_saved_fd, 2);
    ::close(g_saved_fd);
    g_saved_fd = -1;
}

}  // namespace korvi::util::detail
