#pragma once
// The system calls behind the uinput backend, as a seam: the real one on
// Linux, a recording one in tests. Failures come back as negative errno
// values (or nothing), never as exceptions.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvi {

struct NodeStatus {
    std::uint32_t mode = 0;  // st_mode, file type bits included
    std::uint32_t gid = 0;
};

class UinputSys {
public:
    virtual ~UinputSys() = default;

    // Why the device-control plumbing is missing in this build; nothing when it is there.
    virtual std::optional<std::string> plumbing_error() { return std::nullopt; }
    // open(path, write-only | non-blocking): the descriptor, or -errno.
    virtual int open_write_nonblock(const std::string& path) = 0;
    // ioctl(fd, request, value) with a plain integer argument: >= 0, or -errno.
    virtual int ioctl_int(int fd, unsigned long request, int value) = 0;
    // ioctl(fd, request) without an argument: >= 0, or -errno.
    virtual int ioctl_none(int fd, unsigned long request) = 0;
    // write(fd, bytes): the count written (possibly short), or -errno.
    virtual long write(int fd, std::span<const std::uint8_t> bytes) = 0;
    // close(fd): 0, or -errno.
    virtual int close(int fd) = 0;
    // stat(path), following links; nothing when the status cannot be read.
    virtual std::optional<NodeStatus> stat(const std::string& path) = 0;
    // access(path, W_OK): whether this process may write to the path.
    virtual bool can_write(const std::string& path) = 0;
    // The name of a group id in the system's group database; nothing when it has no entry.
    virtual std::optional<std::string> group_name(std::uint32_t gid) = 0;
    // Whether the package's udev rule for the node lies where udev reads rules.
    virtual bool access_rule_installed() = 0;
    // Waits while a freshly created device settles.
    virtual void settle(std::chrono::nanoseconds wait) = 0;
};

// The operating system's calls. Only on Linux builds.
UinputSys& real_uinput_sys();

// The file name the package gives its udev rule, which access_rule_installed
// looks for. Only on Linux builds.
std::string_view uinput_rule_name();

// "[Errno 13] Permission denied": what user-facing texts show of an OS error.
std::string os_error_text(int err);

}  // namespace korvi
