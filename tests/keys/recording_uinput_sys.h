/*
 * Stands in for the uinput system calls in tests without touching any file or device. Its methods
 * answer from public fields a test sets beforehand. open, ioctl, write, close and settle also
 * append a text line to `calls`, so a test can assert the exact order of calls. stat takes queued
 * answers from `node_then` before falling back to `node`, which lets a test script how the device
 * node changes between checks.
 */
#pragma once
// A uinput system-call seam that touches nothing and records every call.
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keys/uinput_sys.h"

namespace korvi::testing {

class RecordingUinputSys final : public UinputSys {
public:
    // Answers; change them before the call under test.
    std::optional<std::string> plumbing;
    int open_result = 7;                      // descriptor, or -errno
    // A request fails only when it equals fail_request, and then returns the negated errno
    // (fail_errno 5 gives -5). With both fields left at 0 every ioctl returns 0.
    unsigned long fail_request = 0;           // this ioctl request fails ...
    int fail_errno = 0;                       // ... with this errno
    std::function<long(std::size_t size)> write_result;  // default: everything written
    std::optional<NodeStatus> node;           // stat of /dev/uinput
    std::vector<std::optional<NodeStatus>> node_then;  // answered first, one per stat, before `node`
    bool writable = false;
    std::map<std::uint32_t, std::string> groups;
    bool rule_installed = false;

    // One line per recorded call, such as "write 7 16" for a 16-byte write to the default
    // descriptor 7. Tests compare these strings, so their formats matter.
    std::vector<std::string> calls;
    // A copy of every buffer handed to write, in call order, kept whatever write_result reports.
    std::vector<std::vector<std::uint8_t>> writes;

    std::optional<std::string> plumbing_error() override { return plumbing; }
    int open_write_nonblock(const std::string& path) override {
        calls.push_back("open " + path);
        return open_result;
    }
    int ioctl_int(int fd, unsigned long request, int value) override {
        calls.push_back("ioctl " + std::to_string(fd) + " " + hex(request) + " " + std::to_string(value));
        return request == fail_request ? -fail_errno : 0;
    }
    int ioctl_none(int fd, unsigned long request) override {
        calls.push_back("ioctl " + std::to_string(fd) + " " + hex(request));
        return request == fail_request ? -fail_errno : 0;
    }
    long write(int fd, std::span<const std::uint8_t> bytes) override {
        calls.push_back("write " + std::to_string(fd) + " " + std::to_string(bytes.size()));
        writes.emplace_back(bytes.begin(), bytes.end());
        // Without write_result the full size is reported as written; with it, the test decides,
        // for example a short write or a negative errno.
        return write_result ? write_result(bytes.size()) : static_cast<long>(bytes.size());
    }
    int close(int fd) override {
        calls.push_back("close " + std::to_string(fd));
        return 0;
    }
    std::optional<NodeStatus> stat(const std::string&) override {
        // Queued answers are served oldest first, one per call. Once the queue is empty, every
        // later stat returns `node`.
        if (node_then.empty()) return node;
        const auto answer = node_then.front();
        node_then.erase(node_then.begin());
        return answer;
    }
    bool can_write(const std::string&) override { return writable; }
    std::optional<std::string> group_name(std::uint32_t gid) override {
        const auto it = groups.find(gid);
        if (it == groups.end()) return std::nullopt;
        return it->second;
    }
    bool access_rule_installed() override { return rule_installed; }
    void settle(std::chrono::nanoseconds wait) override { calls.push_back("settle " + std::to_string(wait.count())); }

    // Formats a request in lower-case hex with a 0x prefix, so 255 becomes "0xff". The 32-byte
    // buffer fits any unsigned long in this form.
    static std::string hex(unsigned long v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%lx", v);
        return buf;
    }
};

}  // namespace korvi::testing
