#pragma once
// The command channel to the device: sequence ids, commands out through the
// serial link, replies matched by id from the packet buffer, and the
// ACK/NACK record the fast-link upkeep reads. The logic thread, the UI
// dispatch and the maintenance workers share one.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/shared_state.h"
#include "device/packet_buffer.h"
#include "device/protocol.h"
#include "logic/device_channel.h"
#include "logic/serial_link.h"
#include "logic/status_board.h"
#include "util/clock.h"

namespace korvi {

class CommandChannel final : public DeviceChannel {
public:
    // `cmd_timeout_s` is the default reply wait.
    CommandChannel(SerialLink& serial, PacketBuffer& rx, SharedState& shared, StatusBoard& status,
                   const util::Clock& clock, double cmd_timeout_s);

    // 1 … 65535, then 0 again.
    std::uint16_t _next_seq();
    std::uint16_t _send(std::string_view cmd, const Bytes& params = {}) override;
    // Waits the default reply time.
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params = {});
    std::optional<Packet> _send_await(std::string_view cmd, const Bytes& params, double timeout_s) override;
    std::optional<Packet> pop_by_seq_id(std::uint16_t seq_id, double timeout_s) override;
    void set_baud(std::int64_t baud) override;
    SharedState& shared() override { return shared_; }
    std::int64_t now_ns() override { return clock_.now_ns(); }
    // A real pause: the device needs the time.
    void sleep_for(double seconds) override;
    void _set_status(const std::string& msg, Rgb color = {255, 255, 255}, double duration = 4.0) override {
        status_._set_status(msg, color, duration);
    }

    static bool _is_ack(const std::optional<Packet>& pkt, std::string_view cmd);
    // An ACK ends a NACK run; a NACK returns the run's length.
    void _record_ack();
    std::int64_t _record_nack();

private:
    SerialLink& serial_;
    PacketBuffer& rx_;
    SharedState& shared_;
    StatusBoard& status_;
    const util::Clock& clock_;
    double cmd_timeout_s_;
    std::mutex seq_lock_;
    std::uint16_t seq_id_ = 0;
};

}  // namespace korvi
