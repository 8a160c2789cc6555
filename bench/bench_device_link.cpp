// The serial thread under load: its CPU share idle and while the fake device
// streams at the full 115200 line rate, and the latency from the last byte of
// a frame written on the pty to the packet in the PacketBuffer.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <thread>

#include "device/serial_thread.h"
#include "support/fake_device.h"

namespace korvi {
namespace {

using testing::FakeDevice;

// Run time in ns of the thread named `name`, from the scheduler's statistics.
std::int64_t thread_runtime_ns(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    std::int64_t result = -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string n;
        std::getline(comm, n);
        if (n != name) continue;
        std::ifstream sched(base + "/schedstat");
        sched >> result;
        break;
    }
    closedir(dir);
    return result;
}

std::int64_t now_ns() { return util::steady_clock().now_ns(); }

struct Rig {
    SharedState shared;
    PacketBuffer buf{16};
    TxQueue tx;
    SerialThread serial{shared, buf, tx, nullptr};
};

void measure_cpu(benchmark::State& state, bool streaming, std::size_t chunk) {
    FakeDevice dev(FakeDevice::Options{115200, false, chunk});
    Rig rig;
    rig.serial.start();
    rig.serial.set_port(dev.port_name());
    if (!rig.serial.connected_event.wait_seconds(5.0)) {
        state.SkipWithError("port did not open");
        return;
    }
    std::atomic<bool> consume{true};
    std::atomic<std::int64_t> packets{0};
    std::thread consumer([&] {  // the logic thread's stream loop, roughly
        while (consume) {
            if (rig.buf.pop_next_stream(0.005)) ++packets;
        }
    });
    if (streaming) {
        // A controller-sized GetData payload, back to back on the paced line.
        dev.start_stream([](std::uint64_t n) {
            Bytes p(24, 0x20);
            p[0] = static_cast<std::uint8_t>(n);
            return p;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double pct = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::int64_t cpu0 = thread_runtime_ns("SerialThread");
        std::int64_t rx0;
        {
            std::lock_guard lk(rig.shared.lock);
            rx0 = rig.shared.dbg_rx_raw_bytes;
        }
        const std::int64_t t0 = now_ns();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::int64_t cpu1 = thread_runtime_ns("SerialThread");
        const std::int64_t t1 = now_ns();
        {
            std::lock_guard lk(rig.shared.lock);
            bytes = rig.shared.dbg_rx_raw_bytes - rx0;
        }
        pct = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(t1 - t0);
        state.SetIterationTime(static_cast<double>(t1 - t0) / 1e9);
        bytes = bytes * 1'000'000'000 / (t1 - t0);
    }
    dev.stop_stream();
    consume = false;
    consumer.join();
    rig.serial.stop();
    state.counters["cpu_pct_of_core"] = pct;
    state.counters["line_bytes_per_s"] = static_cast<double>(bytes);
    state.counters["packets"] = static_cast<double>(packets.load());
}

void BM_SerialThreadCpuIdle(benchmark::State& state) { measure_cpu(state, false, 0); }
// Bytes reach the port in 1 ms slices, as from a UART bridge: about 1000 wake-ups a second.
void BM_SerialThreadCpuLineRate1msSlices(benchmark::State& state) { measure_cpu(state, true, 0); }
// Whole frames at line rate, as a USB CDC device hands them over.
void BM_SerialThreadCpuLineRateWholeFrames(benchmark::State& state) { measure_cpu(state, true, SIZE_MAX); }
BENCHMARK(BM_SerialThreadCpuIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialThreadCpuLineRate1msSlices)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialThreadCpuLineRateWholeFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor for the 1 ms slice case: a bare thread that only polls the pty
// and a wake pipe and reads, on the same paced stream. What it costs is the
// kernel's share of each wake-up, which no work in Korvi can remove.
void BM_PtyBaselineCpuLineRate1msSlices(benchmark::State& state) {
    FakeDevice dev(FakeDevice::Options{115200, false, 0});
    const int fd = ::open(dev.port_name().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int pipe_fds[2];
    if (fd < 0 || ::pipe(pipe_fds) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::atomic<bool> quit{false};
    std::atomic<std::int64_t> bytes{0};
    std::thread reader([&] {
        pthread_setname_np(pthread_self(), "PtyBaseline");
        std::uint8_t b[4096];
        while (!quit) {
            pollfd p[2] = {{fd, POLLIN, 0}, {pipe_fds[0], POLLIN, 0}};
            if (poll(p, 2, 250) > 0 && (p[0].revents & POLLIN)) {
                const ssize_t n = read(fd, b, sizeof b);
                if (n > 0) bytes += n;
            }
        }
    });
    dev.start_stream([](std::uint64_t n) {
        Bytes p(24, 0x20);
        p[0] = static_cast<std::uint8_t>(n);
        return p;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double pct = 0;
    for (auto _ : state) {
        const std::int64_t cpu0 = thread_runtime_ns("PtyBaseline");
        const std::int64_t t0 = now_ns();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::int64_t cpu1 = thread_runtime_ns("PtyBaseline");
        const std::int64_t t1 = now_ns();
        pct = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(t1 - t0);
        state.SetIterationTime(static_cast<double>(t1 - t0) / 1e9);
    }
    dev.stop_stream();
    quit = true;
    [[maybe_unused]] const ssize_t w = write(pipe_fds[1], "x", 1);
    reader.join();
    close(fd);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    state.counters["cpu_pct_of_core"] = pct;
    state.counters["line_bytes_per_s"] = static_cast<double>(bytes.load()) / 3.3;
}
BENCHMARK(BM_PtyBaselineCpuLineRate1msSlices)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bench writes each frame on the pty master itself, so the clock is read
// right before the write of the frame's last byte.
void BM_FrameToBufferLatency(benchmark::State& state) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    const std::string path = ttyname(slave);
    Rig rig;
    rig.serial.start();
    rig.serial.set_port(path);
    if (!rig.serial.connected_event.wait_seconds(5.0)) {
        state.SkipWithError("port did not open");
        return;
    }
    std::vector<std::int64_t> lat;
    const int samples = static_cast<int>(state.range(0));
    lat.reserve(static_cast<std::size_t>(samples));
    for (auto _ : state) {
        for (int i = 0; i < samples; ++i) {
            Bytes payload(24, static_cast<std::uint8_t>(i));
            const Bytes frame = encode_for_tx(build_raw_packet(PKT_STREAM, static_cast<std::uint16_t>(i), payload));
            // Idle gap first, as between stream packets on a real line.
            std::this_thread::sleep_for(std::chrono::microseconds(500 + (i * 7919) % 1500));
            const std::int64_t t0 = now_ns();
            if (write(master, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
                state.SkipWithError("write failed");
                break;
            }
            std::optional<Packet> p;
            const std::int64_t give_up = t0 + 1'000'000'000;
            while (!(p = rig.buf.pop_next_stream(0)) && now_ns() < give_up) {
            }
            const std::int64_t t1 = now_ns();
            if (!p) {
                state.SkipWithError("packet lost");
                break;
            }
            lat.push_back(t1 - t0);
        }
    }
    rig.serial.stop();
    close(master);
    close(slave);
    if (lat.empty()) return;
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double q) { return static_cast<double>(lat[static_cast<std::size_t>(q * static_cast<double>(lat.size() - 1))]) / 1000.0; };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = pct(1.0);
}
BENCHMARK(BM_FrameToBufferLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same measurement without Korvi: a bare reader thread on the pty slave
// (poll, read). Its tail is what the kernel's pty path costs on this machine.
void BM_PtyBaselineLatency(benchmark::State& state) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    std::atomic<std::int64_t> got{0};
    std::atomic<bool> quit{false};
    std::thread reader([&] {
        std::uint8_t b[4096];
        while (!quit) {
            pollfd p{slave, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && read(slave, b, sizeof b) > 0) got = now_ns();
        }
    });
    std::vector<std::int64_t> lat;
    const Bytes frame = encode_for_tx(build_raw_packet(PKT_STREAM, 1, Bytes(24, 1)));
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(500 + (i * 7919) % 1500));
            got = 0;
            const std::int64_t t0 = now_ns();
            if (write(master, frame.data(), frame.size()) < 0) break;
            while (got.load() == 0 && now_ns() - t0 < 1'000'000'000) {
            }
            lat.push_back(got.load() - t0);
        }
    }
    quit = true;
    reader.join();
    close(master);
    close(slave);
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double q) { return static_cast<double>(lat[static_cast<std::size_t>(q * static_cast<double>(lat.size() - 1))]) / 1000.0; };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["max_us"] = pct(1.0);
}
BENCHMARK(BM_PtyBaselineLatency)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvi
