#include "skins/gif.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "skins/byte_order.h"
#include "skins/values.h"

namespace korvi::skins {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int MAX_CODES = 4096;  // 12-bit codes

[[noreturn]] void damaged(const std::string& why) { throw SkinError("damaged GIF: " + why); }

// Sequential reading of the file: every read is checked against its end.
class Reader {
public:
    explicit Reader(Bytes d) : d_(d) {}
    bool has(std::size_t n) const { return n <= d_.size() - i_; }
    std::uint8_t byte() {
        if (!has(1)) damaged("the file ends early");
        return d_[i_++];
    }
    Bytes take(std::size_t n) {
        if (!has(n)) damaged("the file ends early");
        Bytes out = d_.subspan(i_, n);
        i_ += n;
        return out;
    }
    // Sub-blocks up to their terminator. A file that ends first simply ends
    // them: the frame keeps what it got.
    template <class Fn>
    void sub_blocks(Fn&& each) {
        while (has(1)) {
            const std::size_t len = d_[i_++];
            if (len == 0) return;
            const std::size_t n = std::min(len, d_.size() - i_);
            each(d_.subspan(i_, n));
            i_ += n;
        }
    }

private:
    Bytes d_;
    std::size_t i_ = 0;
};

struct Palette {
    std::array<SDL_Color, 256> colors{};  // entries the file does not give stay black
};

void read_color_table(Reader& r, std::uint8_t flags, Palette& out) {
    if (!(flags & 0x80)) return;
    const std::size_t entries = std::size_t{2} << (flags & 0x07);
    Bytes t = r.take(3 * entries);
    for (std::size_t k = 0; k < entries; ++k) out.colors[k] = SDL_Color{t[3 * k], t[3 * k + 1], t[3 * k + 2], 255};
}

// LZW decoding of one frame's index stream into `out` (its pixels in file
// order). Codes are read least significant bit first across the sub-blocks.
// A code the table cannot have yet ends the stream, as does a full frame.
class Lzw {
public:
    Lzw(int min_code_size, std::vector<std::uint8_t>& out)
        : min_size_(min_code_size), clear_(1 << min_code_size), out_(out) {
        for (int c = 0; c < clear_; ++c) {
            first_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
            suffix_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
            length_[static_cast<std::size_t>(c)] = 1;
        }
        reset();
    }

    bool done() const { return ended_ || pos_ >= out_.size(); }

    void feed(Bytes chunk) {
        for (std::uint8_t b : chunk) {
            if (done()) return;
            bits_ |= std::uint32_t{b} << nbits_;
            nbits_ += 8;
            while (nbits_ >= size_ && !done()) {
                const int code = static_cast<int>(bits_ & ((1u << size_) - 1));
                bits_ >>= size_;
                nbits_ -= size_;
                step(code);
            }
        }
    }

private:
    void reset() {
        size_ = min_size_ + 1;
        next_ = clear_ + 2;
        prev_ = -1;
    }

    void step(int code) {
        if (code == clear_) {
            reset();
            return;
        }
        if (code == clear_ + 1 || code > next_ || (code == next_ && prev_ < 0)) {
            ended_ = true;  // end of information, or a code no encoder writes
            return;
        }
        if (code == next_) {
            // The string of the previous code and its own first byte.
            add(prev_, first_[static_cast<std::size_t>(prev_)]);
            emit(code);
        } else {
            emit(code);
            if (prev_ >= 0) add(prev_, first_[static_cast<std::size_t>(code)]);
        }
        prev_ = code;
        // Past 12 bits the table stays full until the encoder clears it.
        if (next_ == (1 << size_) && size_ < 12) ++size_;
    }

    void add(int prefix, std::uint8_t byte) {
        if (next_ >= MAX_CODES) return;
        const auto n = static_cast<std::size_t>(next_);
        prefix_[n] = static_cast<std::uint16_t>(prefix);
        suffix_[n] = byte;
        first_[n] = first_[static_cast<std::size_t>(prefix)];
        length_[n] = static_cast<std::uint16_t>(length_[static_cast<std::size_t>(prefix)] + 1);
        ++next_;
    }

