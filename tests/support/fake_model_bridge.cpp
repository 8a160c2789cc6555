// The models behind the pty fake device (ModelBridge of fake_flash.h).
#include "support/fake_flash.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "support/fake_device.h"
#include "support/fake_mempak.h"

namespace korvi::testing {

// ---- The pty bridge ----------------------------------------------------------

struct ModelBridge::Impl {
    // A reply held back by its delay, with the seq_id of the command it answers.
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::uint16_t seq_id;
        ModelReply reply;
    };
    FakeDevice& dev;
    // flash and pak may be null; on_command skips a null model.
    FakeFlash* flash;
    FakeMemPak* pak;
    std::optional<std::int64_t> pace_rx_baud;
    // When the simulated receive line next falls idle; it accumulates so back-to-back commands
    // queue behind each other.
    std::chrono::steady_clock::time_point rx_free{};
    std::mutex m;
    std::condition_variable cv;
    std::deque<Due> due;
    bool quit = false;
    std::thread timer;

    Impl(FakeDevice& d, FakeFlash* f, FakeMemPak* p, std::optional<std::int64_t> baud)
        : dev(d), flash(f), pak(p), pace_rx_baud(baud) {
        // The destructor of ModelBridge stops and joins this thread.
        timer = std::thread([this] { run_timer(); });
    }

    // Sends delayed replies in deadline order and sleeps on cv until one is queued, the earliest
    // is due, or quit is set. The lock is dropped while sending, so on_command can queue more in
    // the meantime. quit is checked first, so replies still queued at shutdown are dropped.
    void run_timer() {
        std::unique_lock lk(m);
        for (;;) {
            if (quit) return;
            if (due.empty()) {
                cv.wait(lk);
                continue;
            }
            // The deque is unsorted, so the earliest deadline is found by scan; among equal
            // deadlines the first queued wins.
            auto next = std::min_element(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
            if (std::chrono::steady_clock::now() < next->at) {
                cv.wait_until(lk, next->at);
                continue;
            }
            // Copied before erase, which invalidates next.
            Due d = *next;
            due.erase(next);
            lk.unlock();
            dev.send_packet(d.reply.pkt_type, d.seq_id, d.reply.payload);
            lk.lock();
        }
    }

    void on_command(const FakeCommand& c) {
        if (pace_rx_baud) {
            // 10 bits per byte on the wire; the command is only complete once its last byte is in.
            const auto frame_bytes = fakewire::frame(PKT_CMD, c.seq_id, c.payload).size();
            const auto line = std::chrono::nanoseconds(static_cast<std::int64_t>(
                static_cast<double>(frame_bytes) * 10.0 * 1e9 / static_cast<double>(*pace_rx_baud)));
            const auto now = std::chrono::steady_clock::now();
            // max() keeps idle time from being banked: a command arriving while the previous one
            // is still on the line starts after it.
            rx_free = std::max(rx_free, now) + line;
            std::this_thread::sleep_until(rx_free);
        }
        std::optional<std::optional<ModelReply>> r;
        // The flash model goes first; the pak model is asked only when flash does not own the
        // command.
        if (flash) r = flash->handle(c.name, c.params);
        if (!r && pak) r = pak->handle(c.name, c.params);
        if (!r || !*r) return;
        const ModelReply& reply = **r;
        // An undelayed reply is sent on this thread at once, so it can overtake an earlier delayed
        // one.
        if (reply.delay_s <= 0) {
            dev.send_packet(reply.pkt_type, c.seq_id, reply.payload);
            return;
        }
        std::lock_guard lk(m);
        due.push_back({std::chrono::steady_clock::now() + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                                               reply.delay_s * 1e9)),
                       c.seq_id, reply});
        cv.notify_all();
    }
};

// The same handler is registered for all eight commands. It holds a raw Impl pointer, so the
// destructor must unregister it before impl_ is freed.
ModelBridge::ModelBridge(FakeDevice& device, FakeFlash* flash, FakeMemPak* pak,
                         std::optional<std::int64_t> pace_rx_baud)
    : impl_(std::make_unique<Impl>(device, flash, pak, pace_rx_baud)) {
    const std::string_view names[] = {CMD_GET_FWFN,      CMD_REQUEST_BOOT, CMD_FLASH_UPDATE, CMD_GET_N64PAK_TYPE,
                                      CMD_READ_N64PAK,   CMD_WRITE_N64PAK, CMD_READ_VPAK,    CMD_WRITE_VPAK};
    Impl* impl = impl_.get();
    for (const auto name : names) device.on(name, [impl](FakeDevice&, const FakeCommand& c) { impl->on_command(c); });
}

// The timer thread is stopped and joined first, then the handlers are removed.
ModelBridge::~ModelBridge() {
    {
        std::lock_guard lk(impl_->m);
        impl_->quit = true;
    }
    impl_->cv.notify_all();
    impl_->timer.join();
    const std::string_view names[] = {CMD_GET_FWFN,      CMD_REQUEST_BOOT, CMD_FLASH_UPDATE, CMD_GET_N64PAK_TYPE,
                                      CMD_READ_N64PAK,   CMD_WRITE_N64PAK, CMD_READ_VPAK,    CMD_WRITE_VPAK};
    for (const auto name : names) impl_->dev.ignore(name);
}

}  // namespace korvi::testing
