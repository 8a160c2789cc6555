#pragma once
// What the device operations (flash, MemPak) need of the link: the command
// channel, the packet buffer, the serial rate, the shared record for their
// progress, status toasts and the clock. CommandChannel (command_channel.h) is
// the real one; the maintenance tests drive a scripted fake.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/shared_state.h"
#include "device/protocol.h"
#include "logic/status_sink.h"

namespace korvi {

class DeviceChannel : public StatusSink {
public:
    // A command with a fresh sequence id, no wait; returns the id. Ids are
    // allocated atomically: the MemPak worker and the logic thread both send.
    virtual std::uint16_t _send(std::string_view cmd, const Bytes& params = {}) = 0;
    // Sends and waits up to timeout_s for the reply carrying its id.
    virtual std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params, double timeout_s) = 0;
    // PacketBuffer::pop_by_seq_id: timeout 0 looks once.
    virtual std::optional<Packet> pop_by_seq_id(std::uint16_t seq_id, double timeout_s) = 0;
    // SerialThread::set_baud.
    virtual void set_baud(std::int64_t baud) = 0;
    virtual SharedState& shared() = 0;
    // The monotonic clock and a pause on it.
    virtual std::int64_t now_ns() = 0;
    virtual void sleep_for(double seconds) = 0;

    // The operation's progress in the shared record; nothing when it ends.
    void set_progress(std::optional<ProgressInfo> p) {
        SharedState& s = shared();
        std::lock_guard lk(s.lock);
        s.progress = std::move(p);
    }
};

}  // namespace korvi
