// Windows backend: a COM port through Win32 (CreateFile, the DCB and the
// COMMTIMEOUTS). What it does: raw 8N1, no flow control, reads that return
// at once with what has arrived, writes bounded by their time-out. What it
// does not do: wake-ups from PortWaker; the readiness wait polls the driver in
// 1 ms steps instead.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "device/com_ports.h"
#include "device/serial_port.h"
#include "util/wide_text.h"

namespace korvi {

namespace {

// The system's own text for an error code, as "Access is denied. (error 5)".
std::string os_reason(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its pointer
    // through the lpBuffer argument, hence the cast of &text. LocalFree must release it.
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 && text ? util::narrow({text, n}) : std::string();
    if (text) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    // If the system has no text for the code, a fixed phrase stands in, so the code number always
    // follows some words.
    if (out.empty()) out = "system error";
    return out + " (error " + std::to_string(code) + ")";
}

SerialError last_error(const std::string& what) { return SerialError{what + ": " + os_reason(::GetLastError())}; }

// Keeps rates within 1..2^31-1, so the DWORD casts in configure and set_baud keep the value
// unchanged.
bool valid_baud(std::int64_t baud) { return baud > 0 && baud <= 0x7FFFFFFF; }

// Raw 8N1 without flow control; DTR and RTS up, as a terminal program leaves them.
bool configure(HANDLE h, std::int64_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // The current state is read first, so every DCB field not set below keeps the driver's value.
    if (!::GetCommState(h, &dcb)) return false;
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // With fAbortOnError set, the driver would fail reads and writes after a line error until
    // ClearCommError is called. It is off, so such errors do not stop I/O.
    dcb.fAbortOnError = FALSE;
    return ::SetCommState(h, &dcb) != 0;
}

// Reads return at once with what has arrived; a write gives up after `write_ms`.
bool set_timeouts(HANDLE h, DWORD write_ms) {
    COMMTIMEOUTS t{};
    // MAXDWORD interval with zero read multiplier and zero read constant makes ReadFile return at
    // once with whatever is buffered, possibly 0 bytes.
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    // Only a constant total write time-out is used, so a write of any length gets the same bound.
    t.WriteTotalTimeoutConstant = write_ms;
    return ::SetCommTimeouts(h, &t) != 0;
}

class WinSerialPort final : public SerialPort {
public:
    WinSerialPort(std::string name, HANDLE handle) : name_(std::move(name)), handle_(handle) {}
    ~WinSerialPort() override { close(); }

    const std::string& name() const override { return name_; }
    bool is_open() const override { return open_.load(); }

    SerialResult<std::size_t> bytes_waiting() override {
        if (!open_) return SerialError{"port not open"};
        DWORD errors = 0;
        COMSTAT stat{};
        // ClearCommError also clears the port's error flags. cbInQue is the count of received
        // bytes not yet read.
        if (!::ClearCommError(handle_, &errors, &stat)) return last_error("bytes waiting on " + name_);
        return static_cast<std::size_t>(stat.cbInQue);
    }

    SerialResult<std::size_t> read(std::span<std::uint8_t> out) override {
        if (!open_) return SerialError{"port not open"};
        if (out.empty()) return std::size_t{0};
        DWORD got = 0;
        // Capped at 2^30 so the DWORD cast cannot truncate; a larger span simply gets a short
        // read.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
        if (!::ReadFile(handle_, out.data(), want, &got, nullptr)) return last_error("read from " + name_);
        return static_cast<std::size_t>(got);
    }

