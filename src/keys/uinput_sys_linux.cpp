// The real system calls of the uinput backend, and the check that our record
// encoders match the kernel's own definitions.
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <thread>

#include "keys/key_table.h"
#include "keys/linux_injector.h"
#include "keys/uinput_records.h"
#include "keys/uinput_sys.h"
#include "util/groups.h"

namespace korvi {

static_assert(sizeof(struct input_event) == INPUT_EVENT_SIZE);
static_assert(offsetof(struct input_event, type) == 2 * sizeof(long));
static_assert(offsetof(struct input_event, code) == 2 * sizeof(long) + 2);
static_assert(offsetof(struct input_event, value) == 2 * sizeof(long) + 4);
static_assert(sizeof(struct input_id) == 8);
static_assert(sizeof(struct uinput_user_dev) == UINPUT_USER_DEV_SIZE);
static_assert(UINPUT_MAX_NAME_SIZE == UINPUT_NAME_FIELD);
static_assert(offsetof(struct uinput_user_dev, id) == UINPUT_ID_OFFSET);
static_assert(offsetof(struct uinput_user_dev, ff_effects_max) == UINPUT_FF_EFFECTS_MAX_OFFSET);
static_assert(offsetof(struct uinput_user_dev, absmax) == UINPUT_ABSMAX_OFFSET);
static_assert(offsetof(struct uinput_user_dev, absmin) == UINPUT_ABSMIN_OFFSET);
static_assert(offsetof(struct uinput_user_dev, absfuzz) == UINPUT_ABSFUZZ_OFFSET);
static_assert(offsetof(struct uinput_user_dev, absflat) == UINPUT_ABSFLAT_OFFSET);
static_assert(ABS_CNT == ABS_CNT_AXES);
static_assert(UI_SET_EVBIT == UI_SET_EVBIT_REQ && UI_SET_KEYBIT == UI_SET_KEYBIT_REQ);
static_assert(UI_DEV_CREATE == UI_DEV_CREATE_REQ && UI_DEV_DESTROY == UI_DEV_DESTROY_REQ);
static_assert(EV_SYN == EV_SYN_TYPE && EV_KEY == EV_KEY_TYPE && SYN_REPORT == SYN_REPORT_CODE);
static_assert(BUS_VIRTUAL == BUS_VIRTUAL_TYPE);
static_assert(UINPUT_NAME.size() < UINPUT_MAX_NAME_SIZE);

// A few rows of the key table against the kernel's key codes, one per generated group and at its edges.
constexpr std::uint16_t table_code(std::string_view name) {
    for (const KeyRow& r : TABLE)
        if (r.name == name) return r.linux_code.value_or(0);
    return 0;
}
static_assert(table_code("enter") == KEY_ENTER && table_code("numpadenter") == KEY_KPENTER);
static_assert(table_code("home") == KEY_HOME && table_code("pause") == KEY_PAUSE);
static_assert(table_code("rightalt") == KEY_RIGHTALT && table_code("backquote") == KEY_GRAVE);
static_assert(table_code("q") == KEY_Q && table_code("a") == KEY_A && table_code("m") == KEY_M);
static_assert(table_code("1") == KEY_1 && table_code("0") == KEY_0);
static_assert(table_code("numpad0") == KEY_KP0 && table_code("numpad5") == KEY_KP5 && table_code("numpad9") == KEY_KP9);
static_assert(table_code("f10") == KEY_F10 && table_code("f11") == KEY_F11 && table_code("f13") == KEY_F13);
static_assert(table_code("f15") == KEY_F15);

namespace {

// The name the Debian package installs its rule under (packaging/deb).
constexpr const char* UINPUT_RULE_NAME = "60-korvi-uinput.rules";

class RealUinputSys final : public UinputSys {
public:
    int open_write_nonblock(const std::string& path) override {
        // Close-on-exec: a program we start (a browser, a file manager) must not inherit a keyboard.
        for (;;) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) return fd;
            if (errno != EINTR) return -errno;
        }
    }
    int ioctl_int(int fd, unsigned long request, int value) override {
        return ::ioctl(fd, request, value) < 0 ? -errno : 0;
    }
    int ioctl_none(int fd, unsigned long request) override { return ::ioctl(fd, request) < 0 ? -errno : 0; }
    long write(int fd, std::span<const std::uint8_t> bytes) override {
        for (;;) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n >= 0) return static_cast<long>(n);
            if (errno != EINTR) return -errno;
        }
    }
    int close(int fd) override { return ::close(fd) < 0 ? -errno : 0; }
    std::optional<NodeStatus> stat(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return NodeStatus{static_cast<std::uint32_t>(st.st_mode), static_cast<std::uint32_t>(st.st_gid)};
    }
    bool can_write(const std::string& path) override { return ::access(path.c_str(), W_OK) == 0; }
    std::optional<std::string> group_name(std::uint32_t gid) override { return util::group_name(gid); }
    bool access_rule_installed() override {
        for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
            struct stat st {};
            const std::string path = std::string(dir) + "/" + UINPUT_RULE_NAME;
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
        }
        return false;
    }
    void settle(std::chrono::nanoseconds wait) override { std::this_thread::sleep_for(wait); }
};

}  // namespace

std::string_view uinput_rule_name() { return UINPUT_RULE_NAME; }

// Never destroyed, like the injector below that keeps a reference to it: a
// function-local object would be destroyed at exit under a producer thread
// that is still sending.
UinputSys& real_uinput_sys() {
    static UinputSys* const sys = new RealUinputSys();
    return *sys;
}

// Deliberately never destroyed: producer threads may still send while the
// process exits, and the kernel removes the device when the descriptor closes.
Injector& platform_injector() {
    static Injector* const injector = new LinuxInjector(real_uinput_sys());
    return *injector;
}

}  // namespace korvi
