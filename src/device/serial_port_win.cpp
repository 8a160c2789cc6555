// Windows backend over libserialport (COM ports).
// What it does: raw 8N1, no flow control, non-blocking reads, bounded
// writes. What it does not do: wake-ups from PortWaker; the readiness wait
// polls the driver in 1 ms steps instead.
#ifdef _WIN32
#include <libserialport.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "device/serial_port.h"
#include "util/clock.h"

namespace korvi {

namespace {

SerialError sp_error(const std::string& what, sp_return code) {
    std::string text = what + ": ";
    if (code == SP_ERR_FAIL) {
        char* msg = sp_last_error_message();
        text += msg ? msg : "system error";
        text += " (error " + std::to_string(sp_last_error_code()) + ")";
        sp_free_error_message(msg);
    } else if (code == SP_ERR_ARG) {
        text += "invalid argument";
    } else if (code == SP_ERR_MEM) {
        text += "out of memory";
    } else {
        text += "not supported";
    }
    return SerialError{text};
}

class WinSerialPort final : public SerialPort {
public:
    WinSerialPort(std::string name, sp_port* port) : name_(std::move(name)), port_(port) {}
    ~WinSerialPort() override { close(); }

    const std::string& name() const override { return name_; }
    bool is_open() const override { return open_.load(); }

    SerialResult<std::size_t> bytes_waiting() override {
        if (!open_) return SerialError{"port not open"};
        const int n = sp_input_waiting(port_);
        if (n < 0) return sp_error("bytes waiting on " + name_, static_cast<sp_return>(n));
        return static_cast<std::size_t>(n);
    }

    SerialResult<std::size_t> read(std::span<std::uint8_t> out) override {
        if (!open_) return SerialError{"port not open"};
        const int n = sp_nonblocking_read(port_, out.data(), out.size());
        if (n < 0) return sp_error("read from " + name_, static_cast<sp_return>(n));
        return static_cast<std::size_t>(n);
    }

    SerialStatus write_all(std::span<const std::uint8_t> data, std::chrono::nanoseconds timeout) override {
        if (!open_) return SerialError{"port not open"};
        const auto ms = static_cast<unsigned>(std::max<std::int64_t>(1, timeout.count() / 1'000'000));
        const int n = sp_blocking_write(port_, data.data(), data.size(), ms);
        if (n < 0) return sp_error("write to " + name_, static_cast<sp_return>(n));
        if (static_cast<std::size_t>(n) != data.size()) return SerialError{"write to " + name_ + " timed out: device is not reading"};
        return serial_ok();
    }

    SerialStatus flush() override {
        if (!open_) return SerialError{"port not open"};
        if (const sp_return r = sp_drain(port_); r != SP_OK) return sp_error("flush " + name_, r);
        return serial_ok();
    }

    SerialStatus set_baud(std::int64_t baud) override {
        if (!open_) return SerialError{"port not open"};
        if (baud <= 0 || baud > 0x7FFFFFFF) return SerialError{"set baud on " + name_ + ": invalid rate"};
        if (const sp_return r = sp_set_baudrate(port_, static_cast<int>(baud)); r != SP_OK) return sp_error("set baud on " + name_, r);
        return serial_ok();
    }

    SerialStatus discard_input() override {
        if (!open_) return SerialError{"port not open"};
        if (const sp_return r = sp_flush(port_, SP_BUF_INPUT); r != SP_OK) return sp_error("discard input of " + name_, r);
        return serial_ok();
    }

    void close() override {
        if (!open_.exchange(false)) return;
        sp_close(port_);
        sp_free_port(port_);
    }

    SerialResult<WaitResult> wait_readable(std::chrono::nanoseconds timeout, const PortWaker&) override {
        auto n = bytes_waiting();
        if (!n.ok()) return n.error();
        if (n.value() > 0) return WaitResult::ready;
        // One short step: requests of other threads are seen within it.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(timeout, std::chrono::milliseconds(1)));
        return WaitResult::woken;
    }

private:
    std::string name_;
    sp_port* port_;
    std::atomic<bool> open_{true};
};

}  // namespace

PortWaker::PortWaker() = default;
PortWaker::~PortWaker() = default;
void PortWaker::notify() {}
void PortWaker::drain() {}

SerialResult<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name, std::int64_t baud) {
    if (name.empty()) return SerialError{"could not open port: no port name"};
    if (baud <= 0 || baud > 0x7FFFFFFF) return SerialError{"could not open port " + name + ": invalid rate"};
    sp_port* port = nullptr;
    if (const sp_return r = sp_get_port_by_name(name.c_str(), &port); r != SP_OK) return sp_error("could not open port " + name, r);
    if (const sp_return r = sp_open(port, SP_MODE_READ_WRITE); r != SP_OK) {
        auto err = sp_error("could not open port " + name, r);
        sp_free_port(port);
        return err;
    }
    sp_return r = sp_set_baudrate(port, static_cast<int>(baud));
    if (r == SP_OK) r = sp_set_bits(port, 8);
    if (r == SP_OK) r = sp_set_parity(port, SP_PARITY_NONE);
    if (r == SP_OK) r = sp_set_stopbits(port, 1);
    if (r == SP_OK) r = sp_set_flowcontrol(port, SP_FLOWCONTROL_NONE);
    if (r != SP_OK) {
        auto err = sp_error("could not open port " + name + ": configure", r);
        sp_close(port);
        sp_free_port(port);
        return err;
    }
    return std::unique_ptr<SerialPort>(std::make_unique<WinSerialPort>(name, port));
}

}  // namespace korvi
#endif
