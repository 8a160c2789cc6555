/*
 * Sends commands to the device and pairs each with its reply by sequence id. _send draws a fresh
 * id, writes the framed command to the serial link and counts it in the shared state. _send_await
 * then waits on the packet buffer for the packet carrying that id, logging before and after the
 * wait. Consecutive NACKs are counted in the shared state, and an ACK resets the count.
 */
#include "logic/command_channel.h"

#include <chrono>
#include <string>
#include <thread>

#include "logic/log_tag.h"
#include "util/debug.h"
#include "util/text.h"

namespace korvi {

namespace {

std::string packet_debug_text(const Packet& p) {
    return "Packet(type=" + std::to_string(p.pkt_type) + ", seq_id=" + std::to_string(p.seq_id) +
           ", payload=" + util::bytes_repr(std::string(p.payload.begin(), p.payload.end())) + ")";
}

}  // namespace

CommandChannel::CommandChannel(SerialLink& serial, PacketBuffer& rx, SharedState& shared, StatusBoard& status,
                               const util::Clock& clock, double cmd_timeout_s)
    : serial_(serial), rx_(rx), shared_(shared), status_(status), clock_(clock), cmd_timeout_s_(cmd_timeout_s) {}

std::uint16_t CommandChannel::_next_seq() {
    // Its own lock keeps concurrent callers from drawing the same id; the mask wraps 65535 + 1
    // back to 0.
    std::lock_guard lk(seq_lock_);
    seq_id_ = static_cast<std::uint16_t>((seq_id_ + 1) & 0xFFFF);
    return seq_id_;
}

std::uint16_t CommandChannel::_send(std::string_view cmd, const Bytes& params) {
    // The id is drawn before the frame is built, so the reply can be matched to this command.
    const std::uint16_t sid = _next_seq();
    serial_.send_raw(build_cmd_frame(sid, cmd, params));
    // The sent counter lives in shared state, so it is bumped under that state's lock after the
    // write.
    std::lock_guard lk(shared_.lock);
    shared_.dbg_cmd_sent += 1;
    return sid;
}

std::optional<Packet> CommandChannel::_send_await(std::string_view cmd, const Bytes& params) {
    return _send_await(cmd, params, cmd_timeout_s_);
}

std::optional<Packet> CommandChannel::_send_await(std::string_view cmd, const Bytes& params, double timeout_s) {
    const std::uint16_t sid = _send(cmd, params);
    _dbg_plain("Awaiting response for cmd " + std::string(cmd) + " (seq_id=" + std::to_string(sid) + ")");
    auto reply = rx_.pop_by_seq_id(sid, timeout_s);
    // An empty result is logged as None.
    _dbg_plain("Got response for cmd " + std::string(cmd) + ": " + (reply ? packet_debug_text(*reply) : "None"));
    return reply;
}

std::optional<Packet> CommandChannel::pop_by_seq_id(std::uint16_t seq_id, double timeout_s) {
    return rx_.pop_by_seq_id(seq_id, timeout_s);
}

void CommandChannel::set_baud(std::int64_t baud) { serial_.set_baud(baud); }

void CommandChannel::sleep_for(double seconds) {
    // Zero or negative durations return at once without sleeping.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(util::seconds_to_ns(seconds)));
}

bool CommandChannel::_is_ack(const std::optional<Packet>& pkt, std::string_view cmd) {
    // An absent packet is never an ACK.
    return pkt.has_value() && is_ack(*pkt, cmd);
}

void CommandChannel::_record_ack() {
    std::lock_guard lk(shared_.lock);
    shared_.dbg_consec_nacks = 0;
}

std::int64_t CommandChannel::_record_nack() {
    std::lock_guard lk(shared_.lock);
    // Pre-increment returns the run length including this NACK: the third NACK in a row returns 3.
    return ++shared_.dbg_consec_nacks;
}

}  // namespace korvi
