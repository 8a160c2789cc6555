#include "skins/image_probe.h"

#include <algorithm>

#include "skins/byte_order.h"

namespace korvi::skins {
namespace {

using Bytes = std::span<const std::uint8_t>;

ImageHeader sized(ImageFormat format, long long width, long long height) {
    return ImageHeader{format, width, height, width, height};
}

// The start-of-scan markers from i (just past the frame header) to the end of
// the image. Entropy-coded data is skipped up to the next marker (0xFF then
// neither a stuffed 0 nor a restart). A damaged tail ends the count: the
// decoder stops there too.
long long count_scans(Bytes d, std::size_t i) {
    const std::size_t n = d.size();
    long long scans = 0;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return scans;
        const std::uint8_t kind = d[i + 1];
        if (kind == 0xFF) {
            ++i;
            continue;
        }
        if (kind == 0xD9) return scans;
        if (kind == 0xD8 || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t len = (std::size_t{d[i + 2]} << 8) | d[i + 3];
        if (len < 2) return scans;
        i += 2 + len;
        if (kind != 0xDA) continue;
        ++scans;
        while (i + 1 < n && !(d[i] == 0xFF && d[i + 1] != 0x00 && !(d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7))) ++i;
    }
    return scans;
}

// Signature, then IHDR as the first chunk (length 13), which holds the size.
std::optional<ImageHeader> png(Bytes d) {
    static constexpr std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (d.size() < 24 || !std::equal(sig, sig + 8, d.begin())) return std::nullopt;
    if (be32(&d[8]) != 13 || d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return std::nullopt;
    return sized(ImageFormat::png, be32(&d[16]), be32(&d[20]));
}

// Markers up to the first start-of-frame, which holds the size and the
// component count (the decoder's buffers grow with both); then the scans.
std::optional<ImageHeader> jpeg(Bytes d) {
    const std::size_t n = d.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF) return std::nullopt;
        const std::uint8_t kind = d[i + 1];
        if (kind == 0xFF) {
            ++i;
            continue;
        }
        if (kind == 0xD8 || kind == 0xD9 || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
            if (kind == 0xD9) return std::nullopt;  // end of image before any frame
            i += 2;
            continue;
        }
        const std::size_t len = (std::size_t{d[i + 2]} << 8) | d[i + 3];
        const bool sof = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (sof) {
            if (i + 10 > n || len < 8) return std::nullopt;
            const unsigned components = d[i + 9];
            if (components != 1 && components != 3 && components != 4) return std::nullopt;
            const long long width = (d[i + 7] << 8) | d[i + 8], height = (d[i + 5] << 8) | d[i + 6];
            ImageHeader h = sized(ImageFormat::jpeg, width, height);
            h.scans = count_scans(d, i + 2 + len);
            return h;
        }
        if (len < 2) return std::nullopt;
        i += 2 + len;
    }
    return std::nullopt;
}

// The logical screen and every frame's image descriptor: the decoder makes a
// surface of the first frame's size, and every frame must lie on the screen.
std::optional<ImageHeader> gif(Bytes d) {
    const std::size_t n = d.size();
    if (n < 13 || d[0] != 'G' || d[1] != 'I' || d[2] != 'F' || d[3] != '8' || (d[4] != '7' && d[4] != '9') ||
        d[5] != 'a')
        return std::nullopt;
    ImageHeader h = sized(ImageFormat::gif, le16(&d[6]), le16(&d[8]));
    const long long screen_w = h.width, screen_h = h.height;
    std::size_t i = 13;
    if (d[10] & 0x80) i += 3u * (2u << (d[10] & 0x07));
    auto skip_sub_blocks = [&] {
        while (i < n && d[i] != 0) i += 1u + d[i];
        ++i;
    };
    bool frame = false;
    while (i < n) {
        const std::uint8_t block = d[i];
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {       // extension: label, then sub-blocks
            i += 2;
            skip_sub_blocks();
        } else if (block == 0x2C) {  // image descriptor
            if (i + 10 > n) break;
            // An empty frame, or one reaching outside the logical screen, is a
            // damaged file: no encoder writes it.
            const long long left = le16(&d[i + 1]), top = le16(&d[i + 3]);
            const long long fw = le16(&d[i + 5]), fh = le16(&d[i + 7]);
            if (fw == 0 || fh == 0 || left + fw > screen_w || top + fh > screen_h) return std::nullopt;
            h.width = std::max<long long>(h.width, le16(&d[i + 5]));
            h.height = std::max<long long>(h.height, le16(&d[i + 7]));
            if (!frame) {
                h.surface_width = fw;
                h.surface_height = fh;
            }
            frame = true;
            const std::uint8_t flags = d[i + 9];
            i += 10;
            if (flags & 0x80) i += 3u * (2u << (flags & 0x07));
            // The LZW minimum code size is 2 to 8.
            if (i < n && (d[i] < 2 || d[i] > 8)) return std::nullopt;
            ++i;
            skip_sub_blocks();
        } else {
            break;
        }
    }
    if (!frame) return std::nullopt;
    return h;
}

// File header, then the info header: OS/2 1.x (12 bytes, 16-bit sizes),
// OS/2 2.x (16 or 64 bytes) and the Windows versions (40 to 124 bytes).
std::optional<ImageHeader> bmp(Bytes d) {
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
    const std::uint32_t info = le32(&d[14]);
    if (info == 12) return sized(ImageFormat::bmp, le16(&d[18]), le16(&d[20]));
    const bool known = info == 16 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
    if (!known) return std::nullopt;
    const long long w = static_cast<std::int32_t>(le32(&d[18]));
    const long long h = static_cast<std::int32_t>(le32(&d[22]));
    if (w < 0) return std::nullopt;
    return sized(ImageFormat::bmp, w, h < 0 ? -h : h);  // negative height: rows top-down
}

}  // namespace

std::optional<ImageHeader> probe_image(std::span<const std::uint8_t> data) {
    if (auto h = png(data)) return h;
    if (auto h = jpeg(data)) return h;
    if (auto h = gif(data)) return h;
    return bmp(data);
}

const char* format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return "PNG";
        case ImageFormat::jpeg: return "JPEG";
        case ImageFormat::gif: return "GIF";
        case ImageFormat::bmp: return "BMP";
    }
    return "?";
}

}  // namespace korvi::skins
