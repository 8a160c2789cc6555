#include "skins/image.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "skins/byte_order.h"
#include "skins/gif.h"
#include "skins/image_probe.h"
#include "skins/large_pages.h"
#include "skins/values.h"
#include "util/fs.h"
#include "util/path_text.h"
#include "util/stderr_silencer.h"

namespace korvi::skins {
namespace {

namespace fs = std::filesystem;

// While an image decodes on this thread, SDL's allocations are capped at what
// the header we read allows: a decoder that finds more in the file than our
// probe did gets no surface bigger than the image we bounded. Other threads are never capped, and the
// capped functions delegate to the ones in place, so installing them late is safe.
thread_local std::size_t t_decode_cap = 0;  // 0: no cap
SDL_malloc_func g_malloc = nullptr;
SDL_calloc_func g_calloc = nullptr;
SDL_realloc_func g_realloc = nullptr;
SDL_free_func g_free = nullptr;

bool over_cap(std::size_t bytes) { return t_decode_cap != 0 && bytes > t_decode_cap; }

void* with_large_pages(void* p, std::size_t n) {
    if (p) advise_large_pages(p, n);
    return p;
}

void* capped_malloc(std::size_t n) { return over_cap(n) ? nullptr : with_large_pages(g_malloc(n), n); }
void* capped_calloc(std::size_t count, std::size_t size) {
    if (t_decode_cap != 0 && size != 0 && count > t_decode_cap / size) return nullptr;
    return with_large_pages(g_calloc(count, size), count * size);
}
void* capped_realloc(void* p, std::size_t n) { return over_cap(n) ? nullptr : g_realloc(p, n); }

void install_decode_cap() {
    static const bool installed = [] {
        SDL_GetMemoryFunctions(&g_malloc, &g_calloc, &g_realloc, &g_free);
        return SDL_SetMemoryFunctions(capped_malloc, capped_calloc, capped_realloc, g_free) == 0;
    }();
    (void)installed;
}

class DecodeCap {
public:
    explicit DecodeCap(const ImageHeader& h) {
        install_decode_cap();
        // Four bytes a pixel with a padded row, and room for the decoder's own state.
        const auto w = static_cast<std::size_t>(h.width), rows = static_cast<std::size_t>(h.height);
        t_decode_cap = std::max<std::size_t>(4 * (w + 1) * rows + (1u << 20), 4u << 20);
    }
    ~DecodeCap() { t_decode_cap = 0; }
    DecodeCap(const DecodeCap&) = delete;
    DecodeCap& operator=(const DecodeCap&) = delete;
};

// The PNG the decoder gets: the critical chunks and tRNS, the one ancillary
// chunk the pixels depend on. The PNG library allocates text and unknown
// chunks itself, outside the decode cap, and inflates compressed text up to
// megabytes a chunk; dropped here, they are never read. Chunks keep their
// bytes and CRCs. Nothing when there is nothing to drop, so a plain file is
// not copied. From a damaged chunk on the bytes pass as they are: the decoder
// refuses them as before.
std::optional<std::vector<std::uint8_t>> png_for_decoder(std::span<const std::uint8_t> d) {
    constexpr std::size_t SIGNATURE = 8;
    std::optional<std::vector<std::uint8_t>> out;
    std::size_t i = SIGNATURE, kept_from = 0;
    while (i + 12 <= d.size()) {
        const std::uint32_t length = be32(&d[i]);
        if (length > 0x7FFFFFFFu || length > d.size() - i - 12) break;
        const std::uint8_t* type = &d[i + 4];
        const std::size_t end = i + 12 + length;
        const bool critical = (type[0] & 0x20) == 0;
        const bool needed = critical || std::equal(type, type + 4, "tRNS");
        if (!needed) {
            if (!out) out.emplace();
            out->insert(out->end(), d.begin() + static_cast<std::ptrdiff_t>(kept_from),
                        d.begin() + static_cast<std::ptrdiff_t>(i));
            kept_from = end;
        }
        i = end;
    }
    if (out) out->insert(out->end(), d.begin() + static_cast<std::ptrdiff_t>(kept_from), d.end());
    return out;
}

// A pixel of a 3- or 4-byte surface as the value its masks apply to.
inline Uint32 pixel_value(const Uint8* p, int bpp) {
    if (bpp == 4) return *reinterpret_cast<const Uint32*>(p);
    return SDL_BYTEORDER == SDL_LIL_ENDIAN ? (p[0] | (p[1] << 8) | (p[2] << 16)) : ((p[0] << 16) | (p[1] << 8) | p[2]);
}

// True colour with whole bytes per channel, no palette, key or modulation: the
// decoders' form of photographs, converted here pixel by pixel to the values
// SDL's conversion gives at a fraction of its time per pixel, which on a large
// background is a good part of the start.
bool direct_to_argb(SDL_Surface* img) {
    const SDL_PixelFormat* f = img->format;
    if (f->palette || SDL_MUSTLOCK(img) || SDL_HasColorKey(img) == SDL_TRUE) return false;
    if ((f->BytesPerPixel != 3 && f->BytesPerPixel != 4) || f->Rloss || f->Gloss || f->Bloss) return false;
    if (f->Amask != 0 && f->Aloss != 0) return false;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetSurfaceColorMod(img, &r, &g, &b);
    SDL_GetSurfaceAlphaMod(img, &a);
    return r == 255 && g == 255 && b == 255 && a == 255;
}

SurfacePtr convert_to_argb(SDL_Surface* img) {
    const SDL_PixelFormat* f = img->format;
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, img->w, img->h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out) return out;
    const int bpp = f->BytesPerPixel;
    const bool alpha = f->Amask != 0;
    const Uint32 format = f->format;
    for (int row = 0; row < img->h; ++row) {
        const auto* in = static_cast<const Uint8*>(img->pixels) + static_cast<std::ptrdiff_t>(row) * img->pitch;
        auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) +
                                              static_cast<std::ptrdiff_t>(row) * out->pitch);
        const int w = img->w;
        // The decoders' two usual layouts, bytes in memory order, in loops the compiler can widen.
        if (format == SDL_PIXELFORMAT_RGB24) {
            for (int col = 0; col < w; ++col, in += 3)
                dst[col] = 0xFF000000u | (Uint32{in[0]} << 16) | (Uint32{in[1]} << 8) | in[2];
            continue;
        }
        if (format == SDL_PIXELFORMAT_RGBA32) {
            for (int col = 0; col < w; ++col, in += 4)
                dst[col] = (Uint32{in[3]} << 24) | (Uint32{in[0]} << 16) | (Uint32{in[1]} << 8) | in[2];
            continue;
        }
        for (int col = 0; col < w; ++col, in += bpp) {
            const Uint32 v = pixel_value(in, bpp);
            const Uint32 a = alpha ? (v & f->Amask) >> f->Ashift : 0xFFu;
            dst[col] = (a << 24) | (((v & f->Rmask) >> f->Rshift) << 16) | (((v & f->Gmask) >> f->Gshift) << 8) |
                       ((v & f->Bmask) >> f->Bshift);
        }
    }
    return out;
}

}  // namespace