    // Writes a code's string back to front; what does not fit the frame is dropped.
    void emit(int code) {
        const std::size_t len = length_[static_cast<std::size_t>(code)];
        std::size_t end = pos_ + len;
        std::size_t c = static_cast<std::size_t>(code);
        for (std::size_t k = end; k-- > pos_;) {
            if (k < out_.size()) out_[k] = suffix_[c];
            c = prefix_[c];
        }
        pos_ = std::min(end, out_.size());
    }

    const int min_size_, clear_;
    std::vector<std::uint8_t>& out_;
    std::size_t pos_ = 0;
    std::uint32_t bits_ = 0;
    int nbits_ = 0, size_ = 0, next_ = 0, prev_ = -1;
    bool ended_ = false;
    std::array<std::uint16_t, MAX_CODES> prefix_{};
    std::array<std::uint8_t, MAX_CODES> suffix_{}, first_{};
    std::array<std::uint16_t, MAX_CODES> length_{};
};

// Row order of an interlaced frame: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> interlaced_rows(int height) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < height; y += step[p]) rows.push_back(y);
    return rows;
}

}  // namespace

SurfacePtr decode_gif(Bytes data) {
    Reader r(data);
    Bytes sig = r.take(6);
    if (!std::equal(sig.begin(), sig.begin() + 3, "GIF") || sig[3] != '8' || (sig[4] != '7' && sig[4] != '9') ||
        sig[5] != 'a')
        throw SkinError("not a GIF image");
    r.take(4);  // logical screen size: only the frame's size matters here
    const std::uint8_t screen_flags = r.byte();
    r.take(2);  // background index and aspect ratio
    Palette global;
    read_color_table(r, screen_flags, global);

    std::optional<std::uint8_t> transparent;
    for (;;) {
        const std::uint8_t block = r.byte();
        if (block == 0x3B) damaged("no frame");
        if (block == 0x21) {
            const std::uint8_t label = r.byte();
            bool first = true;
            r.sub_blocks([&](Bytes b) {
                // The graphic control block before a frame: flags, delay, transparent index.
                if (label == 0xF9 && first && b.size() >= 4)
                    transparent = (b[0] & 0x01) ? std::optional(b[3]) : std::nullopt;
                first = false;
            });
            continue;
        }
        if (block != 0x2C) damaged("unknown block");

        Bytes desc = r.take(9);
        const int width = static_cast<int>(le16(&desc[4])), height = static_cast<int>(le16(&desc[6]));
        const std::uint8_t flags = desc[8];
        if (width == 0 || height == 0) damaged("empty frame");
        if (!size_allowed(width, height))
            throw SkinError("image too large: " + std::to_string(width) + " x " + std::to_string(height));
        Palette palette = global;
        read_color_table(r, flags, palette);
        const int min_code_size = r.byte();
        if (min_code_size < 2 || min_code_size > 8) damaged("bad LZW code size");

        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        std::vector<std::uint8_t> indices(pixels, transparent.value_or(0));
        Lzw lzw(min_code_size, indices);
        r.sub_blocks([&](Bytes b) { lzw.feed(b); });

        SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8));
        if (!out) throw SkinError(std::string("cannot create surface: ") + SDL_GetError());
        SDL_SetPaletteColors(out->format->palette, palette.colors.data(), 0, 256);
        if (transparent) SDL_SetColorKey(out.get(), SDL_TRUE, *transparent);
        const std::vector<int> rows = (flags & 0x40) ? interlaced_rows(height) : std::vector<int>{};
        auto* dst = static_cast<std::uint8_t*>(out->pixels);
        for (int k = 0; k < height; ++k) {
            const int y = rows.empty() ? k : rows[static_cast<std::size_t>(k)];
            std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(k) * width, width,
                        dst + static_cast<std::ptrdiff_t>(y) * out->pitch);
        }
        return out;
    }
}

}  // namespace korvi::skins
