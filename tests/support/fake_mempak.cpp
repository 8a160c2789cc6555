/*
 * Models the device side of the MemPak commands over two byte images. handle returns an empty
 * outer optional for commands it does not own, so a caller can try another model. It returns an
 * empty inner optional for silence, and otherwise a reply. Scheduled faults are taken from the
 * FaultPlan per command and address. All state lives behind one mutex.
 */
#include "support/fake_mempak.h"

#include <algorithm>

namespace korvi::testing {

// Both paks start as 32768 zero bytes.
FakeMemPak::FakeMemPak() : n64_(32768, 0), vpak_(32768, 0) {}

void FakeMemPak::set_pak_types(std::vector<std::optional<std::string>> texts) {
    std::lock_guard lk(m_);
    types_ = std::move(texts);
    // Restarts the sequence from its first answer.
    type_idx_ = 0;
}
void FakeMemPak::fault(std::string_view cmd, Fault f, int count, std::optional<int> where) {
    std::lock_guard lk(m_);
    faults_.add(cmd, f, count, where);
}
void FakeMemPak::set_late_s(double s) {
    std::lock_guard lk(m_);
    faults_.late_s = s;
}
void FakeMemPak::set_n64(Bytes image) {
    std::lock_guard lk(m_);
    n64_ = std::move(image);
}
void FakeMemPak::set_virtual(Bytes image) {
    std::lock_guard lk(m_);
    vpak_ = std::move(image);
}
Bytes FakeMemPak::n64() const {
    std::lock_guard lk(m_);
    return n64_;
}
Bytes FakeMemPak::virtual_pak() const {
    std::lock_guard lk(m_);
    return vpak_;
}
std::size_t FakeMemPak::count(std::string_view cmd) const {
    std::lock_guard lk(m_);
    return static_cast<std::size_t>(std::count(seen_.begin(), seen_.end(), cmd));
}

std::optional<std::optional<ModelReply>> FakeMemPak::handle(std::string_view cmd, ByteView params) {
    std::lock_guard lk(m_);
    const bool read = cmd == CMD_READ_N64PAK || cmd == CMD_READ_VPAK;
    const bool write = cmd == CMD_WRITE_N64PAK || cmd == CMD_WRITE_VPAK;
    if (cmd == CMD_GET_N64PAK_TYPE) {
        seen_.emplace_back(cmd);
        // The fault is taken before the answer is chosen, so even a silent answer uses up a
        // scheduled fault.
        const auto f = faults_.take(cmd, 0);
        if (types_.empty()) return std::optional<ModelReply>{};
        const auto& text = types_[std::min(type_idx_, types_.size() - 1)];
        ++type_idx_;
        if (!text) return std::optional<ModelReply>{};
        return apply_fault(f, cmd, ModelReply{to_bytes(*text)}, 0, faults_.late_s);
    }
    if (!read && !write) return std::nullopt;
    seen_.emplace_back(cmd);
    Bytes& pak = (cmd == CMD_READ_N64PAK || cmd == CMD_WRITE_N64PAK) ? n64_ : vpak_;
    // A read takes a 2-byte address; a write takes the address plus 32 data bytes.
    const std::size_t want = read ? 2 : 34;
    if (params.size() != want) return std::optional<ModelReply>{ModelReply{to_bytes("?:" + std::string(cmd))}};
    // Big-endian: {0x01,0x20} gives 288, a multiple of 32.
    const int addr = (params[0] << 8) | params[1];
    // The address must be block-aligned and leave a whole block; in a 32768-byte pak the last
    // valid address is 32736. Rejected requests get "?:" and consume no fault.
    if (addr % 32 != 0 || addr + 32 > static_cast<int>(pak.size()))
        return std::optional<ModelReply>{ModelReply{to_bytes("?:" + std::string(cmd))}};
    const auto f = faults_.take(cmd, addr);
    if (read) {
        ModelReply good{Bytes(pak.begin() + addr, pak.begin() + addr + 32)};
        // A read reply is 32 data bytes plus one CRC byte, 33 in all.
        good.payload.push_back(mempak_crc(good.payload));
        return apply_fault(f, cmd, std::move(good), 1, faults_.late_s);
    }
    const ByteView data = params.subspan(2);
    // A silence fault leaves the pak unchanged.
    if (f != Fault::silence) std::copy(data.begin(), data.end(), pak.begin() + addr);
    ModelReply good{Bytes{mempak_crc(data)}};
    // This returns directly, so apply_fault and its delay are bypassed.
    if (f == Fault::wrong_length) {
        // Two bytes whose first is the right CRC: still a wrong reply.
        good.payload.push_back(0);
        return good;
    }
    return apply_fault(f, cmd, std::move(good), 1, faults_.late_s);
}

}  // namespace korvi::testing
