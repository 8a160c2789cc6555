#include <pthread.h>

#include "util/thread_name.h"

namespace korvi::util {

void name_this_thread(const std::string& name) {
#if defined(__linux__)
    // The kernel keeps 15 characters and refuses a longer name whole.
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
#else
    (void)name;
#endif
}

}  // namespace korvi::util
