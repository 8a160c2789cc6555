#pragma once
// One process-wide silencer of standard error (descriptor 2), for native
// libraries that print there. Holders on any thread share one redirection: the
// first to enter points descriptor 2 at the null device, the last to leave
// restores it. Meanwhile whatever any thread writes to standard error is lost.
//
// Builds with a sanitizer never redirect: their reports go to standard error
// and must not vanish because an image happened to be loading.
namespace korvi::util {

class StderrSilencer {
public:
    StderrSilencer();
    ~StderrSilencer();
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;
};

// Silencers alive now, and whether descriptor 2 is redirected at this moment.
int stderr_silencer_count();
bool stderr_silenced();
// True in sanitizer builds, where silencers count but never redirect.
bool stderr_silencer_stands_down();

namespace detail {
// Platform parts (stderr_silencer_posix.cpp, stderr_silencer_win.cpp); called
// under the silencer's mutex only. redirect returns false when it could not.
bool redirect_stderr_to_null();
void restore_stderr();
}  // namespace detail

}  // namespace korvi::util
