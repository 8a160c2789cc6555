#pragma once
// The image formats we decode, recognised and bounded from their headers
// before any decoder sees the bytes.
#include <cstdint>
#include <optional>
#include <span>

namespace korvi::skins {

enum class ImageFormat { png, jpeg, gif, bmp };

struct ImageHeader {
    ImageFormat format;
    // The largest surface the decoder can make of the file: for a GIF the
    // largest of its logical screen and its frames.
    long long width = 0;
    long long height = 0;
    // The surface the decoder makes of the file: for a GIF its first frame
    // (the only one decoded), for the others width x height.
    long long surface_width = 0;
    long long surface_height = 0;
    // JPEG: the scans (start-of-scan markers) before the end of the image. The
    // decoder's time grows with them.
    long long scans = 0;
};

// Real JPEGs have a few dozen scans at most; each costs the decoder a pass
// over the whole image.
inline constexpr long long MAX_JPEG_SCANS = 100;

// PNG, JPEG, GIF and BMP (Windows and OS/2 headers) with a well-formed header;
// nothing for any other file, whatever its name says.
std::optional<ImageHeader> probe_image(std::span<const std::uint8_t> data);

const char* format_name(ImageFormat format);

}  // namespace korvi::skins
