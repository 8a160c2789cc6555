// A full flash and a full MemPak read against the fake device on a pty that
// paces what it sends and what it reads at 115200 baud, compared with the
// line-rate bound of the frames they must move (10 bits per byte, both ways).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/settings.h"
#include "engine/engine.h"
#include "support/fake_device.h"
#include "support/fake_flash.h"
#include "support/fake_mempak.h"
#include "support/recording_keybinds.h"
#include "support/test_paths.h"

namespace korvi::testing {
namespace {

// The same rate paces the fake device and sets the line-rate bound below.
constexpr std::int64_t BAUD = 115200;

struct Rig {
    // Members are built in declaration order, not initializer order. dir and keys, which options()
    // reads, and flash, pak and dev, which bridge uses, are all declared before engine and bridge.
    Rig() : dev(FakeDevice::Options{BAUD, false}), bridge(dev, &flash, &pak, BAUD), engine(options()) {
        // Only the serial side runs: the test thread plays the logic thread.
        engine.start(EngineStart::serial_only);
        engine.serial().set_port(dev.port_name());
        engine.serial().connected_event.wait_seconds(10);
    }
    EngineOptions options() {
        EngineOptions o;
        o.settings_path = (dir / "settings.json").string();
        o.keybind_sink = &keys;
        return o;
    }

    TempDir dir;
    FakeFlash flash;
    FakeMemPak pak;
    FakeDevice dev;
    ModelBridge bridge;
    RecordingKeybinds keys;
    Engine engine;
    SharedState& shared = engine.shared();
};

// Ten bits per byte on the line (start bit, 8 data bits, stop bit): 11520 bytes take 1.0 s at
// 115200 baud.
double line_seconds(std::size_t bytes) { return static_cast<double>(bytes) * 10.0 / static_cast<double>(BAUD); }

// Counts the length of the whole reply frame the device sends, not only its payload.
std::size_t reply_bytes(std::uint16_t seq, ByteView payload) { return fakewire::frame(PKT_RESP, seq, payload).size(); }

void BM_FullFlash(benchmark::State& state) {
    Rig rig;
    const Bytes image = make_test_image(3);
    const Bytes fwfn{2, 2, 0, 'Z', 'Q', 'G', 'C', 'N'};
    const auto path = rig.dir / "fw.bin";
    const Bytes file = make_release_file(image, fwfn);
    write_text_file(path, std::string(file.begin(), file.end()));

    // Frames of the exchange: GetFWFN, one RequestBootloader and its ACK, 122 pages and their CRC echoes.
    std::size_t bytes = build_cmd_frame(1, CMD_GET_FWFN).size() + reply_bytes(1, fwfn);
    // Sequence numbers run 1 for GetFWFN, 2 for RequestBootloader, then 3+p for page p.
    bytes += build_cmd_frame(2, CMD_REQUEST_BOOT, as_bytes("V2.2.0")).size() +
             reply_bytes(2, as_bytes("OK:RequestBootloader"));
    for (std::size_t p = 0; p < FW_TOTAL_PAGES; ++p) {
        // Each page command carries its index in two big-endian bytes, followed by FW_PAGE_SIZE
        // bytes of the image starting at p*FW_PAGE_SIZE.
        Bytes params{static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
        params.insert(params.end(), image.begin() + static_cast<std::ptrdiff_t>(p * FW_PAGE_SIZE),
                      image.begin() + static_cast<std::ptrdiff_t>((p + 1) * FW_PAGE_SIZE));
        const auto seq = static_cast<std::uint16_t>(3 + p);
        bytes += build_cmd_frame(seq, CMD_FLASH_UPDATE, params).size() + reply_bytes(seq, Bytes{0x12, 0x34});
    }
    // Adds both directions together, as if no request and reply ever overlap on the line.
    const double bound = line_seconds(bytes);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto outcome = rig.engine.maintenance()->ops()._do_fw_update(path.string());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // On failure the measured time is still recorded, so the counters come out either way.
        if (outcome != FwUpdateOutcome::complete) state.SkipWithError("flash failed");
        state.SetIterationTime(seconds);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bound_s"] = bound;
    // A value above 1 means slower than the line allows: 12 s against a 10 s bound gives 1.2.
    state.counters["ratio"] = seconds / bound;
}
BENCHMARK(BM_FullFlash)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FullMemPakRead(benchmark::State& state) {
    Rig rig;
    // Byte i is the low 8 bits of i*13, so the dump can be checked byte for byte against it.
    Bytes pattern(32768);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13);
    rig.pak.set_virtual(pattern);
    std::size_t bytes = 0;
    // Each MEMPAK_CHUNK-sized step is one ReadVirtualPak exchange with sequence number 1 +
    // a/MEMPAK_CHUNK. Its reply is the chunk followed by its mempak_crc byte.
    for (int a = 0; a < MEMPAK_TOTAL; a += MEMPAK_CHUNK) {
        const auto seq = static_cast<std::uint16_t>(1 + a / MEMPAK_CHUNK);
        Bytes reply(pattern.begin() + a, pattern.begin() + a + MEMPAK_CHUNK);
        reply.push_back(mempak_crc(reply));
        bytes += build_cmd_frame(seq, CMD_READ_VPAK, Bytes{static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a)})
                     .size() +
                 reply_bytes(seq, reply);
    }
    const double bound = line_seconds(bytes);
    double seconds = 0;
    const auto path = (rig.dir / "dump.mpk").string();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The operation runs on a worker thread, so the join keeps the worker's whole run inside
        // the timed span.
        rig.engine.maintenance()->ops()._start_pak_op(path, "ReadVirtualPak", "read");
        rig.engine.maintenance()->ops().join_pak_worker();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
    }
    // The file is compared with the pattern after the loop, so the check adds nothing to the
    // measured time.
    if (read_text_file(path) != std::string(pattern.begin(), pattern.end())) state.SkipWithError("image differs");
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["bound_s"] = bound;
    state.counters["ratio"] = seconds / bound;
}
BENCHMARK(BM_FullMemPakRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi::testing
