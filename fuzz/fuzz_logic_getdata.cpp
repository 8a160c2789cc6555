// Feeds GetData payloads to the dispatch with a live shadow. The first input
// byte steers the screen size and whether a 1024-byte shadow is there from the
// start, so that the delta codecs see real shadows (and shadows of the wrong
// length) often; later full frames in the input replace it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/shared_state.h"
#include "device/keybind_sink.h"
#include "logic/screen_shadow.h"
#include "logic/stream_decode.h"
#include "util/clock.h"

namespace {

constexpr std::string_view PREFIXES[] = {
    "ScreenPixels:", "ScreenRLE:",    "ScreenPD:",  "ScreenQD:",   "ScreenD8:",   "ScreenD8I:",
    "ScreenD16:",    "ScreenD16I:",   "ScreenD4:",  "ScreenD4I:",  "ScreenD8x4:", "ScreenD8x4I:",
    "ScreenD16x4:",  "ScreenD16x4I:", "ScreenRow:", "ScreenRowI:", "cNone:",      "cGC:",
    "cWCC:",         "cN64:",         "cNES:",      "cSNES:",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static korvi::util::ManualClock clock;
    korvi::SharedState shared;
    if (size == 0) return 0;
    const std::uint8_t steer = data[0];
    // Screens: the usual one, half height, unknown (0), and odd sizes.
    static constexpr std::int64_t SIZES[][2] = {{128, 64}, {128, 32}, {0, 0}, {64, 48}, {128, 60}, {1, 1024}};
    shared.screen_w = SIZES[steer % 6][0];
    shared.screen_h = SIZES[steer % 6][1];
    korvi::ScreenShadow shadow;
    if (steer & 0x80) shadow.set(std::vector<std::uint8_t>(1024, 0x5A));  // a shadow from another screen size
    korvi::NullKeybindSink keys;
    korvi::StreamDecodeContext ctx{shared, shadow, keys, clock};

    // The rest is a sequence of packets: a selector byte (below 22 puts that
    // table prefix in front, so known prefixes are common), a two-byte length
    // (cut to what is left), then the bytes.
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    while (rest.size() >= 3) {
        const std::uint8_t selector = rest[0];
        const std::size_t len = std::min<std::size_t>(rest[1] | (std::size_t{rest[2]} << 8), rest.size() - 3);
        const auto packet = rest.subspan(3, len);
        std::vector<std::uint8_t> payload;
        if (selector < std::size(PREFIXES)) payload.assign(PREFIXES[selector].begin(), PREFIXES[selector].end());
        payload.insert(payload.end(), packet.begin(), packet.end());
        korvi::dispatch_getdata_response(ctx, payload);
        // The published picture and its shadow agree after every packet.
        const std::vector<std::uint8_t>* frame = shadow.frame();
        if (shared.menu_pixels && !shared.menu_pixels->empty() && (!frame || *frame != *shared.menu_pixels))
            __builtin_trap();
        rest = rest.subspan(3 + len);
    }
    return 0;
}
