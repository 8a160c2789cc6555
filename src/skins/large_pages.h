#pragma once
// The pixels of a large picture (a background of tens of megapixels, its
// copies and the skin drawn at its size) are written once from end to end:
// in 4 KiB pages that is a fault for every page, a good part of loading such
// a skin. Large blocks are given huge pages where the system allows them.
#include <cstddef>

namespace korvi::skins {

// A hint for the n bytes at p, just allocated; nothing changes for a small
// block or where the system has no such pages.
void advise_large_pages(void* p, std::size_t n);

}  // namespace korvi::skins
