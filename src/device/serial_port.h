#pragma once
// The serial-port seam. One interface, one error kind, one backend per
// platform (termios on POSIX, Win32 on Windows), chosen by CMake.
//
// Contract shared by every backend:
// - reads never wait: read() returns what has already arrived (possibly 0 bytes);
// - write_all() writes the whole buffer or fails; it gives up after its
//   time-out, so a device that stops reading cannot hang the caller;
// - interrupted system calls are retried;
// - flush(), set_baud() and discard_input() may run on one thread while another
//   thread reads and writes the same open port;
// - every error text carries the operating system's reason (strerror text and errno).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvi {

struct SerialError {
    std::string text;
};

// A value or the port's error.
template <class T>
class SerialResult {
public:
    SerialResult(T value) : v_(std::move(value)) {}
    SerialResult(SerialError error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const SerialError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, SerialError> v_;
};
using SerialStatus = SerialResult<std::monostate>;
inline SerialStatus serial_ok() { return SerialStatus(std::monostate{}); }

// Wakes a thread that waits on a port (SerialPort::wait_readable) from any
// other thread. notify() may be called any number of times before the waiter
// runs; one wake-up consumes them all.
class PortWaker {
public:
    PortWaker();
    ~PortWaker();
    PortWaker(const PortWaker&) = delete;
    PortWaker& operator=(const PortWaker&) = delete;

    void notify();
    // Empties pending notifications; the waiter calls it after waking.
    void drain();
    // The readable end for the POSIX backend's poll(); -1 where unsupported.
    int native_handle() const { return read_fd_; }

private:
    int read_fd_ = -1;
    int write_fd_ = -1;
};

enum class WaitResult { ready, woken, timed_out };

class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual const std::string& name() const = 0;
    virtual bool is_open() const = 0;

    // Bytes received and not yet read.
    virtual SerialResult<std::size_t> bytes_waiting() = 0;
    // Reads up to out.size() bytes that have already arrived; never waits.
    virtual SerialResult<std::size_t> read(std::span<std::uint8_t> out) = 0;
    // Writes all of data, or fails after `timeout` (a port error).
    virtual SerialStatus write_all(std::span<const std::uint8_t> data, std::chrono::nanoseconds timeout) = 0;
    // Waits until the output has been sent.
    virtual SerialStatus flush() = 0;
    virtual SerialStatus set_baud(std::int64_t baud) = 0;
    // Drops what the driver has received and not yet handed out.
    virtual SerialStatus discard_input() = 0;
    // Idempotent; never fails loudly.
    virtual void close() = 0;

    // Waits until input is waiting, the waker is notified or the time-out
    // passes. A hang-up or device error is reported as the port's error.
    // Backends without a readiness wait sleep in short steps instead.
    virtual SerialResult<WaitResult> wait_readable(std::chrono::nanoseconds timeout, const PortWaker& waker) = 0;
};

// Opens a port by name at a baud rate: raw mode, exclusive, non-blocking reads.
using PortOpener = std::function<SerialResult<std::unique_ptr<SerialPort>>(const std::string& name, std::int64_t baud)>;

// The platform backend.
SerialResult<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name, std::int64_t baud);
PortOpener system_port_opener();

struct PortInfo {
    std::string device;       // "/dev/ttyUSB0", "COM3"
    std::string description;  // may be empty
};

// Lists the system's serial ports; injectable so that callers can be tested.
using PortLister = std::function<std::vector<PortInfo>()>;

// The system's ports: libserialport's list on POSIX, the registry's COM ports
// on Windows (empty list when enumeration fails).
std::vector<PortInfo> list_system_ports();
PortLister system_port_lister();

}  // namespace korvi
