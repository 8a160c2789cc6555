// The conversion of decoded images to the blit format and the scan for
// transparent pixels: our direct paths give exactly what SDL's general ones
// give, format by format.
#include <gtest/gtest.h>

#include <random>

#include "skin_test_util.h"
#include "skins/image.h"
#include "support/pixels.h"

namespace korvi::testing {
namespace {

// Deleter that lets std::unique_ptr free a surface with SDL_FreeSurface, so every early ASSERT
// exit in the loops below still releases what was made.
struct Freer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Owned = std::unique_ptr<SDL_Surface, Freer>;

// Random bytes in every pixel; an odd width so three-byte rows carry padding.
Owned random_surface(Uint32 format, unsigned seed, int w = 37, int h = 5) {
    // On failure the empty handle goes back unchanged, and callers check it with ASSERT_TRUE and
    // SDL_GetError before touching pixels.
    Owned s(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
    if (!s) return s;
    // Only paletted formats such as INDEX8 get a palette here; filling all 256 entries gives every
    // random index byte a defined colour, so both conversions read the same colours.
    if (s->format->palette) {
        SDL_Color colors[256];
        for (int i = 0; i < 256; ++i)
            colors[i] = {static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i * 7), 255};
        SDL_SetPaletteColors(s->format->palette, colors, 0, 256);
    }
    // A fixed seed makes each run draw the same bytes, so a mismatch can be replayed.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        // Rows are reached through pitch, not w times BytesPerPixel, because pitch may be larger;
        // only the w * BytesPerPixel pixel bytes are filled. For RGB24 at width 37 that is 111
        // bytes per row.
        auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < w * s->format->BytesPerPixel; ++x) row[x] = static_cast<Uint8>(rng());
    }
    return s;
}

// Each case converts the same random surface twice: SDL_ConvertSurfaceFormat to ARGB8888 gives the
// expected pixels, and to_blit_format must match them byte for byte and pick a matching blend
// mode.
TEST(BlitFormat, GivesWhatSdlsConversionGives) {
    struct Case {
        const char* name;
        Uint32 format;
        bool color_key = false;
        bool alpha_mod = false;
    };
    const Case cases[] = {
        {"RGB24", SDL_PIXELFORMAT_RGB24},       {"BGR24", SDL_PIXELFORMAT_BGR24},
        {"RGBA32", SDL_PIXELFORMAT_RGBA32},     {"BGRA32", SDL_PIXELFORMAT_BGRA32},
        {"ARGB8888", SDL_PIXELFORMAT_ARGB8888}, {"ABGR8888", SDL_PIXELFORMAT_ABGR8888},
        {"RGB888", SDL_PIXELFORMAT_RGB888},     {"BGR888", SDL_PIXELFORMAT_BGR888},
        {"RGB565", SDL_PIXELFORMAT_RGB565},     {"ARGB4444", SDL_PIXELFORMAT_ARGB4444},
        {"INDEX8", SDL_PIXELFORMAT_INDEX8},     {"RGB24 with a colour key", SDL_PIXELFORMAT_RGB24, true},
        {"RGBA32 with an alpha modulation", SDL_PIXELFORMAT_RGBA32, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned img = random_surface(c.format, 7);
        ASSERT_TRUE(img) << SDL_GetError();
        if (c.color_key) {
            // The first pixel's colour, so the key is met at least once.
            const auto* p = static_cast<const Uint8*>(img->pixels);
            // p[0], p[1] and p[2] are read as red, green and blue, which is the byte order of
            // RGB24, the only format this case uses, so the key equals the first pixel's colour.
            SDL_SetColorKey(img.get(), SDL_TRUE, SDL_MapRGB(img->format, p[0], p[1], p[2]));
        }
        // The alpha modulation is set on the source before either conversion runs, so the expected
        // side shows whatever SDL does with it.
        if (c.alpha_mod) SDL_SetSurfaceAlphaMod(img.get(), 128);
        Owned expected(SDL_ConvertSurfaceFormat(img.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        const skins::SurfacePtr got = skins::to_blit_format(img.get());
        ASSERT_TRUE(expected && got);
        EXPECT_TRUE(same_pixels(expected.get(), got.get()));
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetSurfaceBlendMode(got.get(), &mode);
        // BLEND is wanted when the source format has alpha bits or a colour key was set, NONE
        // otherwise. RGB565 has no Amask and no key, so it wants NONE; the alpha-modulated RGBA32
        // case wants BLEND through its Amask alone.
        EXPECT_EQ(mode, img->format->Amask != 0 || c.color_key ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    }
}

// Each surface is filled opaque, then one pixel at the first or last position gets a chosen alpha,
// and has_transparent_pixel must report it only where the format can store alpha.
TEST(BlitFormat, TransparentPixelsAreFoundWhereverTheyAre) {
    struct Case {
        const char* name;
        Uint32 format;
        int alpha;          // of the one pixel changed; 255: all opaque
        bool last;          // that pixel is the image's last, else its first
        bool transparent;
    };
    const Case cases[] = {
        {"RGBA32 opaque", SDL_PIXELFORMAT_RGBA32, 255, false, false},
        {"RGBA32 254 last", SDL_PIXELFORMAT_RGBA32, 254, true, true},
        {"RGBA32 0 first", SDL_PIXELFORMAT_RGBA32, 0, false, true},
        {"ARGB8888 opaque", SDL_PIXELFORMAT_ARGB8888, 255, false, false},
        {"ARGB8888 254 last", SDL_PIXELFORMAT_ARGB8888, 254, true, true},
        {"BGRA32 1 last", SDL_PIXELFORMAT_BGRA32, 1, true, true},
        {"ARGB4444 opaque", SDL_PIXELFORMAT_ARGB4444, 255, false, false},
        {"ARGB4444 0 last", SDL_PIXELFORMAT_ARGB4444, 0, true, true},
        {"RGB24 has no alpha", SDL_PIXELFORMAT_RGB24, 0, true, false},
        {"RGB888 has no alpha", SDL_PIXELFORMAT_RGB888, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned img(SDL_CreateRGBSurfaceWithFormat(0, 37, 5, SDL_BITSPERPIXEL(c.format), c.format));
        ASSERT_TRUE(img);
        SDL_FillRect(img.get(), nullptr, SDL_MapRGBA(img->format, 10, 20, 30, 255));
        // Last means (36, 4), the bottom-right corner, and first means (0, 0). Checking both ends
        // catches a scan that starts late or stops early.
        const SDL_Rect one{c.last ? img->w - 1 : 0, c.last ? img->h - 1 : 0, 1, 1};
        // For formats without an alpha channel, SDL_MapRGBA drops the alpha, so the changed pixel
        // stays opaque and the RGB24 and RGB888 cases expect false even at alpha 0.
        SDL_FillRect(img.get(), &one, SDL_MapRGBA(img->format, 10, 20, 30, static_cast<Uint8>(c.alpha)));
        EXPECT_EQ(skins::has_transparent_pixel(img.get()), c.transparent);
    }
}

}  // namespace
}  // namespace korvi::testing
