/*
 * Checks how key names become Windows keyboard-input records, using a scan-code lookup passed in,
 * and checks that the injector for unsupported platforms refuses everything. The lookup is a fake,
 * so the expected scan codes are whatever it returns, not those of a real layout.
 */
#include "keys/win_key_event.h"

#include <gtest/gtest.h>

#include "keys/unsupported_injector.h"

namespace korvi {
namespace {

// Gives a fixed scan code for three virtual keys and 0 for any other, so f13 (vk 124) shows that a
// missing scan code still yields an event.
unsigned fake_scan(unsigned vk) { return vk == 36 ? 0x47 : vk == 13 ? 0x1C : vk == 65 ? 0x1E : 0; }

TEST(WinKeyEvent, Mapping) {
    struct Case {
        const char* name;
        bool key_up;
        std::uint16_t vk;
        std::uint16_t scan;
        std::uint32_t flags;
    };
    // The flags combine an extended bit (1) and a key-up bit (2). Home is extended, so its release
    // gives 3. Enter has neither bit, while numpadenter shares enter's vk and scan and adds the
    // extended bit.
    const Case cases[] = {
        {"home", false, 36, 0x47, 1}, {"home", true, 36, 0x47, 3},   {"enter", false, 13, 0x1C, 0},
        {"numpadenter", false, 13, 0x1C, 1}, {"enter", true, 13, 0x1C, 2}, {"A", false, 65, 0x1E, 0},
        {"a", false, 65, 0x1E, 0},   {"f13", false, 124, 0, 0},       // no scan code: still sent, with 0
    };
    for (const auto& c : cases) {
        const auto event = win_key_event(c.name, c.key_up, fake_scan);
        ASSERT_TRUE(event.has_value()) << c.name;
        EXPECT_EQ(*event, (WinKeyEvent{1, c.vk, c.scan, c.flags, 0, 0})) << c.name << " up=" << c.key_up;
    }
}

TEST(WinKeyEvent, ScanCodeIsCutTo16Bits) {
    // 0x12345 keeps only its low 16 bits, 0x2345, in wScan.
    const auto event = win_key_event("home", false, [](unsigned) { return 0x12345u; });
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->wScan, 0x2345);
}

TEST(WinKeyEvent, UnknownNamesGiveNothing) {
    int scans = 0;
    for (const char* name : {"f16", "numpad", ""}) {
        EXPECT_FALSE(win_key_event(name, false, [&](unsigned) { return ++scans, 0u; }).has_value()) << name;
    }
    // The counter stays 0, which proves an unknown name is rejected before the lookup is ever
    // called.
    EXPECT_EQ(scans, 0);
}

TEST(UnsupportedInjector, EverythingIsOff) {
    UnsupportedInjector inj;
    EXPECT_FALSE(inj.is_supported());
    EXPECT_FALSE(inj.open_backend());
    inj.close_backend();
    EXPECT_FALSE(inj.press("home"));
    EXPECT_FALSE(inj.release("home"));
    EXPECT_EQ(inj.backend_label(), "");
    EXPECT_EQ(inj.platform_overview(),
              "Keybindings need a way to send synthetic keystrokes, which Korvi only implements on Windows and Linux.");
    EXPECT_EQ(inj.platform_note(), "Keybindings are only available on Windows and Linux.");
    EXPECT_TRUE(inj.platform_hint_lines().empty());
}

}  // namespace
}  // namespace korvi
