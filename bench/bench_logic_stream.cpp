// Stream intake of the logic thread, end to end over a pseudo-terminal:
//  - latency from the last byte of a controller frame written by the fake
//    device to SharedState holding it (p50/p99);
//  - CPU share of the logic thread in the stream loop, with no data and with
//    a 100 Hz controller stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "device/serial_thread.h"
#include "logic/logic_thread.h"
#include "support/fake_device.h"
#include "support/fake_handshake.h"
#include "support/test_paths.h"
#include "util/clock.h"

namespace korvi::testing {
namespace {

// Called by the dispatch right after it published the frame in SharedState.
class ProbeKeybinds final : public KeybindSink {
public:
    // Builds seq from up to the first 32 entries of p, most significant first, with '1' giving 1
    // and any other value giving 0: "101" gives 5. BM_FrameToSharedState waits until last_seq
    // equals the number it sent.
    void update(std::string_view, const PacketList& p) override {
        std::uint32_t seq = 0;
        for (std::size_t i = 0; i < 32 && i < p.size(); ++i) seq = (seq << 1) | (p[i] == '1' ? 1u : 0u);
        // The time is taken before mu is locked, so waiting for the lock does not add to the
        // measured latency.
        const std::int64_t t = util::steady_clock().now_ns();
        {
            std::lock_guard lk(mu);
            last_seq = seq;
            last_ns = t;
            ++updates;
        }
        cv.notify_all();
    }
    // The probe only times updates, so there is nothing to release.
    void release_all() override {}