    SerialStatus write_all(std::span<const std::uint8_t> data, std::chrono::nanoseconds timeout) override {
        if (!open_) return SerialError{"port not open"};
        // Nanoseconds become whole milliseconds, with at least 1 so the time-out never becomes
        // zero, which would leave writes unbounded. For example, 500 µs gives 0, raised to 1, and
        // 2.5 s gives 2500.
        const auto ms = static_cast<DWORD>(std::clamp<std::int64_t>(timeout.count() / 1'000'000, 1, 0x7FFFFFFF));
        {
            std::lock_guard lock(config_mutex_);
            // Time-outs are changed only when the value differs from the last one set. The mutex
            // keeps this from interleaving with set_baud's DCB update.
            if (ms != write_ms_) {
                if (!set_timeouts(handle_, ms)) return last_error("write to " + name_);
                write_ms_ = ms;
            }
        }
        std::size_t done = 0;
        while (done < data.size()) {
            DWORD wrote = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
            if (!::WriteFile(handle_, data.data() + done, chunk, &wrote, nullptr))
                return last_error("write to " + name_);
            // A write that ends short has run into its time-out.
            if (wrote < chunk) return SerialError{"write to " + name_ + " timed out: device is not reading"};
            done += wrote;
        }
        return serial_ok();
    }

    // FlushFileBuffers waits until the driver has sent its output, with no time-out of its own.
    SerialStatus flush() override {
        if (!open_) return SerialError{"port not open"};
        if (!::FlushFileBuffers(handle_)) return last_error("flush " + name_);
        return serial_ok();
    }

    SerialStatus set_baud(std::int64_t baud) override {
        if (!open_) return SerialError{"port not open"};
        if (!valid_baud(baud)) return SerialError{"set baud on " + name_ + ": invalid rate"};
        std::lock_guard lock(config_mutex_);
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        // Read-modify-write: only the rate changes, so the raw 8N1 settings from configure stay.
        if (!::GetCommState(handle_, &dcb)) return last_error("set baud on " + name_);
        dcb.BaudRate = static_cast<DWORD>(baud);
        if (!::SetCommState(handle_, &dcb)) return last_error("set baud on " + name_);
        return serial_ok();
    }

    SerialStatus discard_input() override {
        if (!open_) return SerialError{"port not open"};
        if (!::PurgeComm(handle_, PURGE_RXCLEAR)) return last_error("discard input of " + name_);
        return serial_ok();
    }

    void close() override {
        // The exchange makes close idempotent. When several threads call it, only the first one to
        // clear the flag closes the handle.
        if (!open_.exchange(false)) return;
        ::CloseHandle(handle_);
    }

    // The waker is ignored. The wait checks the input queue once, then sleeps at most 1 ms; a 50
    // ms time-out still sleeps only 1 ms.
    SerialResult<WaitResult> wait_readable(std::chrono::nanoseconds timeout, const PortWaker&) override {
        auto n = bytes_waiting();
        if (!n.ok()) return n.error();
        if (n.value() > 0) return WaitResult::ready;
        // One short step: requests of other threads are seen within it.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(timeout, std::chrono::milliseconds(1)));
        // Reported as woken even when nothing arrived, so the caller goes round its loop again.
        // PortWaker::drain is empty here.
        return WaitResult::woken;
    }

private:
    std::string name_;
    HANDLE handle_;
    // Starts true because a WinSerialPort is built only from a handle that opened and was
    // configured.
    std::atomic<bool> open_{true};
    std::mutex config_mutex_;
    // Matches the 1000 ms that open_serial_port sets, so the first write with that time-out skips
    // SetCommTimeouts.
    DWORD write_ms_ = 1000;
};

}  // namespace

// PortWaker owns no handles here, so native_handle stays -1 and notify and drain do nothing.
PortWaker::PortWaker() = default;
PortWaker::~PortWaker() = default;
void PortWaker::notify() {}
void PortWaker::drain() {}

SerialResult<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name, std::int64_t baud) {
    if (name.empty()) return SerialError{"could not open port: no port name"};
    if (!valid_baud(baud)) return SerialError{"could not open port " + name + ": invalid rate"};
    const std::wstring path = util::widen(com_port_path(name));
    // No sharing: a port belongs to one program at a time.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error("could not open port " + name);
    // The error text is built before CloseHandle, which could otherwise replace the last error
    // code.
    if (!configure(h, baud) || !set_timeouts(h, 1000)) {
        auto err = last_error("could not open port " + name + ": configure");
        ::CloseHandle(h);
        return err;
    }
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // The port starts with both driver buffers purged, so no bytes from before this open are read
    // or sent.
    return std::unique_ptr<SerialPort>(std::make_unique<WinSerialPort>(name, h));
}

}  // namespace korvi