bool is_remote_path(const std::string& slashed) { return slashed.size() >= 2 && slashed[0] == '/' && slashed[1] == '/'; }

std::string join_image_path(const std::string& dir, const std::string& slashed) {
    const fs::path p = util::u8_path(slashed);
    if (p.is_absolute()) return slashed;
    return util::u8_text(util::u8_path(dir) / p);
}

bool path_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(util::u8_path(path), ec) && !ec;
}

ImageFile read_image_file(const std::string& path) {
    // Read through the non-blocking, regular-files-only reader: a FIFO or a
    // device never blocks the loader, and the size cap holds before decoding.
    // Only regular files are opened at all: opening a serial device node would
    // already toggle its control lines.
    std::error_code ec;
    const fs::path file = util::u8_path(path);
    if (!fs::is_regular_file(file, ec)) throw SkinError("cannot read " + path + ": not a regular file");
    std::string error;
    auto bytes = util::read_file_capped(file, MAX_IMAGE_FILE_BYTES, &error);
    if (!bytes) throw SkinError("cannot read " + path + ": " + error);
    auto header = probe_image(*bytes);
    if (!header) throw SkinError("not a PNG, JPEG, GIF or BMP image: " + path);
    if (!size_allowed(header->width, header->height))
        throw SkinError("image too large: " + std::to_string(header->width) + " x " + std::to_string(header->height));
    return ImageFile{std::move(*bytes), *header};
}

SurfacePtr decode_image(const ImageFile& file, const std::string& what) {
    // The surface decoded is what the bytes must be able to fill: a GIF's screen takes no memory.
    const ImageHeader& h = file.header;
    if (h.surface_width * h.surface_height > static_cast<long long>(file.bytes.size()) * MAX_PIXELS_PER_FILE_BYTE)
        throw SkinError("image data too short for " + std::to_string(h.surface_width) + " x " +
                        std::to_string(h.surface_height) + ": " + what);
    if (file.header.format == ImageFormat::jpeg && file.header.scans > MAX_JPEG_SCANS)
        throw SkinError("JPEG of " + std::to_string(file.header.scans) + " scans, more than " +
                        std::to_string(MAX_JPEG_SCANS) + ": " + what);
    if (file.header.format == ImageFormat::gif) return decode_gif(file.bytes);
    std::optional<std::vector<std::uint8_t>> trimmed;
    if (file.header.format == ImageFormat::png) trimmed = png_for_decoder(file.bytes);
    const std::span<const std::uint8_t> bytes = trimmed ? std::span<const std::uint8_t>(*trimmed)
                                                        : std::span<const std::uint8_t>(file.bytes);
    SDL_Surface* raw = nullptr;
    std::string error;
    {
        util::StderrSilencer quiet;
        const DecodeCap cap(file.header);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (rw) {
            // The decoder of the format we read, never one chosen by the name.
            switch (file.header.format) {
                case ImageFormat::png: raw = IMG_LoadPNG_RW(rw); break;
                case ImageFormat::jpeg: raw = IMG_LoadJPG_RW(rw); break;
                case ImageFormat::gif: break;  // ours, above
                case ImageFormat::bmp: raw = IMG_LoadBMP_RW(rw); break;
            }
            SDL_RWclose(rw);
        }
        if (!raw) error = IMG_GetError();
    }
    if (!raw) throw SkinError(error.empty() ? "cannot load image " + what : error);
    SurfacePtr img(raw);
    if (!size_allowed(img->w, img->h))
        throw SkinError("image too large: " + std::to_string(img->w) + " x " + std::to_string(img->h));
    return img;
}

