#pragma once
// A name for the calling thread, as debuggers and process lists show it.
#include <string>

namespace korvi::util {

// Linux keeps the first 15 bytes of it; where the system offers no name, nothing happens.
void name_this_thread(const std::string& name);

}  // namespace korvi::util
