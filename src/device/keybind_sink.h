#pragma once
// What the device link needs of the key bindings: controller reports in, and
// "let go of everything" after a port closes. KeybindEngine implements it; it
// takes none of its callers' locks and may be called from several threads.
#include <string_view>

#include "device/protocol.h"

namespace korvi {

class KeybindSink {
public:
    virtual ~KeybindSink() = default;
    // One controller report (`packet` is a packet_list of that type).
    virtual void update(std::string_view ctrl_type, const PacketList& packet) = 0;
    // Releases every key currently held.
    virtual void release_all() = 0;
};

// Stands in where no key bindings are wired: takes every call and does nothing.
class NullKeybindSink final : public KeybindSink {
public:
    void update(std::string_view, const PacketList&) override {}
    void release_all() override {}
};

}  // namespace korvi
