#pragma once
// Linux backend: a virtual keyboard on /dev/uinput. Its events enter at the
// kernel's input layer, so X11, Wayland and the console all see a real
// keyboard. It does not grant itself access to the node: when access is
// missing it explains the fix, read off the node as it actually is.
//
// Locking: _uinput_lock guards creation, destruction and every write to the
// device. Callers of press/release may hold their own lock (the key-binding
// engine does); nothing here calls back out, so that order is never reversed.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "keys/injector.h"
#include "keys/uinput_sys.h"

namespace korvi {

// The user-facing text of a failed open of the device node, from errno.
std::string _describe_open_error(int err);

class LinuxInjector final : public Injector {
public:
    explicit LinuxInjector(UinputSys& sys) : sys_(sys) {}
    ~LinuxInjector() override;
    LinuxInjector(const LinuxInjector&) = delete;
    LinuxInjector& operator=(const LinuxInjector&) = delete;

    bool is_supported() override;
    bool open_backend() override { return _open_uinput(); }
    void close_backend() override { _close_uinput(); }
    bool press(std::string_view name) override { return _send_linux(name, false); }
    bool release(std::string_view name) override { return _send_linux(name, true); }
    std::string backend_label() override { return "uinput"; }
    std::string platform_overview() override;
    std::string platform_note() override;
    HintLines platform_hint_lines() override;

    // Creates the virtual keyboard; true once it takes keys. A second call while it exists creates nothing.
    bool _open_uinput();
    // Destroys the virtual keyboard; nothing happens when none exists.
    void _close_uinput();
    // One key event plus its sync report; true when both were written in full.
    bool _send_linux(std::string_view name, bool key_up);
    // The node's group name (empty unless it is a plain, non-root group name)
    // and its permission bits; empty group and no mode when the node cannot be examined.
    std::pair<std::string, std::optional<unsigned>> _uinput_owner();

    // The text of the last failed creation; empty after a success.
    std::string uinput_error() const;
    bool device_open() const { return _uinput_fd.load(std::memory_order_acquire) >= 0; }

private:
    void set_error(std::string text);
    bool node_exists();

    UinputSys& sys_;
    std::mutex _uinput_lock;
    // The virtual keyboard's descriptor, -1 for none. Written under _uinput_lock,
    // read without it by is_supported.
    std::atomic<int> _uinput_fd{-1};
    // Its own small lock, so platform_note never waits behind a creation's settle time.
    mutable std::mutex error_lock_;
    std::string _uinput_error;
};

}  // namespace korvi
