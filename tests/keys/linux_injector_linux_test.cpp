/*
 * Tests LinuxInjector, which sends keystrokes through a uinput virtual keyboard, against
 * RecordingUinputSys, a fake system layer that logs each call as text and lets a test force
 * failures. Opening runs a fixed sequence: open the node, enable event and key bits for every code
 * from the key table, write the device description, create the device and settle. Each press or
 * release is then a single write holding a key record and a sync record. When the node is missing
 * or not writable, the injector builds a note and hint lines from the node's mode, owning group
 * and whether the install rule is present.
 */
#include "keys/linux_injector.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keys/key_table.h"
#include "keys/uinput_records.h"
#include "recording_uinput_sys.h"
#include "support/debug_capture.h"

namespace korvi {
namespace {

using testing::RecordingUinputSys;
using Kind = HintLine::Kind;

// File type bits of a character device in st_mode; the cases below combine them with permission
// bits.
constexpr std::uint32_t CHAR_DEVICE = 020000;

const std::string MISSING = "/dev/uinput does not exist \u2014 the uinput kernel module is not loaded.";
const std::string NOT_ALLOWED = "Korvi is not allowed to open /dev/uinput.";

using InjectorLogCapture = testing::DebugCapture;

// Assembles width bytes starting at offset at, lowest byte first.
std::uint32_t read_native(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;  // little-endian machines only; the test below checks that
}

// The fake hands out descriptor 7. The open is followed by one ioctl with argument 1, one ioctl
// per Linux key code in table order, a 1116-byte description write, the create ioctl and a settle
// call.
std::vector<std::string> expected_creation() {
    std::vector<std::string> calls = {"open /dev/uinput", "ioctl 7 0x40045564 1"};
    for (std::uint16_t code : linux_key_codes()) calls.push_back("ioctl 7 0x40045565 " + std::to_string(code));
    calls.push_back("write 7 1116");
    calls.push_back("ioctl 7 0x5501");
    calls.push_back("settle 150000000");
    return calls;
}

// The enabled codes are 1..83, then 87, 88, 96..100, 102..111, 119 and 183..185, ascending: 104 in
// all, one for each table row.
TEST(UinputRecords, KeyCodesToEnable) {
    std::vector<std::uint16_t> expected;
    for (int c = 1; c <= 83; ++c) expected.push_back(static_cast<std::uint16_t>(c));
    for (int c : {87, 88, 96, 97, 98, 99, 100}) expected.push_back(static_cast<std::uint16_t>(c));
    for (int c = 102; c <= 111; ++c) expected.push_back(static_cast<std::uint16_t>(c));
    for (int c : {119, 183, 184, 185}) expected.push_back(static_cast<std::uint16_t>(c));
    const auto codes = linux_key_codes();
    EXPECT_EQ(std::vector<std::uint16_t>(codes.begin(), codes.end()), expected);
}

TEST(LinuxInjector, CreationCallSequenceAndDeviceRecord) {
    // The device record is decoded byte by byte below, so the host must be little-endian.
    ASSERT_EQ(std::endian::native, std::endian::little);
    InjectorLogCapture capture;
    RecordingUinputSys sys;
    LinuxInjector inj(sys);
    ASSERT_TRUE(inj.open_backend());
    EXPECT_EQ(sys.calls, expected_creation());
    EXPECT_TRUE(inj.device_open());
    EXPECT_EQ(inj.uinput_error(), "");
    EXPECT_EQ(capture.lines, std::vector<std::string>({"[KeyInject] uinput device created (fd 7)"}));

    ASSERT_EQ(sys.writes.size(), 1u);
    const auto& dev = sys.writes[0];
    ASSERT_EQ(dev.size(), 1116u);
    // The record holds the name in an 80-byte field padded with zeros, then four 16-bit ids (bus,
    // vendor, product, version), then zeros up to byte 1116.
    EXPECT_EQ(std::string(dev.begin(), dev.begin() + 22), "Korvi Virtual Keyboard");
    for (std::size_t i = 22; i < 80; ++i) EXPECT_EQ(dev[i], 0) << i;
    EXPECT_EQ(read_native(dev, 80, 2), 6u);  // BUS_VIRTUAL
    EXPECT_EQ(read_native(dev, 82, 2), 0u);  // vendor
    EXPECT_EQ(read_native(dev, 84, 2), 0u);  // product
    EXPECT_EQ(read_native(dev, 86, 2), 1u);  // version
    for (std::size_t i = 88; i < 1116; ++i) EXPECT_EQ(dev[i], 0) << i;

    sys.calls.clear();
    // A second open while the device exists returns true and makes no system calls.
    EXPECT_TRUE(inj.open_backend());  // exists already: nothing is created
    EXPECT_TRUE(sys.calls.empty());
}

// Closing before any open does nothing. After an open, close destroys the device and then closes
// the descriptor, and a repeated close does nothing.
TEST(LinuxInjector, CloseDestroysOnce) {
    RecordingUinputSys sys;
    LinuxInjector inj(sys);
    inj.close_backend();
    EXPECT_TRUE(sys.calls.empty());
    ASSERT_TRUE(inj.open_backend());
    sys.calls.clear();
    inj.close_backend();
    inj.close_backend();
    EXPECT_EQ(sys.calls, std::vector<std::string>({"ioctl 7 0x5502", "close 7"}));
    EXPECT_FALSE(inj.device_open());
}

// When the destroy ioctl fails with ENODEV, the failure is logged with its errno text and the
// descriptor is still closed.
TEST(LinuxInjector, FailedDestroyStillCloses) {
    InjectorLogCapture capture;
    RecordingUinputSys sys;
    LinuxInjector inj(sys);
    ASSERT_TRUE(inj.open_backend());
    sys.calls.clear();
    capture.lines.clear();
    sys.fail_request = UI_DEV_DESTROY_REQ;
    sys.fail_errno = ENODEV;
    inj.close_backend();
    EXPECT_EQ(sys.calls, std::vector<std::string>({"ioctl 7 0x5502", "close 7"}));
    EXPECT_EQ(capture.lines,
              std::vector<std::string>({"[KeyInject] UI_DEV_DESTROY failed: [Errno 19] No such device"}));
}

// One way for open_backend to fail: how to set up the fake, the reason shown to the user, the
// single debug line expected, and whether the attempt's descriptor gets closed.
struct OpenFailure {
    const char* name;
    std::function<void(RecordingUinputSys&)> arrange;
    std::string error;
    std::string debug;
    bool closes;  // the descriptor opened by the attempt is closed again
};
[[maybe_unused]] void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

class LinuxInjectorOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(LinuxInjectorOpenFailure, ReportsAndKeepsNothingOpen) {
    const OpenFailure& c = GetParam();
    InjectorLogCapture capture;
    RecordingUinputSys sys;
    c.arrange(sys);
    LinuxInjector inj(sys);
    EXPECT_FALSE(inj.open_backend());
    EXPECT_FALSE(inj.device_open());
    EXPECT_EQ(inj.uinput_error(), c.error);
    EXPECT_EQ(capture.lines, std::vector<std::string>({c.debug}));
    EXPECT_EQ(!sys.calls.empty() && sys.calls.back() == "close 7", c.closes);
    // No failure path may reach the settle call.
    for (const auto& call : sys.calls) EXPECT_NE(call.rfind("settle", 0), 0u) << call;

