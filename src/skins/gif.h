#pragma once
// Our own GIF reader: the first frame of a GIF as an 8-bit paletted surface of
// the frame's size, with the transparent index (if any) as its colour key.
// Everything it reads is bounded by the file, so hostile LZW data can cost no
// more than the frame's pixels and one pass over the bytes.
#include <cstdint>
#include <span>

#include "skins/surface.h"

namespace korvi::skins {

// Throws SkinError for a file that is no GIF or has no frame. Image data that
// ends early or breaks off leaves the rest of the frame at index 0 (or the
// transparent index), as viewers show a damaged GIF.
SurfacePtr decode_gif(std::span<const std::uint8_t> data);

}  // namespace korvi::skins
