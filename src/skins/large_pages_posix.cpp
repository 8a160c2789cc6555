/*
 * On Linux, asks for 2 MiB huge pages for blocks of at least 8 MiB; elsewhere it does nothing.
 */
#include <sys/mman.h>

#include <cstdint>

#include "skins/large_pages.h"

namespace korvi::skins {

void advise_large_pages(void* p, std::size_t n) {
#if defined(__linux__)
    constexpr std::size_t LARGE = 8u << 20, HUGE_PAGE = 2u << 20;
    if (n < LARGE) return;
    // Only whole huge pages inside the block: p=0x1000 with 8 MiB advises 0x200000 to 0x800000.
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + HUGE_PAGE - 1) & ~std::uintptr_t{HUGE_PAGE - 1};
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~std::uintptr_t{HUGE_PAGE - 1};
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace korvi::skins
