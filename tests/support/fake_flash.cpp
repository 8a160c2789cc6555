#include "support/fake_flash.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "support/fake_device.h"
#include "support/fake_mempak.h"

namespace korvi::testing {

void FaultPlan::add(std::string_view cmd, Fault fault, int count, std::optional<int> where) {
    rules_.push_back({std::string(cmd), fault, count, where});
}

std::optional<Fault> FaultPlan::take(std::string_view cmd, int where) {
    for (auto& r : rules_) {
        if (r.count <= 0 || r.cmd != cmd || (r.where && *r.where != where)) continue;
        --r.count;
        return r.fault;
    }
    return std::nullopt;
}

std::optional<ModelReply> apply_fault(std::optional<Fault> fault, std::string_view cmd, ModelReply good,
                                      std::size_t crc_bytes, double late_s) {
    if (!fault) return good;
    switch (*fault) {
        case Fault::silence:
            return std::nullopt;
        case Fault::nack:
            return ModelReply{to_bytes("?:" + std::string(cmd))};
        case Fault::wrong_length:
            if (good.payload.size() > 1)
                good.payload.pop_back();
            else
                good.payload.push_back(good.payload.empty() ? 0 : good.payload[0]);
            return good;
        case Fault::wrong_crc:
            for (std::size_t i = 0; i < crc_bytes && i < good.payload.size(); ++i)
                good.payload[good.payload.size() - 1 - i] ^= 0x5A;
            return good;
        case Fault::late:
            good.delay_s = late_s;
            return good;
        case Fault::ack_text:
            return ModelReply{to_bytes("OK:" + std::string(cmd))};
    }
    return good;
}

FakeFlash::FakeFlash() : fwfn_(Bytes{2, 1, 0, 'Z', 'Q', 'G', 'C', 'N'}), image_(FW_TOTAL_SIZE, 0) {}

void FakeFlash::set_fwfn(std::optional<Bytes> fwfn) {
    std::lock_guard lk(m_);
    fwfn_ = std::move(fwfn);
}
void FakeFlash::set_boot_ack(int nth, bool nack_before, double ack_delay_s) {
    std::lock_guard lk(m_);
    boot_ack_nth_ = nth;
    boot_nack_before_ = nack_before;
    boot_ack_delay_s_ = ack_delay_s;
}
void FakeFlash::fault(std::string_view cmd, Fault f, int count, std::optional<int> where) {
    std::lock_guard lk(m_);
    faults_.add(cmd, f, count, where);
}
void FakeFlash::set_late_s(double s) {
    std::lock_guard lk(m_);
    faults_.late_s = s;
}
Bytes FakeFlash::image() const {
    std::lock_guard lk(m_);
    return image_;
}
std::vector<int> FakeFlash::page_writes() const {
    std::lock_guard lk(m_);
    return page_writes_;
}
int FakeFlash::boot_requests() const {
    std::lock_guard lk(m_);
    return boot_requests_;
}
std::vector<std::string> FakeFlash::boot_versions() const {
    std::lock_guard lk(m_);
    return boot_versions_;
}
bool FakeFlash::in_bootloader() const {
    std::lock_guard lk(m_);
    return in_bootloader_;
}

std::optional<std::optional<ModelReply>> FakeFlash::handle(std::string_view cmd, ByteView params) {
    std::lock_guard lk(m_);
    if (cmd == CMD_GET_FWFN) {
        const auto f = faults_.take(cmd, 0);
        if (!fwfn_) return std::optional<ModelReply>{};
        return apply_fault(f, cmd, ModelReply{*fwfn_}, 0, faults_.late_s);
    }
    if (cmd == CMD_REQUEST_BOOT) {
        const int n = ++boot_requests_;
        boot_versions_.emplace_back(params.begin(), params.end());
        const auto f = faults_.take(cmd, n);
        if (boot_ack_nth_ > 0 && n == boot_ack_nth_) {
            in_bootloader_ = true;
            ModelReply ack{to_bytes("OK:" + std::string(cmd)), boot_ack_delay_s_};
            return apply_fault(f, cmd, ack, 0, faults_.late_s);
        }
        if (in_bootloader_ || !boot_nack_before_) return std::optional<ModelReply>{};
        return std::optional<ModelReply>{ModelReply{to_bytes("?:" + std::string(cmd))}};
    }
    if (cmd == CMD_FLASH_UPDATE) {
        if (params.size() != 2 + FW_PAGE_SIZE) return std::optional<ModelReply>{ModelReply{to_bytes("?:FlashUpdate")}};
        const int page = (params[0] << 8) | params[1];
        if (page >= static_cast<int>(FW_TOTAL_PAGES))
            return std::optional<ModelReply>{ModelReply{to_bytes("?:FlashUpdate")}};
        const auto f = faults_.take(cmd, page);
        const ByteView data = params.subspan(2);
        if (f != Fault::silence) {
            std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(page * FW_PAGE_SIZE));
            page_writes_.push_back(page);
        }
        const std::uint16_t crc = crc16_ccitt(data);
        ModelReply good{Bytes{static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)}};
        return apply_fault(f, cmd, good, 2, faults_.late_s);
    }
    return std::nullopt;
}

