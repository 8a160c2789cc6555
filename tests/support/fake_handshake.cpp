/*
 * Scripts a device's handshake answers and installs them on either fake transport. handshake_reply
 * maps one command name to an ACK, a NACK, an NR reply, a text payload or silence.
 * install_handshake and handshake_responder wrap it, each with its own stream-attempt counter
 * shared by every copy of the handler.
 */
#include "support/fake_handshake.h"

namespace korvi::testing {

std::optional<std::string> handshake_reply(const HandshakeScript& s, std::string_view name, int stream_attempt) {
    auto ack = [&] { return "OK:" + std::string(name); };
    if (name == CMD_SET_STREAM_V2 || name == CMD_SET_STREAM_V1) {
        // Attempts count from 1. With stream_nacks 2, attempts 1 and 2 are NACKed and attempt 3
        // gets the ACK, or silence if stream_ack is false.
        if (stream_attempt <= s.stream_nacks) return "?:" + std::string(name);
        if (!s.stream_ack) return std::nullopt;
        return ack();
    }
    if (name == CMD_GET_DEVICE) return s.device;
    if (name == CMD_GET_VERSION) return s.version;
    if (name == CMD_GET_OUTPUT_TYPES) return s.output_types;
    if (name == CMD_GET_INPUT_TYPES) return s.input_types;
    if (name == CMD_GET_SCREEN_W) return s.screen_w;
    if (name == CMD_GET_SCREEN_H) return s.screen_h;
    // A capability the script lacks gets an NR reply rather than silence.
    if (name == CMD_HAS_MENU) return s.has_menu ? ack() : "NR:" + std::string(name);
    if (name == CMD_HAS_VPAK) return s.has_vpak ? ack() : "NR:" + std::string(name);
    if (name == CMD_HAS_N64PAK) return s.has_n64pak ? ack() : "NR:" + std::string(name);
    if (name == CMD_GET_MENU_COMBO) return s.menu_combo;
    if (name == CMD_SET_BAUD) return s.ack_set_baud ? std::optional<std::string>(ack()) : std::nullopt;
    // Any command the script does not know goes unanswered.
    return std::nullopt;
}

namespace {

// Each stream-mode command counts as the next attempt.
struct Counter {
    // Atomic because handlers may run on the transport's thread, while V1 and V2 commands share
    // one count.
    std::atomic<int> attempts{0};
};

bool is_stream_cmd(std::string_view name) { return name == CMD_SET_STREAM_V2 || name == CMD_SET_STREAM_V1; }

}  // namespace

#ifndef _WIN32  // the pty fake device is POSIX only
void install_handshake(FakeDevice& dev, const HandshakeScript& script) {
    auto counter = std::make_shared<Counter>();
    dev.on_any([script, counter](FakeDevice& d, const FakeCommand& c) {
        // Non-stream commands pass 0 and leave the counter alone.
        const int attempt = is_stream_cmd(c.name) ? ++counter->attempts : 0;
        if (auto payload = handshake_reply(script, c.name, attempt)) d.reply(c, std::string_view(*payload));
    });
}
#endif

// The counter is held through a shared_ptr, so copies of the returned responder keep counting
// together.
FakeLink::Responder handshake_responder(const HandshakeScript& script) {
    auto counter = std::make_shared<Counter>();
    return [script, counter](FakeLink& link, const SentCommand& c) {
        const int attempt = is_stream_cmd(c.name) ? ++counter->attempts : 0;
        if (auto payload = handshake_reply(script, c.name, attempt)) link.reply(c, *payload);
    };
}

}  // namespace korvi::testing
