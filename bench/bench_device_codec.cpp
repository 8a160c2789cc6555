// Frame encode/decode throughput.
#include <benchmark/benchmark.h>

#include "device/protocol.h"

namespace korvi {
namespace {

// Because 37 is odd, i*37+11 taken mod 256 hits every byte value once in each run of 256 bytes;
// for example, byte 0 is 11 and byte 1 is 48.
Bytes payload_of(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 37 + 11);  // zeros and 0x0A included
    return b;
}

void BM_EncodeFrame(benchmark::State& state) {
    // range(0) is the payload length: 8, 64, 1026 or 65535 bytes.
    const Bytes payload = payload_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Bytes frame = encode_for_tx(build_raw_packet(PKT_CMD, 1234, payload));
        benchmark::DoNotOptimize(frame.data());
    }
    // Only payload bytes are counted, not header or framing, so the rates for different sizes
    // compare the same payload work.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncodeFrame)->Arg(8)->Arg(64)->Arg(1026)->Arg(65535);

void BM_DecodeFrame(benchmark::State& state) {
    const Bytes payload = payload_of(static_cast<std::size_t>(state.range(0)));
    // The frame is encoded once, outside the loop, so only decoding and parsing are timed.
    Bytes frame = encode_for_tx(build_raw_packet(PKT_STREAM, 7, payload));
    frame.pop_back();
    for (auto _ : state) {
        auto raw = decode_from_rx(frame);
        auto pkt = parse_raw_packet(*raw);
        benchmark::DoNotOptimize(pkt);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeFrame)->Arg(8)->Arg(64)->Arg(1026)->Arg(65535);

void BM_Crc16(benchmark::State& state) {
    // Checksums one 1024-byte page of the same pattern, and counts 1024 bytes per iteration.
    const Bytes page = payload_of(1024);
    for (auto _ : state) benchmark::DoNotOptimize(crc16_ccitt(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_Crc16);

}  // namespace
}  // namespace korvi
