// POSIX termios backend: real serial ports and pseudo-terminals alike.
// What it does: raw 8N1 with every translation off, exclusive open (TIOCEXCL
// and an flock), hang-up on close (HUPCL), non-blocking reads, bounded
// writes, readiness waits with poll().
// What it does not do: flow control, modem lines, parity other than none.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "device/serial_port.h"
#include "util/clock.h"

namespace korvi {

#ifdef __linux__
namespace detail {
int linux_set_baud(int fd, std::int64_t baud);
}
#endif

namespace {

std::string os_reason(int err) { return std::string(std::strerror(err)) + " (errno " + std::to_string(err) + ")"; }

SerialError os_error(const std::string& what, int err) { return SerialError{what + ": " + os_reason(err)}; }

#ifndef __linux__
bool baud_constant(std::int64_t baud, speed_t& out) {
    struct Row {
        std::int64_t rate;
        speed_t code;
    };
    static const Row rows[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
                               {230400, B230400}};
    for (const auto& r : rows)
        if (r.rate == baud) {
            out = r.code;
            return true;
        }
    return false;
}
#endif

// 0 on success, else errno (EINVAL for a rate this system cannot set).
int apply_baud(int fd, std::int64_t baud) {
    if (baud <= 0 || baud > 0x7FFFFFFF) return EINVAL;
#ifdef __linux__
    return detail::linux_set_baud(fd, baud);
#else
    speed_t code;
    if (!baud_constant(baud, code)) return EINVAL;
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) return errno;
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return errno;
    return 0;
#endif
}

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~PosixSerialPort() override { close(); }

    const std::string& name() const override { return name_; }
    bool is_open() const override { return fd_.load() >= 0; }

    SerialResult<std::size_t> bytes_waiting() override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        int n = 0;
        if (ioctl(fd, FIONREAD, &n) != 0) return os_error("bytes waiting on " + name_, errno);
        return static_cast<std::size_t>(n < 0 ? 0 : n);
    }

    SerialResult<std::size_t> read(std::span<std::uint8_t> out) override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        if (out.empty()) return std::size_t{0};
        for (;;) {
            const ssize_t n = ::read(fd, out.data(), out.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return std::size_t{0};
            return os_error("read from " + name_, errno);
        }
    }

    SerialStatus write_all(std::span<const std::uint8_t> data, std::chrono::nanoseconds timeout) override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        const auto& clock = util::steady_clock();
        const std::int64_t deadline = clock.now_ns() + timeout.count();
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return os_error("write to " + name_, errno);
            // The driver's buffer is full: wait for room, but not for ever.
            const std::int64_t left = deadline - clock.now_ns();
            if (left <= 0) return SerialError{"write to " + name_ + " timed out: device is not reading"};
            pollfd p{fd, POLLOUT, 0};
            const int ms = static_cast<int>(std::min<std::int64_t>(left / 1'000'000 + 1, 100));
            const int r = ::poll(&p, 1, ms);
            if (r < 0 && errno != EINTR) return os_error("write to " + name_, errno);
            if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return SerialError{"write to " + name_ + ": device disconnected"};
        }
        return serial_ok();
    }

    SerialStatus flush() override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        // Poll the output queue instead of tcdrain(): a stuck device must not
        // hold the caller (and with it _baud_lock) for ever.
        const auto& clock = util::steady_clock();
        const std::int64_t deadline = clock.now_ns() + util::seconds_to_ns(1.0);
        for (;;) {
            int pending = 0;
            if (ioctl(fd, TIOCOUTQ, &pending) != 0) {
                if (tcdrain(fd) != 0) return os_error("flush " + name_, errno);
                return serial_ok();
            }
            if (pending <= 0) return serial_ok();
            if (clock.now_ns() >= deadline) return SerialError{"flush " + name_ + " timed out"};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    SerialStatus set_baud(std::int64_t baud) override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        if (const int err = apply_baud(fd, baud); err != 0) return os_error("set baud " + std::to_string(baud) + " on " + name_, err);
        return serial_ok();
    }

    SerialStatus discard_input() override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        if (tcflush(fd, TCIFLUSH) != 0) return os_error("discard input of " + name_, errno);
        return serial_ok();
    }

    void close() override {
        const int fd = fd_.exchange(-1);
        if (fd < 0) return;
        // Exclusive mode outlives our descriptor while anyone else holds the
        // tty open; lift it so the next open of the same port works.
        ioctl(fd, TIOCNXCL);
        ::close(fd);
    }

    SerialResult<WaitResult> wait_readable(std::chrono::nanoseconds timeout, const PortWaker& waker) override {
        const int fd = fd_.load();
        if (fd < 0) return SerialError{"port not open"};
        pollfd p[2] = {{fd, POLLIN, 0}, {waker.native_handle(), POLLIN, 0}};
        const nfds_t n = waker.native_handle() >= 0 ? 2 : 1;
        const int ms = static_cast<int>(std::max<std::int64_t>(0, (timeout.count() + 999'999) / 1'000'000));
        const int r = ::poll(p, n, ms);
        if (r < 0) {
            if (errno == EINTR) return WaitResult::woken;
            return os_error("wait on " + name_, errno);
        }
        if (r == 0) return WaitResult::timed_out;
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            // A hang-up with data still queued: hand the data out first.
            if ((p[0].revents & POLLIN) && !(p[0].revents & POLLNVAL)) {
                int waiting = 0;
                if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) return WaitResult::ready;
            }
            return SerialError{"device disconnected: " + name_};
        }
        if (p[0].revents & POLLIN) return WaitResult::ready;
        return WaitResult::woken;
    }

private:
    std::string name_;
    std::atomic<int> fd_;
};

}  // namespace

