#include "util/thread_name.h"

namespace korvi::util {

// Left unnamed here: the name is only for Linux's process lists.
void name_this_thread(const std::string&) {}

}  // namespace korvi::util
