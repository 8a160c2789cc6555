#pragma once
// The handshake side of a scripted device: what it answers to the stream-mode
// command and the identity and capability queries. One script drives either
// the pty fake device or the in-process fake link.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/fake_device.h"
#include "support/fake_link.h"

namespace korvi::testing {

struct HandshakeScript {
    // SetStreamModeV2 / V1: this many NACKs first, then an ACK (or silence).
    int stream_nacks = 0;
    bool stream_ack = true;
    // Text replies; nothing: the device stays silent.
    std::optional<std::string> device = "Korvi Test Adapter\r\n";
    std::optional<std::string> version = "1.4.2";
    std::optional<std::string> output_types = "N64:1,GC:1";
    std::optional<std::string> input_types = "gc,wcc,n64";
    std::optional<std::string> screen_w = "128";
    std::optional<std::string> screen_h = "64";
    bool has_menu = true;
    bool has_vpak = true;
    bool has_n64pak = false;
    std::optional<std::string> menu_combo = "N64:ABC-up,GC:AXY";
    // SetBaud answered with an ACK.
    bool ack_set_baud = false;
};

// What the script answers to one command: a payload (ACK, NACK or data), or
// nothing for silence. `stream_attempts` counts stream-mode commands so far.
std::optional<std::string> handshake_reply(const HandshakeScript& script, std::string_view name,
                                           int stream_attempt);

// Installs the script's handlers on a pty fake device.
void install_handshake(FakeDevice& dev, const HandshakeScript& script);
// The same as a fake-link responder.
FakeLink::Responder handshake_responder(const HandshakeScript& script);

}  // namespace korvi::testing