SurfacePtr decode_image(std::span<const std::uint8_t> data, const std::string& what) {
    auto header = probe_image(data);
    if (!header) throw SkinError("not a PNG, JPEG, GIF or BMP image: " + what);
    if (!size_allowed(header->width, header->height))
        throw SkinError("image too large: " + std::to_string(header->width) + " x " + std::to_string(header->height));
    return decode_image(ImageFile{std::vector<std::uint8_t>(data.begin(), data.end()), *header}, what);
}

SurfacePtr loadImage(const std::string& path) { return decode_image(read_image_file(path), path); }

bool has_alpha_channel(const SDL_Surface* img) { return img->format->Amask != 0; }

SurfacePtr to_blit_format(SDL_Surface* img) {
    bool see_through = has_alpha_channel(img) || SDL_HasColorKey(img) == SDL_TRUE;
    SurfacePtr out(direct_to_argb(img) ? convert_to_argb(img)
                                       : SurfacePtr(SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0)));
    if (!out) throw SkinError(std::string("cannot convert image: ") + SDL_GetError());
    SDL_SetColorKey(out.get(), SDL_FALSE, 0);
    // Opaque images are copied, not blended: the same-format copy is the fast path.
    SDL_SetSurfaceBlendMode(out.get(), see_through ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return out;
}

SurfacePtr scale_image(SDL_Surface* img, long long width, long long height) {
    if (width < 0 || height < 0) throw SkinError("cannot scale to a negative size");
    if (!size_allowed(width, height))
        throw SkinError("size too large: " + std::to_string(width) + " x " + std::to_string(height));
    // Linear stretching needs 32-bit pixels on both sides.
    SurfacePtr src = to_blit_format(img);
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                  src->format->format));
    if (!out) throw SkinError(std::string("cannot create surface: ") + SDL_GetError());
    SDL_BlendMode mode;
    SDL_GetSurfaceBlendMode(src.get(), &mode);
    SDL_SetSurfaceBlendMode(out.get(), mode);
    if (width == 0 || height == 0 || src->w == 0 || src->h == 0) return out;
    if (smooth_scale(src.get(), out.get()) == 0) return out;
    if (SDL_SoftStretch(src.get(), nullptr, out.get(), nullptr) == 0) return out;
    throw SkinError(std::string("cannot scale image: ") + SDL_GetError());
}

bool has_transparent_pixel(SDL_Surface* img) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(img, &mode);
    if (img->format->Amask == 0 && mode != SDL_BLENDMODE_BLEND) return false;
    bool locked = SDL_MUSTLOCK(img) && SDL_LockSurface(img) == 0;
    bool found = false;
    const int bpp = img->format->BytesPerPixel;
    const Uint32 amask = img->format->Amask;
    if (bpp == 4 && amask != 0 && img->format->Aloss == 0) {
        // Eight bits of alpha: opaque is every bit of the mask set, read straight from the pixel.
        for (int row = 0; row < img->h && !found; ++row) {
            const auto* line = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(img->pixels) +
                                                               static_cast<std::ptrdiff_t>(row) * img->pitch);
            for (int col = 0; col < img->w; ++col) {
                if ((line[col] & amask) != amask) {
                    found = true;
                    break;
                }
            }
        }
        if (locked) SDL_UnlockSurface(img);
        return found;
    }
    for (int row = 0; row < img->h && !found; ++row) {
        const auto* line = static_cast<const Uint8*>(img->pixels) + static_cast<std::ptrdiff_t>(row) * img->pitch;
        for (int col = 0; col < img->w; ++col) {
            const Uint8* p = line + static_cast<std::ptrdiff_t>(col) * bpp;
            Uint32 pixel = 0;
            switch (bpp) {
                case 1: pixel = *p; break;
                case 2: pixel = *reinterpret_cast<const Uint16*>(p); break;
                case 3: pixel = pixel_value(p, 3); break;
                default: pixel = *reinterpret_cast<const Uint32*>(p); break;
            }
            Uint8 r, g, b, alpha;
            SDL_GetRGBA(pixel, img->format, &r, &g, &b, &alpha);
            if (alpha != 255) {
                found = true;
                break;
            }
        }
    }
    if (locked) SDL_UnlockSurface(img);
    return found;
}

}  // namespace korvi::skins
