#include "skins/large_pages.h"

namespace korvi::skins {

// Windows gives large pages only to a process holding the lock-pages privilege.
void advise_large_pages(void*, std::size_t) {}

}  // namespace korvi::skins