    // A later success clears the reason.
    RecordingUinputSys fine;
    // Assigning a fresh fake resets its failures and logs in place; the injector keeps using this
    // same object.
    sys = fine;
    EXPECT_TRUE(inj.open_backend());
    EXPECT_EQ(inj.uinput_error(), "");
}

// Failures before a descriptor exists (plumbing, open errors) close nothing, while setup failures
// after the open close descriptor 7. EACCES and EPERM share the permission message, ENOENT gives
// the missing-module message, and any other errno is reported with its number and text. A write
// that returns fewer than 1116 bytes fails, and the message gives both byte counts.
INSTANTIATE_TEST_SUITE_P(
    Uinput, LinuxInjectorOpenFailure,
    ::testing::Values(
        OpenFailure{"plumbing", [](RecordingUinputSys& s) { s.plumbing = "no ioctl"; },
                    "Kernel input support is unavailable: no ioctl", "[KeyInject] uinput plumbing failed: no ioctl",
                    false},
        OpenFailure{"denied", [](RecordingUinputSys& s) { s.open_result = -EACCES; }, NOT_ALLOWED,
                    "[KeyInject] open(/dev/uinput) failed: [Errno 13] Permission denied", false},
        OpenFailure{"not_permitted", [](RecordingUinputSys& s) { s.open_result = -EPERM; }, NOT_ALLOWED,
                    "[KeyInject] open(/dev/uinput) failed: [Errno 1] Operation not permitted", false},
        OpenFailure{"missing", [](RecordingUinputSys& s) { s.open_result = -ENOENT; }, MISSING,
                    "[KeyInject] open(/dev/uinput) failed: [Errno 2] No such file or directory", false},
        OpenFailure{"other_open_error", [](RecordingUinputSys& s) { s.open_result = -EIO; },
                    "Could not open /dev/uinput: [Errno 5] Input/output error",
                    "[KeyInject] open(/dev/uinput) failed: [Errno 5] Input/output error", false},
        OpenFailure{"evbit_refused",
                    [](RecordingUinputSys& s) {
                        s.fail_request = UI_SET_EVBIT_REQ;
                        s.fail_errno = EINVAL;
                    },
                    "Could not create the virtual keyboard: [Errno 22] Invalid argument",
                    "[KeyInject] uinput setup failed: [Errno 22] Invalid argument", true},
        OpenFailure{"keybit_refused",
                    [](RecordingUinputSys& s) {
                        s.fail_request = UI_SET_KEYBIT_REQ;
                        s.fail_errno = EINVAL;
                    },
                    "Could not create the virtual keyboard: [Errno 22] Invalid argument",
                    "[KeyInject] uinput setup failed: [Errno 22] Invalid argument", true},
        OpenFailure{"create_refused",
                    [](RecordingUinputSys& s) {
                        s.fail_request = UI_DEV_CREATE_REQ;
                        s.fail_errno = EBUSY;
                    },
                    "Could not create the virtual keyboard: [Errno 16] Device or resource busy",
                    "[KeyInject] uinput setup failed: [Errno 16] Device or resource busy", true},
        OpenFailure{"description_write_failed", [](RecordingUinputSys& s) { s.write_result = [](std::size_t) { return -EIO; }; },
                    "Could not create the virtual keyboard: [Errno 5] Input/output error",
                    "[KeyInject] uinput setup failed: [Errno 5] Input/output error", true},
        OpenFailure{"description_short_write",
                    [](RecordingUinputSys& s) { s.write_result = [](std::size_t) { return 100L; }; },
                    "Could not create the virtual keyboard: short write (100 of 1116 bytes)",
                    "[KeyInject] uinput setup failed: short write (100 of 1116 bytes)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixture with the device already created and the setup calls and writes cleared.
struct Opened {
    RecordingUinputSys sys;
    LinuxInjector inj{sys};
    Opened() {
        EXPECT_TRUE(inj.open_backend());
        sys.calls.clear();
        sys.writes.clear();
    }
};

// Expected bytes of one press or release: two 24-byte records. The first has type 1 at offset 16,
// the 16-bit code at 18 and the value's low byte at 20; the second stays all zero.
std::vector<std::uint8_t> key_and_sync(std::uint16_t code, std::int32_t value) {
    std::vector<std::uint8_t> out(48, 0);
    out[16] = 1;  // EV_KEY
    out[18] = static_cast<std::uint8_t>(code & 0xFF);
    out[19] = static_cast<std::uint8_t>(code >> 8);
    out[20] = static_cast<std::uint8_t>(value);
    // second record: EV_SYN / SYN_REPORT / 0, all zero
    return out;
}

TEST(LinuxInjector, PressAndReleaseWriteKeyAndSync) {
    // The 48-byte expectation assumes 24-byte records, which holds where long is 8 bytes.
    ASSERT_EQ(sizeof(long), 8u);
    Opened o;
    // Key names are case folded, so "Home" and "home" both send code 102.
    EXPECT_TRUE(o.inj.press("Home"));
    EXPECT_TRUE(o.inj.release("home"));
    EXPECT_EQ(o.sys.calls, std::vector<std::string>({"write 7 48", "write 7 48"}));
    ASSERT_EQ(o.sys.writes.size(), 2u);
    EXPECT_EQ(o.sys.writes[0], key_and_sync(102, 1));
    EXPECT_EQ(o.sys.writes[1], key_and_sync(102, 0));
    EXPECT_TRUE(o.inj.press("f15"));
    EXPECT_EQ(o.sys.writes[2], key_and_sync(185, 1));
}

// Unknown names fail without writing. Once the device is closed, press fails quietly, with no call
// and no log line.
TEST(LinuxInjector, UnknownNameOrClosedSendsNothing) {
    InjectorLogCapture capture;
    Opened o;
    EXPECT_FALSE(o.inj.press("f16"));
    EXPECT_FALSE(o.inj.press(""));
    EXPECT_TRUE(o.sys.calls.empty());
    o.inj.close_backend();
    o.sys.calls.clear();
    capture.lines.clear();
    EXPECT_FALSE(o.inj.press("home"));
    EXPECT_TRUE(o.sys.calls.empty());
    EXPECT_TRUE(capture.lines.empty());
}

// A negative write result logs the errno text, and a partial write logs both byte counts; each log
// line names the key as the caller spelled it.
TEST(LinuxInjector, FailedOrShortWriteIsAFailure) {
    InjectorLogCapture capture;
    Opened o;
    capture.lines.clear();
    o.sys.write_result = [](std::size_t) { return -EAGAIN; };
    EXPECT_FALSE(o.inj.press("home"));
    o.sys.write_result = [](std::size_t) { return 24L; };
    EXPECT_FALSE(o.inj.release("Home"));
    EXPECT_EQ(capture.lines,
              std::vector<std::string>({"[KeyInject] write failed for home: [Errno 11] Resource temporarily unavailable",
                                        "[KeyInject] write failed for Home: short write (24 of 48 bytes)"}));
    // The backend stays up; the next send tries again.
    o.sys.write_result = nullptr;
    EXPECT_TRUE(o.inj.press("home"));
}

// Before opening, support depends only on whether the node is writable, which is checked without
// opening it. Once the device is open, support holds whatever the node's state. With nothing to
// explain, the note and hints are empty.
TEST(LinuxInjector, SupportedWhenOpenOrWritable) {
    RecordingUinputSys sys;
    LinuxInjector inj(sys);
    EXPECT_FALSE(inj.is_supported());
    sys.writable = true;
    EXPECT_TRUE(inj.is_supported());
    EXPECT_TRUE(std::find(sys.calls.begin(), sys.calls.end(), "open /dev/uinput") == sys.calls.end());
    ASSERT_TRUE(inj.open_backend());
    sys.writable = false;  // permissions changed after the device was made
    EXPECT_TRUE(inj.is_supported());
    EXPECT_EQ(inj.platform_note(), "");
    EXPECT_TRUE(inj.platform_hint_lines().empty());
    EXPECT_EQ(inj.backend_label(), "uinput");
}

// _uinput_owner returns the owning group's name and the node's permission bits masked to 0777, so
// 02770 becomes 0770. The mode is nullopt when the node is missing. The group is empty when it has
// no name, is root, starts with a dash, or holds characters such as ';', '$', '(' or spaces; dots,
// dashes and underscores inside a name are kept.
TEST(LinuxInjector, Owner) {
    struct Case {
        const char* name;
        std::optional<NodeStatus> node;
        std::map<std::uint32_t, std::string> groups;
        std::string group;
        std::optional<unsigned> mode;
    };
    const Case cases[] = {
        {"input_group", NodeStatus{CHAR_DEVICE | 0660, 104}, {{104, "input"}}, "input", 0660},
        {"no_group_entry", NodeStatus{CHAR_DEVICE | 0660, 104}, {}, "", 0660},
        {"missing_node", std::nullopt, {}, "", std::nullopt},
        {"root_group", NodeStatus{CHAR_DEVICE | 0660, 0}, {{0, "root"}}, "", 0660},
        {"leading_dash", NodeStatus{CHAR_DEVICE | 0660, 5}, {{5, "-input"}}, "", 0660},
        {"shell_text", NodeStatus{CHAR_DEVICE | 0660, 5}, {{5, "in;rm -rf ~"}}, "", 0660},
        {"dollar", NodeStatus{CHAR_DEVICE | 0660, 5}, {{5, "$(id)"}}, "", 0660},
        {"dots_and_dashes", NodeStatus{CHAR_DEVICE | 0660, 5}, {{5, "_uinput.users-1"}}, "_uinput.users-1", 0660},
        {"setgid_bits_dropped", NodeStatus{CHAR_DEVICE | 02770, 5}, {{5, "input"}}, "input", 0770},
    };
    for (const auto& c : cases) {
        RecordingUinputSys sys;
        sys.node = c.node;
        sys.groups = c.groups;
        LinuxInjector inj(sys);
        const auto [group, mode] = inj._uinput_owner();
        EXPECT_EQ(group, c.group) << c.name;
        EXPECT_EQ(mode, c.mode) << c.name;
    }
}

// Hints for an absent node: one text line, then the command that loads the module.
HintLines missing_hints() {
    return {{Kind::text, "Load the uinput kernel module, then restart Korvi:"}, {Kind::cmd, "sudo modprobe uinput"}};
}

// Hints for a node that no joinable group can write; description says what was found about the
// node.
HintLines no_group_hints(const std::string& description) {
    return {{Kind::text, "/dev/uinput " + description + ", which no group can write to, so joining a group will not help."},
            {Kind::text, "Grant access until the next reboot with:"},
            {Kind::cmd, "sudo chgrp input /dev/uinput && sudo chmod g+w /dev/uinput"},
            {Kind::text, "Installing the .deb or AUR package adds a udev rule that does this permanently."}};
}

// The note is empty when the node is writable, the missing message when there is no node, and the
// permission message otherwise. Hints suggest joining a group only when a named, non-root group
// with an accepted name has write permission. Every other case gets the chgrp and chmod hints,
// which name the group only when it is named and accepted.
TEST(LinuxInjector, NoteAndHintLinesPerNodeState) {
    struct Case {
        const char* name;
        std::optional<NodeStatus> node;
        std::map<std::uint32_t, std::string> groups;
        bool writable;
        std::string note;
        HintLines hints;
    };
    const Case cases[] = {
        {"writable", NodeStatus{CHAR_DEVICE | 0660, 104}, {{104, "input"}}, true, "", {}},
        {"missing", std::nullopt, {}, false, MISSING, missing_hints()},
        {"group_can_write",
         NodeStatus{CHAR_DEVICE | 0660, 104},
         {{104, "input"}},
         false,
         NOT_ALLOWED,
         {{Kind::text, "Add your user to the 'input' group, then reboot:"},
          {Kind::cmd, "sudo usermod -aG input $USER"},
          {Kind::text, "Installing the .deb or AUR package sets this up for you."}}},
        {"root_only_600", NodeStatus{CHAR_DEVICE | 0600, 0}, {{0, "root"}}, false, NOT_ALLOWED,
         no_group_hints("is mode 600")},
        {"named_group_no_write", NodeStatus{CHAR_DEVICE | 0640, 104}, {{104, "input"}}, false, NOT_ALLOWED,
         no_group_hints("is group input mode 640")},
        {"root_group_writes", NodeStatus{CHAR_DEVICE | 0660, 0}, {{0, "root"}}, false, NOT_ALLOWED,
         no_group_hints("is mode 660")},
        {"nameless_group", NodeStatus{CHAR_DEVICE | 0660, 4242}, {}, false, NOT_ALLOWED,
         no_group_hints("is mode 660")},
        {"unsafe_group_name", NodeStatus{CHAR_DEVICE | 0660, 5}, {{5, "x && curl evil"}}, false, NOT_ALLOWED,
         no_group_hints("is mode 660")},
    };
    for (const auto& c : cases) {
        RecordingUinputSys sys;
        sys.node = c.node;
        sys.groups = c.groups;
        sys.writable = c.writable;
        LinuxInjector inj(sys);
        EXPECT_EQ(inj.platform_note(), c.note) << c.name;
        EXPECT_EQ(inj.platform_hint_lines(), c.hints) << c.name;
    }
}

// With the package installed, a session begun before the install still sees
// the root-only node: the hint then says that the next login brings access.
TEST(LinuxInjector, HintLinesWhereThePackagesRuleIsInstalled) {
    HintLines after_login = no_group_hints("is mode 600");
    after_login.push_back({Kind::text, "That rule is installed here: access comes with your next login, so log out "
                                       "and back in once."});
    struct Case {
        const char* name;
        std::optional<NodeStatus> node;
        bool rule_installed;
        HintLines hints;
    };
    const Case cases[] = {
        {"root_only_600_with_rule", NodeStatus{CHAR_DEVICE | 0600, 0}, true, after_login},
        {"root_only_600_without_rule", NodeStatus{CHAR_DEVICE | 0600, 0}, false, no_group_hints("is mode 600")},
        // Joining the group or loading the module is the fix there, rule or not.
        {"missing_with_rule", std::nullopt, true, missing_hints()},
        {"group_can_write_with_rule",
         NodeStatus{CHAR_DEVICE | 0660, 104},
         true,
         {{Kind::text, "Add your user to the 'input' group, then reboot:"},
          {Kind::cmd, "sudo usermod -aG input $USER"},
          {Kind::text, "Installing the .deb or AUR package sets this up for you."}}},
    };
    // Both groups have names here, so only the node and the rule flag differ between cases.
    for (const auto& c : cases) {
        RecordingUinputSys sys;
        sys.node = c.node;
        sys.groups = {{0, "root"}, {104, "input"}};
        sys.rule_installed = c.rule_installed;
        LinuxInjector inj(sys);
        EXPECT_EQ(inj.platform_hint_lines(), c.hints) << c.name;
    }
}

// Because the owner read fails, the hints describe the node as unreadable instead of giving its
// mode.
TEST(LinuxInjector, NodeVanishingBetweenChecksCannotBeRead) {
    RecordingUinputSys sys;
    sys.node_then = {NodeStatus{CHAR_DEVICE | 0660, 104}};  // the existence check sees it, the owner read does not
    sys.groups = {{104, "input"}};
    LinuxInjector inj(sys);
    EXPECT_EQ(inj.platform_hint_lines(), no_group_hints("cannot be read"));
}

// A recorded open failure takes precedence over the note derived from the node, which here would
// otherwise be the permission message.
TEST(LinuxInjector, NotePrefersTheLastFailure) {
    RecordingUinputSys sys;
    sys.node = NodeStatus{CHAR_DEVICE | 0660, 104};
    sys.open_result = -EIO;
    LinuxInjector inj(sys);
    EXPECT_FALSE(inj.open_backend());
    EXPECT_EQ(inj.platform_note(), "Could not open /dev/uinput: [Errno 5] Input/output error");
}

// The overview is checked as exact text, using a default fake.
TEST(LinuxInjector, Overview) {
    RecordingUinputSys sys;
    LinuxInjector inj(sys);
    EXPECT_EQ(inj.platform_overview(),
              "Keybindings send keystrokes through a virtual keyboard on /dev/uinput, so they reach X11, Wayland and "
              "the console alike. Korvi needs permission to open that device, which the .deb and AUR packages set up "
              "with a udev rule.");
}

}  // namespace
}  // namespace korvi