    // These fields are written by the dispatching thread and read by the bench thread, always
    // under mu; cv wakes a waiter after each update.
    std::mutex mu;
    std::condition_variable cv;
    std::uint32_t last_seq = 0;
    std::int64_t last_ns = 0;
    std::int64_t updates = 0;
};

// "cN64:" is followed by seq in big-endian order: seq 2 gives 00 00 00 02 after the prefix.
Bytes n64_frame(std::uint32_t seq) {
    Bytes b = to_bytes("cN64:");
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(seq >> shift));
    return b;
}

struct Rig {
    // Both threads run before set_port is called. "cNone:" is sent only after the link reaches
    // CONNECTING. wait_state gives up silently after about 10 s (10000 polls, 1 ms apart), so the
    // constructor returns even if STREAMING never arrives.
    Rig() {
        install_handshake(dev, HandshakeScript{});
        link = make_serial_link(serial);
        context = std::make_unique<LogicContext>(shared, *link, rx, ui_q, settings, nullptr, main_q, &probe);
        logic = std::make_unique<LogicThread>(*context);
        serial.start();
        logic->start();
        serial.set_port(dev.port_name());
        wait_state("CONNECTING");
        dev.send_stream(as_bytes("cNone:"));
        wait_state("STREAMING");
    }
    // Stops the fake stream first, so nothing new arrives while the logic thread and then the
    // serial thread shut down.
    ~Rig() {
        dev.stop_stream();
        logic->stop();
        logic->join_for(std::chrono::seconds(5));
        serial.stop(2.0);
    }
    // Reads dbg_neg_state under shared.lock, the same lock the threads use to publish it.
    void wait_state(const std::string& want) {
        for (int i = 0; i < 10000; ++i) {
            {
                std::lock_guard lk(shared.lock);
                if (shared.dbg_neg_state == want) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Members are built in declaration order and destroyed in reverse. dir must come before
    // settings, which uses its path, and probe before serial, which keeps &probe. logic, context
    // and link are destroyed before the serial thread and the device.
    TempDir dir;
    SharedState shared;
    PacketBuffer rx{16};
    TxQueue tx;
    util::Queue<UiEvent> ui_q;
    util::Queue<UiMainOp> main_q;
    Settings settings{(dir / "settings.json").string()};
    ProbeKeybinds probe;
    FakeDevice dev;
    SerialThread serial{shared, rx, tx, &probe};
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<LogicContext> context;
    std::unique_ptr<LogicThread> logic;
};

// Sorts a copy and takes the nearest rank, rounded. With 2000 samples, p = 0.99 gives index
// 0.99*1999+0.5 = 1979.51, which truncates to 1979. p = 1.0 gives the maximum. An empty vector
// gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_FrameToSharedState(benchmark::State& state) {
    Rig rig;
    std::mutex wmu;
    std::condition_variable wcv;
    std::int64_t write_ns = 0;
    // Records when the fake device writes the frame. write_ns is reset to 0 before each send, so
    // the wait below sees only this frame's write.
    rig.dev.set_write_observer([&](std::int64_t ns) {
        {
            std::lock_guard lk(wmu);
            write_ns = ns;
        }
        wcv.notify_all();
    });
    std::vector<double> lat_us;
    std::uint32_t seq = 1;
    for (auto _ : state) {
        // Each frame carries a new number, so the probe's predicate cannot be met by the previous
        // frame. The first frame sent is 2.
        ++seq;
        {
            std::lock_guard lk(wmu);
            write_ns = 0;
        }
        rig.dev.send_stream(n64_frame(seq));
        std::int64_t seen_ns = 0;
        {
            std::unique_lock lk(rig.probe.mu);
            rig.probe.cv.wait_for(lk, std::chrono::seconds(2), [&] { return rig.probe.last_seq == seq; });
            seen_ns = rig.probe.last_ns;
        }
        std::int64_t wrote = 0;
        {
            std::unique_lock lk(wmu);
            wcv.wait_for(lk, std::chrono::seconds(2), [&] { return write_ns != 0; });
            wrote = write_ns;
        }
        // Latency runs from the device's write to the probe's publish time. With manual time, the
        // 2 ms idle sleep is not counted.
        const double us = static_cast<double>(seen_ns - wrote) / 1000.0;
        lat_us.push_back(us);
        state.SetIterationTime(us / 1e6);
        // Frames come a few ms apart in practice; let the loop go idle between them.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The observer captures wmu, wcv and write_ns by reference, so it is cleared before those
    // locals go out of scope.
    rig.dev.set_write_observer({});
    state.counters["p50_us"] = percentile(lat_us, 0.50);
    state.counters["p99_us"] = percentile(lat_us, 0.99);
    state.counters["max_us"] = percentile(lat_us, 1.0);
}
BENCHMARK(BM_FrameToSharedState)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// CPU time (ns) of this process's thread with the given name, from schedstat.
std::int64_t thread_cpu_ns(const std::string& name) {
    // Matches the thread name exactly and uses the first value in schedstat, the thread's time on
    // the CPU in ns. Returns -1 if /proc cannot be opened or no thread has that name.
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    std::int64_t out = -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string c;
        std::getline(comm, c);
        if (c != name) continue;
        std::ifstream sched(base + "/schedstat");
        sched >> out;
        break;
    }
    closedir(d);
    return out;
}

void measure_cpu(benchmark::State& state, bool streaming) {
    Rig rig;
    // A period of 0.01 s gives 100 frames a second. The frame counter n, cut to 32 bits, is used
    // as the sequence number.
    if (streaming) rig.dev.start_stream([](std::uint64_t n) { return n64_frame(static_cast<std::uint32_t>(n)); }, 0.01);
    // Lets the stream settle before the measured window starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double pct = 0;
    for (auto _ : state) {
        const auto c0 = thread_cpu_ns("LogicThread");
        const auto w0 = util::steady_clock().now_ns();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const auto c1 = thread_cpu_ns("LogicThread");
        const auto w1 = util::steady_clock().now_ns();
        // Share of one core: for example, 30 ms of CPU time in 3 s of wall time gives 1%.
        pct = 100.0 * static_cast<double>(c1 - c0) / static_cast<double>(w1 - w0);
    }
    state.counters["logic_cpu_pct"] = pct;
    std::lock_guard lk(rig.probe.mu);
    // Counts every probe update since the rig was built, including those during the 200 ms
    // warm-up, not only those in the 3 s window.
    state.counters["frames"] = static_cast<double>(rig.probe.updates);
}

void BM_LogicCpuIdleStream(benchmark::State& state) { measure_cpu(state, false); }
void BM_LogicCpu100HzStream(benchmark::State& state) { measure_cpu(state, true); }
BENCHMARK(BM_LogicCpuIdleStream)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicCpu100HzStream)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi::testing
