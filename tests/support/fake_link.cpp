/*
 * Implements FakeLink: each outgoing frame loses its trailing delimiter, is decoded and parsed
 * into a packet, and is recorded as a SentCommand split into a known command name and the bytes
 * after it. While the link is plugged in, the command is also handed to the test's responder,
 * whose replies go straight into the shared PacketBuffer. All mutable state sits under one mutex.
 * The responder is copied out under that lock and run after it is released, so a responder may
 * call reply, sent or other locking members. plug and unplug drive is_connected, the connected
 * event and the open generation.
 */
#include "support/fake_link.h"

#include <algorithm>

namespace korvi::testing {

namespace {

// Order here does not matter: command_name_of keeps the longest match, so a name that prefixes
// another wins only when the longer one does not match.
constexpr std::string_view KNOWN[] = {
    CMD_STOP_STREAM, CMD_SET_STREAM_V1, CMD_SET_STREAM_V2, CMD_GET_DEVICE, CMD_GET_VERSION,
    CMD_GET_OUTPUT_TYPES, CMD_GET_INPUT_TYPES, CMD_GET_SCREEN_W, CMD_GET_SCREEN_H, CMD_HAS_MENU,
    CMD_HAS_VPAK, CMD_HAS_N64PAK, CMD_GET_MENU_COMBO, CMD_SET_MENU_COMBO, CMD_MENU_OPEN, CMD_MENU_CLOSE,
    CMD_MENU_UP, CMD_MENU_DOWN, CMD_MENU_LEFT, CMD_MENU_RIGHT, CMD_MENU_SELECT, CMD_MENU_BACK,
    CMD_MENU_CURSOR_CLK, CMD_MENU_CURSOR_RCLK, CMD_MENU_CURSOR_XY, CMD_MENU_SCROLL_UP, CMD_MENU_SCROLL_DOWN,
    "MenuScroll", CMD_GET_DATA, CMD_GET_CONTROLLER, CMD_TRY_BAUD, CMD_SET_BAUD, CMD_GET_CONNECTED,
    CMD_READ_VPAK, CMD_READ_N64PAK, CMD_WRITE_VPAK, CMD_WRITE_N64PAK, CMD_GET_N64PAK_TYPE, CMD_GET_FWFN,
    CMD_REQUEST_BOOT, CMD_FLASH_UPDATE, CMD_GET_FWID, CMD_GET_FAMILY};

}  // namespace

// Views the payload as text and keeps the longest listed name it starts with. Only a strictly
// longer match replaces the current one. A payload with no listed prefix gets an empty name, so
// send_raw keeps its whole payload as params. For example, with "Ab" and "AbC" both listed,
// "AbC12" yields "AbC".
std::string command_name_of(ByteView payload) {
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    std::string_view best;
    for (std::string_view n : KNOWN)
        if (text.starts_with(n) && n.size() > best.size()) best = n;
    return std::string(best);
}

void FakeLink::send_raw(std::vector<std::uint8_t> frame) {
    // Strip the delimiter and decode as the device would.
    if (!frame.empty() && frame.back() == PKT_DELIM) frame.pop_back();
    std::optional<Packet> pkt;
    // If decoding or parsing fails, pkt stays empty and the frame is counted as bad below instead
    // of being recorded.
    if (auto raw = decode_from_rx(frame)) pkt = parse_raw_packet(*raw);
    Responder responder;
    SentCommand cmd;
    {
        std::lock_guard lk(mu_);
        if (!pkt) {
            ++bad_frames_;
            return;
        }
        cmd.seq_id = pkt->seq_id;
        cmd.name = command_name_of(pkt->payload);
        // Params are the payload bytes after the matched name; the name is a prefix of the
        // payload, so the offset never passes the end.
        cmd.params.assign(pkt->payload.begin() + static_cast<std::ptrdiff_t>(cmd.name.size()), pkt->payload.end());
        // Commands are recorded even while unplugged, so tests can see what was sent into a closed
        // port.
        sent_.push_back(cmd);
        if (!connected_) return;  // nothing on the other end
        // The function is copied, so a concurrent set_responder cannot replace the one about to
        // run.
        responder = responder_;
    }
    // Any reply() the responder makes is already in rx_ when send_raw returns.
    if (responder) responder(*this, cmd);
}

bool FakeLink::set_baud(std::int64_t baud) {
    std::lock_guard lk(mu_);
    bauds_.push_back(baud);
    // Every call is logged; the result comes from set_baud_result and defaults to true.
    return baud_ok_;
}

void FakeLink::set_port(const std::string& port) {
    std::lock_guard lk(mu_);
    ports_.push_back(port);
}

bool FakeLink::is_connected() const {
    std::lock_guard lk(mu_);
    return connected_;
}

// Reads only the event, which plug sets and unplug clears, not mu_.
bool FakeLink::wait_connected(std::chrono::nanoseconds timeout) { return connected_event_.wait(timeout); }

std::uint64_t FakeLink::open_generation() const {
    std::lock_guard lk(mu_);
    return generation_;
}

void FakeLink::set_responder(Responder r) {
    std::lock_guard lk(mu_);
    responder_ = std::move(r);
}

void FakeLink::reply(const SentCommand& cmd, std::string_view payload, std::uint8_t pkt_type) {
    // The reply carries the command's seq_id so the waiting sender can match it.
    rx_.push(Packet{pkt_type, cmd.seq_id, to_bytes(payload)});
}

// Stream packets always carry seq_id 0.
void FakeLink::push_stream(std::string_view payload) { rx_.push(Packet{PKT_STREAM, 0, to_bytes(payload)}); }

void FakeLink::plug() {
    {
        std::lock_guard lk(mu_);
        connected_ = true;
        // Each plug raises the generation, so a reopened port can be told from the one open
        // before.
        ++generation_;
    }
    connected_event_.set();
}

void FakeLink::unplug() {
    {
        std::lock_guard lk(mu_);
        connected_ = false;
    }
    connected_event_.clear();
}

void FakeLink::set_baud_result(bool ok) {
    std::lock_guard lk(mu_);
    baud_ok_ = ok;
}

std::vector<SentCommand> FakeLink::sent() const {
    std::lock_guard lk(mu_);
    return sent_;
}

std::vector<std::string> FakeLink::sent_names() const {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (const auto& c : sent_) out.push_back(c.name);
    return out;
}

std::size_t FakeLink::count(std::string_view name) const {
    std::lock_guard lk(mu_);
    // Counts exact name matches only.
    return static_cast<std::size_t>(
        std::count_if(sent_.begin(), sent_.end(), [&](const SentCommand& c) { return c.name == name; }));
}

std::vector<std::int64_t> FakeLink::baud_calls() const {
    std::lock_guard lk(mu_);
    return bauds_;
}

std::vector<std::string> FakeLink::port_calls() const {
    std::lock_guard lk(mu_);
    return ports_;
}

std::size_t FakeLink::bad_frames() const {
    std::lock_guard lk(mu_);
    return bad_frames_;
}

}  // namespace korvi::testing
