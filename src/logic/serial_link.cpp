/*
 * Adapts a SerialThread to the SerialLink interface by forwarding each call, and builds that
 * adapter behind a unique_ptr.
 */
#include "logic/serial_link.h"

#include "device/serial_thread.h"

namespace korvi {

namespace {

template <class S>
std::uint64_t generation_of(const S& serial) {
    // Picked at compile time, so a SerialThread without open_generation() still compiles and
    // reports generation 0.
    if constexpr (requires { serial.open_generation(); })
        return serial.open_generation();
    else
        return 0;  // no counter: a port switch is seen only through is_connected
}

class SerialThreadLink final : public SerialLink {
public:
    explicit SerialThreadLink(SerialThread& serial) : serial_(serial) {}
    void send_raw(std::vector<std::uint8_t> frame) override { serial_.send_raw(std::move(frame)); }
    bool set_baud(std::int64_t baud) override { return serial_.set_baud(baud); }
    void set_port(const std::string& port) override { serial_.set_port(port); }
    bool is_connected() const override { return serial_.is_connected(); }
    // This waits on the thread's connected_event rather than polling is_connected.
    bool wait_connected(std::chrono::nanoseconds timeout) override { return serial_.connected_event.wait(timeout); }
    std::uint64_t open_generation() const override { return generation_of(serial_); }

private:
    SerialThread& serial_;
};

}  // namespace

std::unique_ptr<SerialLink> make_serial_link(SerialThread& serial) {
    // The link holds a reference, so `serial` must outlive it.
    return std::make_unique<SerialThreadLink>(serial);
}

}  // namespace korvi
