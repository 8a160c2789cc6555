/*
 * Simulates the device's firmware-update side for tests and builds the release files and images
 * those tests feed it. FaultPlan holds per-command fault rules, and apply_fault turns a correct
 * reply into the faulty one a rule names. FakeFlash::handle answers GetFWFN, RequestBootloader and
 * FlashUpdate under one mutex, drawing a fault from its plan on each command and storing flashed
 * pages in image_. The knob setters and observation getters share that mutex, so tests may set and
 * read state while another thread calls handle.
 */
#include "support/fake_flash.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "support/fake_mempak.h"

namespace korvi::testing {

// A count of zero or less adds a rule that never fires; an empty `where` matches any place.
void FaultPlan::add(std::string_view cmd, Fault fault, int count, std::optional<int> where) {
    rules_.push_back({std::string(cmd), fault, count, where});
}

// Takes the first rule, in insertion order, that still has uses left and matches the name and
// place. Spent rules stay in the list and are skipped, so two rules for one command fire one after
// the other.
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
            // Trims a reply of two or more bytes by one and grows a shorter one by one: {a}
            // becomes {a, a}, and an empty payload becomes {0}.
            if (good.payload.size() > 1)
                good.payload.pop_back();
            else
                good.payload.push_back(good.payload.empty() ? 0 : good.payload[0]);
            return good;
        case Fault::wrong_crc:
            // Flips the last crc_bytes bytes with a fixed mask. With crc_bytes 0, as for GetFWFN
            // and the boot ACK, the reply comes back unchanged.
            for (std::size_t i = 0; i < crc_bytes && i < good.payload.size(); ++i)
                good.payload[good.payload.size() - 1 - i] ^= 0x5A;
            return good;
        case Fault::late:
            // Overrides any delay already in the reply, including the boot ACK delay.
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

// The outer nullopt means the command is not one of these three. An inner nullopt means the device
// stays silent.
std::optional<std::optional<ModelReply>> FakeFlash::handle(std::string_view cmd, ByteView params) {
    std::lock_guard lk(m_);
    if (cmd == CMD_GET_FWFN) {
        // The fault is taken before the FWFN check, so a rule is used up even when GetFWFN goes
        // unanswered.
        const auto f = faults_.take(cmd, 0);
        if (!fwfn_) return std::optional<ModelReply>{};
        return apply_fault(f, cmd, ModelReply{*fwfn_}, 0, faults_.late_s);
    }
    if (cmd == CMD_REQUEST_BOOT) {
        // Requests are numbered from 1. Every request takes a fault for its number, so a rule is
        // used up even on a request that gets silence or a NACK.
        const int n = ++boot_requests_;
        boot_versions_.emplace_back(params.begin(), params.end());
        const auto f = faults_.take(cmd, n);
        if (boot_ack_nth_ > 0 && n == boot_ack_nth_) {
            in_bootloader_ = true;
            ModelReply ack{to_bytes("OK:" + std::string(cmd)), boot_ack_delay_s_};
            return apply_fault(f, cmd, ack, 0, faults_.late_s);
        }
        // Once a request has been ACKed, later ones are silent whatever nack_before says.
        if (in_bootloader_ || !boot_nack_before_) return std::optional<ModelReply>{};
        return std::optional<ModelReply>{ModelReply{to_bytes("?:" + std::string(cmd))}};
    }
    if (cmd == CMD_FLASH_UPDATE) {
        // A wrong size or an out-of-range page gets a NACK at once and uses up no fault.
        if (params.size() != 2 + FW_PAGE_SIZE) return std::optional<ModelReply>{ModelReply{to_bytes("?:FlashUpdate")}};
        // Big-endian page number: bytes 0x01 0x02 give page 258.
        const int page = (params[0] << 8) | params[1];
        if (page >= static_cast<int>(FW_TOTAL_PAGES))
            return std::optional<ModelReply>{ModelReply{to_bytes("?:FlashUpdate")}};
        const auto f = faults_.take(cmd, page);
        const ByteView data = params.subspan(2);
        // A silenced write is neither stored nor recorded, while every other fault still stores
        // the page.
        if (f != Fault::silence) {
            std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(page * FW_PAGE_SIZE));
            page_writes_.push_back(page);
        }
        const std::uint16_t crc = crc16_ccitt(data);
        // The reply is the page's CRC-16, high byte first, and both bytes count as CRC for
        // wrong_crc.
        ModelReply good{Bytes{static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)}};
        return apply_fault(f, cmd, good, 2, faults_.late_s);
    }
    return std::nullopt;
}

}  // namespace korvi::testing

namespace korvi::testing {

namespace {
// Standard reflected CRC-32, starting from all ones and inverted at the end.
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

// Output length is the image size, plus 64, plus the FWFN size, plus 8.
Bytes make_release_file(ByteView image, ByteView fwfn, std::string_view fwid) {
    Bytes out(image.begin(), image.end());
    Bytes id(64, 0);
    // A longer FWID is cut to 64 bytes, and a shorter one is padded with zeros.
    std::copy_n(fwid.begin(), std::min<std::size_t>(fwid.size(), 64), id.begin());
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), fwfn.begin(), fwfn.end());
    // The CRC covers image, FWID and FWFN, and is followed by its complement.
    const std::uint32_t crc = crc32_bitwise(out);
    put_le32(out, crc);
    put_le32(out, ~crc);
    return out;
}

Bytes make_test_image(std::uint32_t seed) {
    Bytes image(FW_TOTAL_SIZE);
    // The +1 keeps seed 0 from starting the xorshift at zero, where it would stay zero.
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
