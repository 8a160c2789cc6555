// Decode cost of worst-case screen frames per codec (every item changed with
// data, every item inverted, and a mixed frame), and one whole dispatch.
// At 1,000,000 baud (8N1) the line carries at most ~100 kB/s: about 100 full
// 1 kB frames a second (0.1% of a core is then 10 us per frame), or about
// 5000 of the smallest delta frames (200 ns each).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "app/shared_state.h"
#include "device/keybind_sink.h"
#include "logic/oled_codecs.h"
#include "logic/stream_decode.h"
#include "support/oled_decode.h"
#include "support/oled_encoders.h"
#include "util/clock.h"

namespace {

using korvi::test::Frame;
using korvi::test::OledCodec;

Frame inverted(Frame f) {
    for (auto& b : f) b = static_cast<std::uint8_t>(~b);
    return f;
}

// kind 0: all changed (noise against noise; RLE gets its worst case, pure literals),
// 1: all inverted, 2: mixed (half inverted, half new noise).
Frame target(int kind, const Frame& from) {
    if (kind == 0) return korvi::test::random_picture(2);
    if (kind == 1) return inverted(from);
    Frame to = inverted(from);
    const Frame noise = korvi::test::random_picture(3);
    for (std::size_t i = 0; i < to.size(); ++i)
        if ((i / 64) % 2) to[i] = noise[i];
    return to;
}

void BM_Decode(benchmark::State& state) {
    const auto codec = static_cast<OledCodec>(state.range(0));
    const Frame from = korvi::test::random_picture(1);
    const Frame to = target(static_cast<int>(state.range(1)), from);
    const Frame payload = korvi::test::encode_oled(codec, from, to);
    for (auto _ : state) {
        auto out = korvi::test::decode_oled(codec, payload, from);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(korvi::test::oled_name(codec) + (state.range(1) == 0   ? " changed"
                                                    : state.range(1) == 1 ? " inverted"
                                                                          : " mixed"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void DecodeArgs(benchmark::internal::Benchmark* b) {
    for (OledCodec c : korvi::test::ALL_OLED_CODECS)
        for (int kind = 0; kind < 3; ++kind) b->Args({static_cast<int>(c), kind});
}
BENCHMARK(BM_Decode)->Apply(DecodeArgs);

// One packet through the whole dispatch into SharedState (lock holds,
// picture and shadow copies included), alternating two pictures.
void BM_Dispatch(benchmark::State& state) {
    const auto codec = static_cast<OledCodec>(state.range(0));
    korvi::SharedState shared;
    korvi::util::ManualClock clock;
    korvi::ScreenShadow shadow;
    korvi::NullKeybindSink no_keybinds;
    korvi::StreamDecodeContext ctx{shared, shadow, no_keybinds, clock};
    const Frame a = korvi::test::random_picture(1);
    const Frame b = korvi::test::random_picture(2);
    shadow.set(a);
    const Frame ab = korvi::test::oled_getdata(codec, a, b);
    const Frame ba = korvi::test::oled_getdata(codec, b, a);
    bool flip = false;
    for (auto _ : state) {
        korvi::dispatch_getdata_response(ctx, flip ? ba : ab);
        flip = !flip;
    }
    state.SetLabel(korvi::test::oled_name(codec));
}
BENCHMARK(BM_Dispatch)
    ->Arg(static_cast<int>(OledCodec::Pixels))
    ->Arg(static_cast<int>(OledCodec::Rle))
    ->Arg(static_cast<int>(OledCodec::D8I))
    ->Arg(static_cast<int>(OledCodec::RowI));

void BM_DispatchController(benchmark::State& state) {
    korvi::SharedState shared;
    korvi::util::ManualClock clock;
    korvi::ScreenShadow shadow;
    korvi::NullKeybindSink no_keybinds;
    korvi::StreamDecodeContext ctx{shared, shadow, no_keybinds, clock};
    const std::vector<std::uint8_t> data(8, 0xA5);
    const Frame packet = korvi::test::ctrl_getdata("gamecube", data);
    for (auto _ : state) korvi::dispatch_getdata_response(ctx, packet);
}
BENCHMARK(BM_DispatchController);

// The smallest screen frame ("ScreenPD:" with an empty mask, ~20 bytes on the
// wire) gives the highest frame rate the line can carry, ~5000 a second.
void BM_DispatchSmallestFrame(benchmark::State& state) {
    korvi::SharedState shared;
    korvi::util::ManualClock clock;
    korvi::ScreenShadow shadow;
    korvi::NullKeybindSink no_keybinds;
    korvi::StreamDecodeContext ctx{shared, shadow, no_keybinds, clock};
    shadow.set(korvi::test::random_picture(1));
    const std::vector<std::uint8_t> packet = {'S', 'c', 'r', 'e', 'e', 'n', 'P', 'D', ':', 0x00};
    for (auto _ : state) korvi::dispatch_getdata_response(ctx, packet);
}
BENCHMARK(BM_DispatchSmallestFrame);

}  // namespace
