/*
 * A process-wide reference count decides when standard error is redirected: the first live
 * silencer redirects, the last one to go restores, all under one mutex. Standard error is flushed
 * before either switch, so text buffered earlier lands where it was written and text from the
 * silent period never reaches the restored stream. When redirection fails or the build stands
 * down, silencers still count but restore nothing.
 */
#include "util/stderr_silencer.h"

#include <cstdio>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(KORVI_SANITIZER_BUILD)
#define KORVI_SILENCER_STANDS_DOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
#define KORVI_SILENCER_STANDS_DOWN 1
#endif
#endif

namespace korvi::util {
namespace {

// Guards the count and the redirection; held only while entering or leaving.
std::mutex g_silence_mutex;
// Number of live silencers; the redirect happens only on the 0 to 1 step, the restore only on 1 to
// 0.
int g_count = 0;
// Set only when the redirect succeeded, so a failed one is never undone.
bool g_redirected = false;

}  // namespace

bool stderr_silencer_stands_down() {
#if defined(KORVI_SILENCER_STANDS_DOWN)
    return true;
#else
    return false;
#endif
}

StderrSilencer::StderrSilencer() {
    std::lock_guard lk(g_silence_mutex);
    if (g_count++ == 0 && !stderr_silencer_stands_down()) {
        std::fflush(stderr);
        g_redirected = detail::redirect_stderr_to_null();
    }
}

StderrSilencer::~StderrSilencer() {
    std::lock_guard lk(g_silence_mutex);
    if (--g_count == 0 && g_redirected) {
        std::fflush(stderr);
        detail::restore_stderr();
        g_redirected = false;
    }
}

int stderr_silencer_count() {
    std::lock_guard lk(g_silence_mutex);
    return g_count;
}

bool stderr_silenced() {
    std::lock_guard lk(g_silence_mutex);
    return g_redirected;
}

}  // namespace korvi::util
