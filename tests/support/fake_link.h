#pragma once
// An in-process stand-in for the serial side of the logic thread: every frame
// the logic thread sends is decoded at once and handed to a responder, whose
// replies go straight into the PacketBuffer. No thread, no pty, no timing:
// a reply is there before the sender starts waiting for it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/packet_buffer.h"
#include "device/protocol.h"
#include "logic/serial_link.h"
#include "util/event.h"

namespace korvi::testing {

struct SentCommand {
    std::uint16_t seq_id = 0;
    std::string name;  // longest known command name opening the payload
    Bytes params;
};

// The command name of a command payload: the longest protocol command name it begins with.
std::string command_name_of(ByteView payload);

class FakeLink final : public SerialLink {
public:
    // Called for each command sent, on the sender's thread, with no lock held.
    using Responder = std::function<void(FakeLink&, const SentCommand&)>;

    explicit FakeLink(PacketBuffer& rx) : rx_(rx) {}

    void send_raw(std::vector<std::uint8_t> frame) override;
    bool set_baud(std::int64_t baud) override;
    void set_port(const std::string& port) override;
    bool is_connected() const override;
    bool wait_connected(std::chrono::nanoseconds timeout) override;
    std::uint64_t open_generation() const override;

    // ---- Scripting ----
    void set_responder(Responder r);
    void reply(const SentCommand& cmd, std::string_view payload, std::uint8_t pkt_type = PKT_RESP);
    void ack(const SentCommand& cmd) { reply(cmd, "OK:" + cmd.name); }
    void nack(const SentCommand& cmd) { reply(cmd, "?:" + cmd.name); }
    void push_stream(std::string_view payload);
    // Port open (connected_event set, generation + 1) or closed.
    void plug();
    void unplug();
    void set_baud_result(bool ok);

    // ---- Observation ----
    std::vector<SentCommand> sent() const;
    std::vector<std::string> sent_names() const;
    std::size_t count(std::string_view name) const;
    std::vector<std::int64_t> baud_calls() const;
    std::vector<std::string> port_calls() const;
    std::size_t bad_frames() const;

private:
    PacketBuffer& rx_;
    mutable std::mutex mu_;
    Responder responder_;
    std::vector<SentCommand> sent_;
    std::vector<std::int64_t> bauds_;
    std::vector<std::string> ports_;
    bool connected_ = false;
    bool baud_ok_ = true;
    std::uint64_t generation_ = 0;
    std::size_t bad_frames_ = 0;
    util::Event connected_event_;
};

}  // namespace korvi::testing
