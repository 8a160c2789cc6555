// Feeds arbitrary bytes as an image file a skin names, through the skin
// engine's own loader: only formats whose header we read and bounded are
// decoded, and what decodes stays within the bounds and converts and scales.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "skins/image.h"
#include "skins/values.h"

using namespace korvi;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto header = skins::probe_image(bytes);
    skins::SurfacePtr img;
    try {
        img = skins::decode_image(bytes, "fuzz input");
    } catch (const skins::SkinError&) {
        return 0;
    }
    check(img != nullptr && header.has_value());  // nothing decodes without a header of ours
    check(skins::size_allowed(img->w, img->h));
    try {
        skins::SurfacePtr argb = skins::to_blit_format(img.get());
        check(argb->w == img->w && argb->h == img->h);
        skins::SurfacePtr scaled = skins::scale_image(img.get(), 7, 5);
        check(scaled->w == 7 && scaled->h == 5);
    } catch (const skins::SkinError&) {
    }
    return 0;
}