// ---- The pty bridge ----------------------------------------------------------

struct ModelBridge::Impl {
    struct Due {
        std::chrono::steady_clock::time_point at;
        std::uint16_t seq_id;
        ModelReply reply;
    };
    FakeDevice& dev;
    FakeFlash* flash;
    FakeMemPak* pak;
    std::optional<std::int64_t> pace_rx_baud;
    std::chrono::steady_clock::time_point rx_free{};
    std::mutex m;
    std::condition_variable cv;
    std::deque<Due> due;
    bool quit = false;
    std::thread timer;

    Impl(FakeDevice& d, FakeFlash* f, FakeMemPak* p, std::optional<std::int64_t> baud)
        : dev(d), flash(f), pak(p), pace_rx_baud(baud) {
        timer = std::thread([this] { run_timer(); });
    }

    void run_timer() {
        std::unique_lock lk(m);
        for (;;) {
            if (quit) return;
            if (due.empty()) {
                cv.wait(lk);
                continue;
            }
            auto next = std::min_element(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
            if (std::chrono::steady_clock::now() < next->at) {
                cv.wait_until(lk, next->at);
                continue;
            }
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
            rx_free = std::max(rx_free, now) + line;
            std::this_thread::sleep_until(rx_free);
        }
        std::optional<std::optional<ModelReply>> r;
        if (flash) r = flash->handle(c.name, c.params);
        if (!r && pak) r = pak->handle(c.name, c.params);
        if (!r || !*r) return;
        const ModelReply& reply = **r;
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

ModelBridge::ModelBridge(FakeDevice& device, FakeFlash* flash, FakeMemPak* pak,
                         std::optional<std::int64_t> pace_rx_baud)
    : impl_(std::make_unique<Impl>(device, flash, pak, pace_rx_baud)) {
    const std::string_view names[] = {CMD_GET_FWFN,      CMD_REQUEST_BOOT, CMD_FLASH_UPDATE, CMD_GET_N64PAK_TYPE,
                                      CMD_READ_N64PAK,   CMD_WRITE_N64PAK, CMD_READ_VPAK,    CMD_WRITE_VPAK};
    Impl* impl = impl_.get();
    for (const auto name : names) device.on(name, [impl](FakeDevice&, const FakeCommand& c) { impl->on_command(c); });
}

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

namespace korvi::testing {

namespace {
std::uint32_t crc32_bitwise(ByteView data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}
void put_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

Bytes make_release_file(ByteView image, ByteView fwfn, std::string_view fwid) {
    Bytes out(image.begin(), image.end());
    Bytes id(64, 0);
    std::copy_n(fwid.begin(), std::min<std::size_t>(fwid.size(), 64), id.begin());
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), fwfn.begin(), fwfn.end());
    const std::uint32_t crc = crc32_bitwise(out);
    put_le32(out, crc);
    put_le32(out, ~crc);
    return out;
}

Bytes make_test_image(std::uint32_t seed) {
    Bytes image(FW_TOTAL_SIZE);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return image;
}

}  // namespace korvi::testing
