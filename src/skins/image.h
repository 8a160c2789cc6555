#pragma once
// Images of skins: owning surface handles, loading with standard error
// silenced, size bounds, scaling, and the path checks for image texts.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "skins/image_probe.h"
#include "skins/surface.h"

namespace korvi::skins {

// Image files larger than this are not read.
inline constexpr long long MAX_IMAGE_FILE_BYTES = 256LL * 1024 * 1024;

// No file of these formats holds more pixels per byte than this (deflate's
// best ratio over 1-bit rows); a header that claims more is refused before
// decoding, so a few bytes never cost a large allocation or minutes of work.
inline constexpr long long MAX_PIXELS_PER_FILE_BYTE = 8256;

// Network and device forms (//host/share, //?/, //./ once '\' became '/') never
// reach the loader: they could block on a remote host.
bool is_remote_path(const std::string& slashed_image_text);

// The joined image path: the text with '\' as '/', relative ones below dir.
std::string join_image_path(const std::string& dir, const std::string& slashed_image_text);

// Whether something exists at path (links followed); what the "not found" warnings test.
bool path_exists(const std::string& path);

// A regular file's bytes with its header read and bounded. Throws SkinError
// for directories, FIFOs, files of any format but PNG, JPEG, GIF and BMP, and
// headers that name a size beyond the bounds.
struct ImageFile {
    std::vector<std::uint8_t> bytes;
    ImageHeader header;
};
ImageFile read_image_file(const std::string& path);

// Decodes with the format's own decoder into a surface in the file's pixel
// format, standard error silenced meanwhile. Throws SkinError on failure.
SurfacePtr decode_image(const ImageFile& file, const std::string& what);
SurfacePtr decode_image(std::span<const std::uint8_t> data, const std::string& what);

// Both of the above.
SurfacePtr loadImage(const std::string& path);

// A copy at width x height: smooth scaling, nearest neighbour when that fails.
// Throws SkinError for negative or too large sizes, or when both fail.
SurfacePtr scale_image(SDL_Surface* img, long long width, long long height);

// Smooth (bilinear) scaling of the whole of src onto the whole of dst. Two
// surfaces of one 8-bit-per-channel 32-bit format take our own path; anything
// else goes to SDL_SoftStretchLinear. Returns 0 on success, as SDL does.
int smooth_scale(SDL_Surface* src, SDL_Surface* dst);
// The same scale written only inside `area` of dst: those pixels get the values
// smooth_scale gives them, the rest of dst is left as it is.
int smooth_scale_area(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area);
// The pixels of a src_w x src_h to dst_w x dst_h smooth scale that read any pixel
// of src_area (the scaler's one-pixel support included); empty when none do.
SDL_Rect scaled_area(const SDL_Rect& src_area, int src_w, int src_h, int dst_w, int dst_h);

// Whether any pixel is less than opaque; false at once for a surface with
// neither an alpha channel nor blending.
bool has_transparent_pixel(SDL_Surface* img);

// An ARGB8888 copy for fast blits onto ARGB8888 targets: blended when the image
// has alpha or a colour key (the key becomes transparency), copied when opaque.
// Throws on failure.
SurfacePtr to_blit_format(SDL_Surface* img);

bool has_alpha_channel(const SDL_Surface* img);

}  // namespace korvi::skins