PortWaker::PortWaker() {
    int fds[2];
    if (::pipe(fds) == 0) {
        for (const int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        read_fd_ = fds[0];
        write_fd_ = fds[1];
    }
}

PortWaker::~PortWaker() {
    if (read_fd_ >= 0) ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
}

void PortWaker::notify() {
    if (write_fd_ < 0) return;
    const std::uint8_t b = 1;
    // A full pipe already means "wake up"; nothing to retry.
    [[maybe_unused]] const ssize_t n = ::write(write_fd_, &b, 1);
}

void PortWaker::drain() {
    if (read_fd_ < 0) return;
    std::uint8_t buf[64];
    while (::read(read_fd_, buf, sizeof buf) > 0) {
    }
}

SerialResult<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name, std::int64_t baud) {
    if (name.empty()) return SerialError{"could not open port: no port name"};
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return os_error("could not open port " + name, errno);

    auto fail = [&](const std::string& what) -> SerialResult<std::unique_ptr<SerialPort>> {
        const int err = errno;
        ::close(fd);
        return os_error("could not open port " + name + ": " + what, err);
    };
    if (::isatty(fd) != 1) return fail("not a terminal");
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) return fail("exclusive access");
    // TIOCEXCL does not stop a privileged opener, and two openers can both get
    // past it before either sets it; the lock settles the race. It goes with
    // the descriptor, so a crashed holder never leaves the port locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            return SerialError{"could not open port " + name + ": port is in use by another program (errno " +
                               std::to_string(EWOULDBLOCK) + ")"};
        }
        return fail("lock");
    }

    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) return fail("get attributes");
    cfmakeraw(&tio);
    // HUPCL on: the modem lines drop when the port is closed, so a device that
    // watches DTR sees the host go away (and a crash closes the port the same way).
    tio.c_cflag |= CLOCAL | CREAD | HUPCL;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;  // read time-out 0: return at once with what has arrived
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail("set raw mode");
    if (const int err = apply_baud(fd, baud); err != 0) {
        errno = err;
        return fail("set baud " + std::to_string(baud));
    }
    return std::unique_ptr<SerialPort>(std::make_unique<PosixSerialPort>(name, fd));
}

}  // namespace korvi
