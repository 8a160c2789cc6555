#pragma once
// What the logic thread needs of the serial side: queue frames, switch the
// rate, select a port, and watch whether (and which) port is open. The
// program wires SerialThread in through make_serial_link; tests use an
// in-process fake.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvi {

class SerialThread;

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // Queues one encoded frame; never blocks.
    virtual void send_raw(std::vector<std::uint8_t> frame) = 0;
    // Changes the rate of the open port; false when it could not.
    virtual bool set_baud(std::int64_t baud) = 0;
    // Selects a port by name; empty text deselects.
    virtual void set_port(const std::string& port) = 0;
    virtual bool is_connected() const = 0;
    // Waits on the serial thread's connected_event; true when it is set.
    virtual bool wait_connected(std::chrono::nanoseconds timeout) = 0;
    // Goes up by one on every successful open, so a port switched while we
    // were busy is noticed even when both ports look "connected".
    virtual std::uint64_t open_generation() const = 0;
};

// The link over the real serial thread; the thread must outlive it.
std::unique_ptr<SerialLink> make_serial_link(SerialThread& serial);

}  // namespace korvi
