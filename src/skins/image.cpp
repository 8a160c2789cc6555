#include "skins/image.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "skins/values.h"
#include "util/fs.h"

namespace korvi::skins {
namespace {

namespace fs = std::filesystem;

// Restores descriptor 2 on every path out of the load.
class StderrSilencer {
public:
    StderrSilencer() {
        null_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd_ < 0) return;
        saved_fd_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_fd_ >= 0) ::dup2(null_fd_, 2);
    }
    ~StderrSilencer() {
        if (saved_fd_ >= 0) {
            ::dup2(saved_fd_, 2);
            ::close(saved_fd_);
        }
        if (null_fd_ >= 0) ::close(null_fd_);
    }
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;

private:
    int null_fd_ = -1;
    int saved_fd_ = -1;
};

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le32(const unsigned char* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct Size {
    long long w, h;
};

// The size a PNG, GIF, BMP or JPEG header announces, read before the decoder
// allocates anything. Other formats are bounded after decoding.
std::optional<Size> probe_size(const std::vector<std::uint8_t>& data) {
    const std::size_t n = data.size();
    const unsigned char* h = data.data();
    if (n >= 24 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') return Size{be32(&h[16]), be32(&h[20])};
    if (n >= 10 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F') return Size{le16(&h[6]), le16(&h[8])};
    if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
        long long w = static_cast<std::int32_t>(le32(&h[18]));
        long long hh = static_cast<std::int32_t>(le32(&h[22]));
        return Size{w < 0 ? -w : w, hh < 0 ? -hh : hh};
    }
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8) {
        // Walk the markers up to the first start-of-frame.
        std::size_t i = 2;
        while (i + 4 <= n) {
            if (h[i] != 0xFF) return std::nullopt;
            unsigned char kind = h[i + 1];
            if (kind == 0xFF) {
                ++i;
                continue;
            }
            if (kind == 0xD8 || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
                i += 2;
                continue;
            }
            std::size_t len = (std::size_t{h[i + 2]} << 8) | h[i + 3];
            bool sof = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
            if (sof) {
                if (i + 9 > n) return std::nullopt;
                return Size{(h[i + 7] << 8) | h[i + 8], (h[i + 5] << 8) | h[i + 6]};
            }
            if (len < 2) return std::nullopt;
            i += 2 + len;
        }
    }
    return std::nullopt;
}

}  // namespace

bool size_allowed(long long width, long long height) {
    return width >= 0 && height >= 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
           width * height <= MAX_IMAGE_PIXELS;
}

bool is_remote_path(const std::string& slashed) { return slashed.size() >= 2 && slashed[0] == '/' && slashed[1] == '/'; }

std::string join_image_path(const std::string& dir, const std::string& slashed) {
    fs::path p(slashed);
    if (p.is_absolute()) return slashed;
    return (fs::path(dir) / p).string();
}

bool path_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec) && !ec;
}

SurfacePtr loadImage(const std::string& path) {
    // Read through the non-blocking, regular-files-only reader: a FIFO or a
    // device never blocks the loader, and the size cap holds before decoding.
    std::string error;
    auto bytes = util::read_file_capped(path, MAX_IMAGE_FILE_BYTES, &error);
    if (!bytes) throw SkinError("cannot read " + path + ": " + error);
    if (auto size = probe_size(*bytes); size && !size_allowed(size->w, size->h))
        throw SkinError("image too large: " + std::to_string(size->w) + " x " + std::to_string(size->h));
    std::string ext = fs::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    SDL_Surface* raw = nullptr;
    {
        StderrSilencer quiet;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        if (rw) raw = IMG_LoadTyped_RW(rw, 1, ext.c_str());
        if (!raw) error = IMG_GetError();
    }
    if (!raw) throw SkinError(error.empty() ? "cannot load image " + path : error);
    SurfacePtr img(raw);
    if (!size_allowed(img->w, img->h))
        throw SkinError("image too large: " + std::to_string(img->w) + " x " + std::to_string(img->h));
    return img;
}

bool has_alpha_channel(const SDL_Surface* img) { return img->format->Amask != 0; }

SurfacePtr to_blit_format(SDL_Surface* img) {
    bool see_through = has_alpha_channel(img) || SDL_HasColorKey(img) == SDL_TRUE;
    SurfacePtr out(SDL_ConvertSurfaceFormat(img, SDL_PIXELFORMAT_ARGB8888, 0));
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
    if (SDL_SoftStretchLinear(src.get(), nullptr, out.get(), nullptr) == 0) return out;
    if (SDL_SoftStretch(src.get(), nullptr, out.get(), nullptr) == 0) return out;
    throw SkinError(std::string("cannot scale image: ") + SDL_GetError());
}

}  // namespace korvi::skins
