// The backend of POSIX systems other than Linux, which have no uinput (Linux's
// is in uinput_sys_linux.cpp).
#include "keys/injector.h"
#include "keys/unsupported_injector.h"

namespace korvi {

#if !defined(__linux__)
// Deliberately never destroyed: producer threads may still call in while the process exits.
Injector& platform_injector() {
    static Injector* const injector = new UnsupportedInjector();
    return *injector;
}
#endif

}  // namespace korvi
