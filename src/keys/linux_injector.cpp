/*
 * Drives a uinput virtual keyboard. _open_uinput checks the kernel plumbing, opens the node,
 * registers the key event type and every code from linux_key_codes, writes the device description,
 * creates the device, waits for it to settle and only then publishes the descriptor. _send_linux
 * maps a key name to its code and writes a key event and a sync report in one write, under
 * _uinput_lock, the lock that opening and closing also hold, so a send never races a close. The
 * descriptor is -1 while closed. The last error text sits under its own lock, and the note and
 * hint functions turn it and a stat of the node into user guidance.
 */
#include "keys/linux_injector.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "keys/key_table.h"
#include "keys/uinput_records.h"
#include "util/debug.h"
#include "util/groups.h"
#include "keys/log_tag.h"

namespace korvi {

namespace {


// Built on first use and kept for the program's lifetime, so the returned reference never dangles.
const std::string& uinput_path() {
    static const std::string path(UINPUT_PATH);
    return path;
}

std::string missing_node_text() { return uinput_path() + " does not exist \u2014 the uinput kernel module is not loaded."; }

std::string not_allowed_text() { return "Korvi is not allowed to open " + uinput_path() + "."; }

// Formats a permission value in octal: 0660 gives "660".
std::string octal(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%o", value);
    return buf;
}

}  // namespace

// Expects a positive errno: EACCES or EPERM means no permission, ENOENT a missing node, anything
// else the generic text with the system's message.
std::string _describe_open_error(int err) {
    if (err == EACCES || err == EPERM) return not_allowed_text();
    if (err == ENOENT) return missing_node_text();
    return "Could not open " + uinput_path() + ": " + os_error_text(err);
}

LinuxInjector::~LinuxInjector() { _close_uinput(); }

std::string LinuxInjector::uinput_error() const {
    std::lock_guard<std::mutex> hold(error_lock_);
    return _uinput_error;
}

void LinuxInjector::set_error(std::string text) {
    std::lock_guard<std::mutex> hold(error_lock_);
    _uinput_error = std::move(text);
}

bool LinuxInjector::node_exists() { return sys_.stat(uinput_path()).has_value(); }

// True once the device is open, whatever the node's permissions are now.
bool LinuxInjector::is_supported() { return device_open() || sys_.can_write(uinput_path()); }

bool LinuxInjector::_open_uinput() {
    std::lock_guard<std::mutex> hold(_uinput_lock);
    // A second open while the device is up changes nothing and reports success.
    if (_uinput_fd.load(std::memory_order_acquire) >= 0) return true;

    if (const auto plumbing = sys_.plumbing_error()) {
        set_error("Kernel input support is unavailable: " + *plumbing);
        _dbg_inject("uinput plumbing failed: " + *plumbing);
        return false;
    }

    // A negative result carries the negated errno, which is why -fd is passed on below.
    const int fd = sys_.open_write_nonblock(uinput_path());
    if (fd < 0) {
        set_error(_describe_open_error(-fd));
        _dbg_inject("open(" + uinput_path() + ") failed: " + os_error_text(-fd));
        return false;
    }

    // The set-up steps, in order; the first failure gives its reason.
    const auto setup = [&]() -> std::optional<std::string> {
        if (int r = sys_.ioctl_int(fd, UI_SET_EVBIT_REQ, EV_KEY_TYPE); r < 0) return os_error_text(-r);
        for (std::uint16_t code : linux_key_codes()) {
            if (int r = sys_.ioctl_int(fd, UI_SET_KEYBIT_REQ, code); r < 0) return os_error_text(-r);
        }
        const UinputUserDevBytes dev = encode_uinput_user_dev();
        const long written = sys_.write(fd, dev);
        if (written < 0) return os_error_text(static_cast<int>(-written));
        // A partial description would create a device with a garbled name or id.
        if (static_cast<std::size_t>(written) != dev.size()) {
            return "short write (" + std::to_string(written) + " of " + std::to_string(dev.size()) + " bytes)";
        }
        if (int r = sys_.ioctl_none(fd, UI_DEV_CREATE_REQ); r < 0) return os_error_text(-r);
        return std::nullopt;
    }();
    // The descriptor is closed on any set-up failure, and _uinput_fd stays -1.
    if (setup) {
        set_error("Could not create the virtual keyboard: " + *setup);
        _dbg_inject("uinput setup failed: " + *setup);
        sys_.close(fd);
        return false;
    }

    // The wait runs with _uinput_lock held, so a send issued meanwhile blocks until the device is
    // published.
    sys_.settle(std::chrono::nanoseconds(static_cast<std::int64_t>(UINPUT_SETTLE_SEC * 1e9)));
    // Published only after the settle wait: sends before it would go to a device nobody listens to yet.
    _uinput_fd.store(fd, std::memory_order_release);
    // A successful open clears the error left by any earlier failure.
    set_error({});
    _dbg_inject("uinput device created (fd " + std::to_string(fd) + ")");
    return true;
}

void LinuxInjector::_close_uinput() {
    std::lock_guard<std::mutex> hold(_uinput_lock);
    // exchange takes the descriptor and marks it closed in one step, so it is destroyed and closed
    // once only.
    const int fd = _uinput_fd.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    if (int r = sys_.ioctl_none(fd, UI_DEV_DESTROY_REQ); r < 0) _dbg_inject("UI_DEV_DESTROY failed: " + os_error_text(-r));
    sys_.close(fd);
}

bool LinuxInjector::_send_linux(std::string_view name, bool key_up) {
    // An unknown key name fails before any lock is taken.
    const auto code = linux_code(name);
    if (!code) return false;

    std::lock_guard<std::mutex> hold(_uinput_lock);
    const int fd = _uinput_fd.load(std::memory_order_acquire);
    if (fd < 0) return false;

    // Value 1 is a press and 0 a release.
    const InputEventBytes key = encode_input_event(EV_KEY_TYPE, *code, key_up ? 0 : 1);
    const InputEventBytes sync = encode_input_event(EV_SYN_TYPE, SYN_REPORT_CODE, 0);
    std::array<std::uint8_t, 2 * INPUT_EVENT_SIZE> buffer{};
    std::copy(key.begin(), key.end(), buffer.begin());
    std::copy(sync.begin(), sync.end(), buffer.begin() + INPUT_EVENT_SIZE);

    const long written = sys_.write(fd, buffer);
    if (written < 0) {
        _dbg_inject("write failed for " + std::string(name) + ": " + os_error_text(static_cast<int>(-written)));
        return false;
    }
    // A key event without its sync report is not delivered as sent: count it as failed.
    if (static_cast<std::size_t>(written) != buffer.size()) {
        _dbg_inject("write failed for " + std::string(name) + ": short write (" + std::to_string(written) + " of " +
             std::to_string(buffer.size()) + " bytes)");
        return false;
    }
    return true;
}

std::pair<std::string, std::optional<unsigned>> LinuxInjector::_uinput_owner() {
    // A failed stat gives no group and no mode, which the hint reports as "cannot be read".
    const auto status = sys_.stat(uinput_path());
    if (!status) return {std::string(), std::nullopt};
    std::string group;
    // Root (gid 0) is never a group to join, and only a plain name may go into the command we print.
    if (status->gid != 0) {
        // A group name that plain_group_name rejects is left out, so it never reaches a printed
        // command.
        if (auto name = sys_.group_name(status->gid); name && util::plain_group_name(*name)) group = std::move(*name);
    }
    // Keeps the permission bits only: a character device's st_mode of 020660 gives 0660.
    return {group, static_cast<unsigned>(status->mode & 0777u)};
}

std::string LinuxInjector::platform_overview() {
    return "Keybindings send keystrokes through a virtual keyboard on /dev/uinput, so they reach X11, Wayland and the "
           "console alike. Korvi needs permission to open that device, which the .deb and AUR packages set up with a "
           "udev rule.";
}

std::string LinuxInjector::platform_note() {
    if (is_supported()) return {};
    // Precedence: the last open error, then a missing node, then a lack of permission.
    if (std::string error = uinput_error(); !error.empty()) return error;
    if (!node_exists()) return missing_node_text();
    return not_allowed_text();
}

HintLines LinuxInjector::platform_hint_lines() {
    using Kind = HintLine::Kind;
    if (is_supported()) return {};
    if (!node_exists()) {
        return {{Kind::text, "Load the uinput kernel module, then restart Korvi:"}, {Kind::cmd, "sudo modprobe uinput"}};
    }
    const auto [group, mode] = _uinput_owner();
    // 020 is the group-write bit: 0660 has it, so joining the owning group is offered; 0600 lacks
    // it, so the chgrp/chmod route below is offered instead.
    if (mode && (*mode & 020u) && !group.empty()) {
        return {{Kind::text, "Add your user to the '" + group + "' group, then reboot:"},
                {Kind::cmd, "sudo usermod -aG " + group + " $USER"},
                {Kind::text, "Installing the .deb or AUR package sets this up for you."}};
    }
    std::string description;
    // The mode is absent only when stat failed, the group is empty when it is root or could not be
    // used.
    if (!mode) {
        description = "cannot be read";
    } else if (!group.empty()) {
        description = "is group " + group + " mode " + octal(*mode);
    } else {
        description = "is mode " + octal(*mode);
    }
    const std::string& path = uinput_path();
    HintLines lines{
        {Kind::text, path + " " + description + ", which no group can write to, so joining a group will not help."},
        {Kind::text, "Grant access until the next reboot with:"},
        {Kind::cmd, "sudo chgrp input " + path + " && sudo chmod g+w " + path},
        {Kind::text, "Installing the .deb or AUR package adds a udev rule that does this permanently."}};
    // The package is installed, and its rule grants the node at login: the
    // session that was open during the install has not had it yet.
    if (sys_.access_rule_installed())
        lines.push_back({Kind::text, "That rule is installed here: access comes with your next login, so log out "
                                     "and back in once."});
    // Empty is never returned here; callers get the empty list only from the supported case above.
    return lines;
}

}  // namespace korvi
