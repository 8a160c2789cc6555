#pragma once
// The kernel records of the uinput interface and the constants of the
// virtual keyboard. Records are encoded field by field in the machine's own
// byte order, which is what the kernel reads; the Linux build checks these
// layouts against the kernel headers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvi {

inline constexpr std::string_view UINPUT_PATH = "/dev/uinput";
inline constexpr std::string_view UINPUT_NAME = "Korvi Virtual Keyboard";

inline constexpr unsigned long UI_SET_EVBIT_REQ = 0x40045564;   // _IOW('U', 100, int)
inline constexpr unsigned long UI_SET_KEYBIT_REQ = 0x40045565;  // _IOW('U', 101, int)
inline constexpr unsigned long UI_DEV_CREATE_REQ = 0x5501;      // _IO('U', 1)
inline constexpr unsigned long UI_DEV_DESTROY_REQ = 0x5502;     // _IO('U', 2)
inline constexpr std::uint16_t EV_SYN_TYPE = 0;
inline constexpr std::uint16_t EV_KEY_TYPE = 1;
inline constexpr std::uint16_t SYN_REPORT_CODE = 0;
inline constexpr std::uint16_t BUS_VIRTUAL_TYPE = 6;
inline constexpr std::size_t ABS_CNT_AXES = 64;
inline constexpr double UINPUT_SETTLE_SEC = 0.15;

// input_event: sec and usec are C longs (so 24 bytes on 64-bit Linux, 16 on 32-bit).
//   sec long | usec long | type u16 | code u16 | value s32
inline constexpr std::size_t INPUT_EVENT_SIZE = 2 * sizeof(long) + 8;
using InputEventBytes = std::array<std::uint8_t, INPUT_EVENT_SIZE>;

// uinput_user_dev, 1116 bytes:
//   name char[80] @0 | id {bustype, vendor, product, version: u16} @80 | ff_effects_max u32 @88
//   | absmax s32[64] @92 | absmin s32[64] @348 | absfuzz s32[64] @604 | absflat s32[64] @860
inline constexpr std::size_t UINPUT_NAME_FIELD = 80;
inline constexpr std::size_t UINPUT_USER_DEV_SIZE = 1116;
inline constexpr std::size_t UINPUT_ID_OFFSET = 80;
inline constexpr std::size_t UINPUT_FF_EFFECTS_MAX_OFFSET = 88;
inline constexpr std::size_t UINPUT_ABSMAX_OFFSET = 92;
inline constexpr std::size_t UINPUT_ABSMIN_OFFSET = UINPUT_ABSMAX_OFFSET + 4 * ABS_CNT_AXES;
inline constexpr std::size_t UINPUT_ABSFUZZ_OFFSET = UINPUT_ABSMIN_OFFSET + 4 * ABS_CNT_AXES;
inline constexpr std::size_t UINPUT_ABSFLAT_OFFSET = UINPUT_ABSFUZZ_OFFSET + 4 * ABS_CNT_AXES;
static_assert(UINPUT_ABSFLAT_OFFSET + 4 * ABS_CNT_AXES == UINPUT_USER_DEV_SIZE);
using UinputUserDevBytes = std::array<std::uint8_t, UINPUT_USER_DEV_SIZE>;

// One event record, both time fields 0.
InputEventBytes encode_input_event(std::uint16_t type, std::uint16_t code, std::int32_t value);
// The description of the virtual keyboard: its name, BUS_VIRTUAL, vendor and product 0, version 1.
UinputUserDevBytes encode_uinput_user_dev();

}  // namespace korvi
